#!/usr/bin/env bash
# Batches within a bound of CPU time (user + system, from /usr/bin/time): a batch of small
# records costs a small multiple of reading them with cat, and an emboss run of many copies
# makes each position's stream once. A machine that is busy elsewhere only slows a run down, so
# each bound is held by the best of three runs.
set -u
cli=$1 data=$2
. "$(dirname "$0")/check_lib.sh"
. "$(dirname "$0")/big_records.sh"
[ -x /usr/bin/time ] || { echo "skipped: /usr/bin/time is missing"; exit 77; }

cpu() {  # COMMAND...: the CPU seconds it took; its output is dropped
  /usr/bin/time -f '%U %S' -o "$tmp/time" "$@" >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; echo 999; return; }
  awk '{ printf "%.2f\n", $1 + $2 }' "$tmp/time"
}
least() { printf '%s\n' "$@" | sort -g | head -1; }
# within NAME BOUND COMMAND...: the command's CPU seconds within BOUND in one of three runs
within() {
  local name=$1 bound=$2 t times=(); shift 2
  for _ in 1 2 3; do
    t=$(cpu "$@"); times+=("$t")
    awk -v t="$t" -v b="$bound" 'BEGIN { exit !(t <= b) }' && break
  done
  echo "     $name: ${times[*]} s CPU (bound $bound s)"
  check "$name: within $bound s of CPU" awk -v t="$(least "${times[@]}")" -v b="$bound" 'BEGIN { exit !(t <= b) }'
}

# 7,200 records of 80 moves (20 MiB), each written as its own .ban: within 15 times the CPU
# that cat takes to read them (a temporary file's name drew on the system's entropy for each
# of its letters, which took 44 times as long where that source is slow).
mkdir "$tmp/rec" "$tmp/out"
big_record kif 80 "$tmp/one.kif"
record=$(cat "$tmp/one.kif")
for i in $(seq 1 7200); do printf '%s\n' "$record" > "$tmp/rec/r$i.kif"; done
floor=$(least "$(cpu cat "$tmp"/rec/*)" "$(cpu cat "$tmp"/rec/*)" "$(cpu cat "$tmp"/rec/*)")
floor=$(awk -v f="$floor" 'BEGIN { print (f < 0.01 ? 0.01 : f) }')  # the timer's resolution
within "ban of 7200 records to 7200 files, cat of them $floor s" "$(awk -v f="$floor" 'BEGIN { print 15 * f }')" \
  "$cli" ban "$tmp"/rec/*.kif --move last --out-dir "$tmp/out"
check "ban of 7200 records: 7200 files written" test "$(ls "$tmp/out" | wc -l)" -eq 7200
rm -rf "$tmp/rec" "$tmp/out"

# 200 positions x 100 copies to the dot-coordinate embosser (116 MB): about a tenth of a
# second; it took 10 s when every copy's page was made again.
mkdir "$tmp/kif"
for i in $(seq -w 1 200); do cp "$data/kif-samples/kfjs-taichitsume.kif" "$tmp/kif/q$i.kif"; done
for model in esa721-10x11 esa721-8x10; do
  within "emboss of 200 positions x 100 copies, $model" 2 \
    "$cli" emboss "$tmp"/kif/*.kif --model "$model" --copies 100 -o "$tmp/all.bin"
  check "emboss $model: 200 x 100 pages written" test "$(stat -c %s "$tmp/all.bin")" -gt 50000000
  rm -f "$tmp/all.bin"
done

finish
