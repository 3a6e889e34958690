#!/usr/bin/env bash
# vorn-cli emboss --printer into a private CUPS raw queue (run under with_cupsd.sh): the job
# holds exactly the bytes of the stream, one job per run however many positions.
set -u
cli=$1
data=$2
. "$(dirname "$0")/../cli/check_lib.sh"

# Waits until the queue is idle and N job files have arrived and stopped growing.
wait_jobs() {
  local want=$1
  for _ in $(seq 200); do
    if [ -z "$(lpstat -o "$VORN_TEST_PRINTER" 2>/dev/null)" ] && [ "$(ls "$VORN_TEST_JOBS" | wc -l)" -ge "$want" ]; then
      sleep 0.3; return 0
    fi
    sleep 0.1
  done
  return 1
}
take_jobs() { cat "$VORN_TEST_JOBS"/job.* 2>/dev/null; rm -f "$VORN_TEST_JOBS"/job.*; }

kifs=("$data"/kif-samples/tsumemi-1te001.kif "$data"/kif-samples/tsumemi-3te003.kif "$data"/kif/mondai012.kif)

"$cli" emboss "${kifs[0]}" --model everest --copies 2 -o "$tmp/one.bin"
check "one position sent" "$cli" emboss "${kifs[0]}" --model everest --copies 2 --printer "$VORN_TEST_PRINTER"
check "one job arrived" wait_jobs 1
check "one job only" test "$(ls "$VORN_TEST_JOBS" | wc -l)" = 1
take_jobs > "$tmp/got1.bin"
check "job bytes equal the stream" cmp "$tmp/got1.bin" "$tmp/one.bin"

"$cli" emboss "${kifs[@]}" --model esa721-10x11 -o "$tmp/three.bin"
check "series sent" "$cli" emboss "${kifs[@]}" --model esa721-10x11 --printer "$VORN_TEST_PRINTER"
check "series arrived" wait_jobs 1
check "series is one job" test "$(ls "$VORN_TEST_JOBS" | wc -l)" = 1
take_jobs > "$tmp/got3.bin"
check "series bytes equal the streams in order" cmp "$tmp/got3.bin" "$tmp/three.bin"

"$cli" emboss "${kifs[0]}" --model everest --printer no-such-queue 2>"$tmp/err"
check "unknown queue exits 1" test $? = 1
check "unknown queue says so" grep -q 'no-such-queue' "$tmp/err"

# No print server where CUPS is looked for: said in Japanese, with what to do, and nothing of CUPS's English.
CUPS_SERVER="$tmp/no-cupsd.sock" "$cli" emboss "${kifs[0]}" --model everest --printer "$VORN_TEST_PRINTER" 2>"$tmp/err"
check "no print server exits 1" test $? = 1
check "no print server: says so and what to do" \
  grep -qF "印刷サーバ（CUPS、$tmp/no-cupsd.sock）に接続できません。CUPS が動いていないようです。CUPS を起動する（sudo systemctl start cups）か、シリアルポートの点字プリンタを選んでください。" "$tmp/err"
check "no print server: no English reason" bash -c "! grep -qiE 'host|refused|no such' '$tmp/err'"

finish
