#!/usr/bin/env bash
# Every record reader within three times its input plus a few MiB, in time linear in it:
# vorn-cli reads large records of each format to their last move, and its peak resident set
# (from /usr/bin/time) and CPU time are checked against the input's size. A braille record's
# files are written one at a time.
set -u
cli=$1
. "$(dirname "$0")/check_lib.sh"
. "$(dirname "$0")/big_records.sh"
[ -x /usr/bin/time ] || { echo "skipped: /usr/bin/time is missing"; exit 77; }
slack_kib=$((6 * 1024))    # the program itself: code, libraries, the output
cpu_per_mib=1              # seconds of CPU per MiB of input, far above what the readers need

measure() {  # FORMAT MOVES: reads a generated record to its last position
  local format=$1 n=$2 file="$tmp/big.$1" ext=$1
  [ "$format" = lines ] && file="$tmp/lines.kif"
  big_record "$format" "$n" "$file"
  local size_kib=$(( $(stat -c %s "$file") / 1024 ))
  local move=last
  [ "$format" = lines ] && move=0
  local out
  out=$( { /usr/bin/time -f '%M %U' "$cli" ban "$file" --move "$move" -o "$tmp/out.ban" >/dev/null 2>"$tmp/err"; } 2>&1 )
  out=$(tail -1 "$tmp/err")
  local peak=${out% *} cpu=${out#* }
  local bound=$(( 3 * size_kib + slack_kib ))
  echo "     $format: input $(( size_kib / 1024 )) MiB, peak $(( peak / 1024 )) MiB (bound $(( bound / 1024 )) MiB), ${cpu} s CPU"
  check "$format of $(( size_kib / 1024 )) MiB: peak memory within 3 x input + 6 MiB" test "$peak" -le "$bound"
  check "$format: CPU time linear in the input" \
    awk -v t="$cpu" -v m="$size_kib" -v k="$cpu_per_mib" 'BEGIN { exit !(t <= 1 + k * m / 1024) }'
  rm -f "$file"
}

# A braille record's pictures are made and written one at a time: writing a long record with
# the most diagrams there may be, or as thousands of tactile pages, takes no more memory than
# writing its text alone, give or take a couple of pictures and the names of the files.
peak_kib() {  # ARGS...: the peak resident set of `vorn-cli kifu ARGS`, in KiB
  /usr/bin/time -f '%M' "$cli" kifu "$@" >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; echo 0; return; }
  tail -1 "$tmp/err"
}
kifu_within() {  # NAME SLACK_KIB OUTPUT ARGS...: kifu's peak within the text's own + SLACK
  local name=$1 slack=$2 out=$3; shift 3
  rm -rf "$tmp/k"; mkdir "$tmp/k"
  local text=$(peak_kib "$tmp/k.usi" -o "$tmp/text.txt")
  local peak=$(peak_kib "$tmp/k.usi" "$@" -o "$tmp/k/$out")
  local files=$(ls "$tmp/k" | wc -l) bytes=$(( $(du -sk "$tmp/k" | cut -f1) / 1024 ))
  # The text alone is written a page at a time; a set holds its main file's bytes (and their
  # growth) while it writes.
  local main=0
  [ -f "$tmp/k/$out" ] && main=$(( 2 * $(stat -c %s "$tmp/k/$out") / 1024 ))
  echo "     $name: $files files, $bytes MiB; peak $(( peak / 1024 )) MiB, the text alone $(( text / 1024 )) MiB"
  check "$name: peak within the text's + $(( slack / 1024 )) MiB + twice its main file" \
    test "$peak" -gt 0 -a "$peak" -le $(( text + slack + main ))
}
big_record usi 20000 "$tmp/k.usi"
kifu_within "1000 diagrams of 20000 moves" 2048 o.txt --diagrams 1-last/20
big_record usi 200000 "$tmp/k.usi"
kifu_within "200000 moves as A4 pages" 4096 p.rvl

# A braille text is written a page at a time, never held whole: of 1 M moves, the Unicode text
# (three bytes a cell) and the PEF take no more memory than Braille ASCII (one byte a cell).
big_record usi 1000000 "$tmp/k.usi"
brf=$(peak_kib "$tmp/k.usi" -o "$tmp/k.brf")
for ext in txt pef; do
  peak=$(peak_kib "$tmp/k.usi" -o "$tmp/k.$ext")
  echo "     kifu -o .$ext of 1 M moves: $(( $(stat -c %s "$tmp/k.$ext") >> 20 )) MiB, peak $(( peak / 1024 )) MiB; .brf $(( $(stat -c %s "$tmp/k.brf") >> 20 )) MiB, peak $(( brf / 1024 )) MiB"
  check "kifu -o .$ext of 1 M moves: peak within that of .brf + 2 MiB" test "$peak" -gt 0 -a "$brf" -gt 0 -a "$peak" -le $(( brf + 2048 ))
  rm -f "$tmp/k.$ext"
done
rm -f "$tmp/k.brf"

# A batch of braille records draws its pictures in one buffer, however many records there are,
# not in one kept for each: 800 records of 100 moves, each with a diagram, as texts or as
# pages, within 64 MiB.
big_record usi 100 "$tmp/r.usi"
mkdir "$tmp/batch"
for i in $(seq -w 1 800); do cp "$tmp/r.usi" "$tmp/batch/r$i.usi"; done
batch_within() {  # NAME FILES ARGS...: kifu over the 800 records writes FILES files within 64 MiB
  local name=$1 files=$2; shift 2
  rm -rf "$tmp/b"; mkdir "$tmp/b"
  local peak=$(peak_kib "$tmp"/batch/*.usi "$@" --out-dir "$tmp/b")
  local written=$(ls "$tmp/b" | wc -l)
  echo "     $name: $written files; peak $(( peak / 1024 )) MiB"
  check "$name: $files files written" test "$written" -eq "$files"
  check "$name: peak within 64 MiB" test "$peak" -gt 0 -a "$peak" -le $(( 64 * 1024 ))
}
batch_within "800 records of 100 moves, each with a diagram" 1600 --diagrams last
batch_within "800 records of 100 moves as A4 pages, a diagram among them" 2400 --format rvl --diagrams last
rm -rf "$tmp/batch" "$tmp/b"

# A long selection of positions is walked to one at a time, each sent as its turn comes: an
# embosser run of every position of 20000 moves takes no more than reading the record.
big_record usi 20000 "$tmp/e.usi"
size_kib=$(( $(stat -c %s "$tmp/e.usi") / 1024 ))
peak=$(/usr/bin/time -f '%M' "$cli" emboss "$tmp/e.usi" --move 0-last --model everest -o "$tmp/e.bin" 2>&1 >/dev/null | tail -1)
echo "     emboss --move 0-last of 20000 moves: peak $(( peak / 1024 )) MiB, $(( $(stat -c %s "$tmp/e.bin") >> 20 )) MiB sent"
check "emboss --move 0-last of 20000 moves: peak within 3 x input + 6 MiB" test "$peak" -le $(( 3 * size_kib + slack_kib ))
rm -f "$tmp/e.usi" "$tmp/e.bin"

measure lines $((64 * 1048576))   # 64 MiB of line ends read as KIF
measure kif 200000
measure ki2 400000
measure csa 400000
measure jkf 200000
measure usi 600000

# Text that grows the most when it is decoded, read as code page 932: every byte a half-width
# kana, which becomes a four-byte character. It is allocated once at its size: the peak is the
# input and its decoded text (four times the input), not the growth of a buffer on the way.
grows() {  # NAME BYTE MIB FACTOR: MIB of BYTE read as KIF within (1 + FACTOR) x input + 6 MiB
  local name=$1 byte=$2 mib=$3 factor=$4 file="$tmp/grows.kif"
  head -c $((mib << 20)) /dev/zero | tr '\0' "$byte" > "$file"
  local size_kib=$((mib << 10)) out
  /usr/bin/time -f '%M %U' "$cli" ban "$file" -o "$tmp/out.ban" >/dev/null 2>"$tmp/err"
  out=$(tail -1 "$tmp/err")
  local peak=${out% *} bound=$(( (1 + factor) * size_kib + slack_kib ))
  echo "     $name: input $mib MiB, peak $(( peak / 1024 )) MiB (bound $(( bound / 1024 )) MiB), ${out#* } s CPU"
  check "$name of $mib MiB: peak memory within $((1 + factor)) x input + 6 MiB" test "$peak" -le "$bound"
  rm -f "$file"
}
grows "half-width kana in code page 932" '\261' 16 4
grows "bytes that are no character in code page 932" '\377' 16 3

# JKF nested without end (a record needs a few levels): refused where it goes too deep, before
# anything is kept for the levels, within the same bounds; unclosed and closed again.
brackets() { head -c "$2" /dev/zero | tr '\0' "$1"; }
refused() {  # NAME FILE
  local name=$1 file=$2
  local size_kib=$(( $(stat -c %s "$file") / 1024 ))
  /usr/bin/time -f '%M %U' "$cli" moves "$file" >/dev/null 2>"$tmp/err"
  local status=$?
  local out
  out=$(tail -1 "$tmp/err")
  local peak=${out% *} cpu=${out#* }
  local bound=$(( 3 * size_kib + slack_kib ))
  echo "     $name: input $(( size_kib / 1024 )) MiB, peak $(( peak / 1024 )) MiB (bound $(( bound / 1024 )) MiB), ${cpu} s CPU"
  check "$name: refused (exit 1), saying the nesting is too deep" \
    bash -c "[ $status = 1 ] && grep -q '入れ子が深すぎます' '$tmp/err'"
  check "$name of $(( size_kib / 1024 )) MiB: peak memory within 3 x input + 6 MiB" test "$peak" -le "$bound"
  check "$name: CPU time linear in the input" \
    awk -v t="$cpu" -v m="$size_kib" -v k="$cpu_per_mib" 'BEGIN { exit !(t <= 1 + k * m / 1024) }'
  rm -f "$file"
}
{ printf '{"moves":'; brackets '[' $((10 << 20)); } > "$tmp/open.jkf"
refused "JKF of [ never closed" "$tmp/open.jkf"
{ printf '{"moves":'; brackets '[' $((1 << 20)); } > "$tmp/open1.jkf"
refused "JKF of [ never closed" "$tmp/open1.jkf"
{ printf '{"moves":'; brackets '[' $((10 << 20)); brackets ']' $((10 << 20)); printf '}'; } > "$tmp/closed.jkf"
refused "JKF nested and closed" "$tmp/closed.jkf"

# One huge token or line, as a hostile file may hold it: read within the same bounds by each
# command, and refused (or read) with the same words as a short one of its kind. A JSON parser
# builds each string and number whole (twice); KIF lines are widened to four bytes a character.
huge() {  # N BYTE: N bytes of BYTE
  head -c "$1" /dev/zero | tr '\0' "$2"
}
bounded() {  # NAME FILE WORDS COMMAND [ARGS]: within 3 x input + 6 MiB, stdout or stderr holding WORDS (if any)
  local name=$1 file=$2 words=$3; shift 3
  local size_kib=$(( $(stat -c %s "$file") / 1024 ))
  /usr/bin/time -f '%M %U' "$cli" "$1" "$file" "${@:2}" >"$tmp/out" 2>"$tmp/err"
  local out
  out=$(tail -1 "$tmp/err")
  local peak=${out% *} cpu=${out#* } bound=$(( 3 * size_kib + slack_kib ))
  echo "     $name, $1: input $(( size_kib / 1024 )) MiB, peak $(( peak / 1024 )) MiB (bound $(( bound / 1024 )) MiB), ${cpu} s CPU"
  check "$name, $1: peak memory within 3 x input + 6 MiB" test "$peak" -le "$bound"
  check "$name, $1: CPU time linear in the input" \
    awk -v t="$cpu" -v m="$size_kib" -v k="$cpu_per_mib" 'BEGIN { exit !(t <= 1 + k * m / 1024) }'
  [ -z "$words" ] || check "$name, $1: says $words" grep -qF -- "$words" "$tmp/out" "$tmp/err"
}
mib20=$((20 << 20))
z40=ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ
{ printf '{"moves":[{},{"move":{"to":{"x":'; huge $mib20 1; printf ',"y":1}}}]}'; } > "$tmp/number.jkf"
bounded "JKF number of 20 Mi digits" "$tmp/number.jkf" "JKF の 1行目で JSON の書き方が誤っています" moves
{ printf '{"moves":[{},{"move":{"to":{"x":0.'; huge $mib20 1; printf ',"y":1}}}]}'; } > "$tmp/float.jkf"
bounded "JKF float of 20 Mi digits" "$tmp/float.jkf" "x が 1 から 9 の整数ではありません（0.11111111111111111111111111111111111111…）" moves
bounded "JKF float of 20 Mi digits" "$tmp/float.jkf" "" ban --move last -o "$tmp/o.ban"
# What is given for a long number has its value: 0.000…1e+N is 1e79, 1000…e-N is 1e420 (too large).
{ printf '{"moves":[{},{"move":{"to":{"x":0.'; huge $mib20 0; printf '1e%d,"y":1}}}]}' $((mib20 + 79)); } > "$tmp/float.jkf"
bounded "JKF float of 20 Mi zeros and an exponent" "$tmp/float.jkf" "x が 1 から 9 の整数ではありません（0.00000000000000000000000000000000000000…）" moves
{ printf '{"moves":[{},{"move":{"to":{"x":1'; huge $mib20 0; printf 'e-%d,"y":1}}}]}' $((mib20 - 420)); } > "$tmp/float.jkf"
bounded "JKF number of 20 Mi digits and an exponent" "$tmp/float.jkf" "JKF の 1行目で JSON の書き方が誤っています" moves
{ printf '{"moves":[{},{"move":{"'; huge $mib20 Z; printf '":1}}]}'; } > "$tmp/key.jkf"
bounded "JKF key of 20 MiB in a move" "$tmp/key.jkf" "moves[1].move.piece がありません" moves
{ printf '{"'; huge $mib20 Z; printf '":1}'; } > "$tmp/key.jkf"
bounded "JKF key of 20 MiB" "$tmp/key.jkf" "0 手まで読みました" moves
{ printf '{"initial":{"preset":"'; huge $mib20 Z; printf '"}}'; } > "$tmp/preset.jkf"
bounded "JKF preset of 20 MiB" "$tmp/preset.jkf" "initial.preset が「$z40…」" moves
bounded "JKF preset of 20 MiB" "$tmp/preset.jkf" "initial.preset が「$z40…」" kifu -o "$tmp/o.txt"
{ printf '{"moves":[{},{"special":"'; huge $mib20 Z; printf '"}]}'; } > "$tmp/special.jkf"
bounded "JKF special of 20 MiB" "$tmp/special.jkf" "0 手まで読みました（$z40…）" moves
# Escapes and characters of several bytes, a line end in the string: read and refused as before.
{ printf '{"moves":[{},{"move":{"to":{"x":7,"y":6},"from":{"x":7,"y":7},"piece":"FU"},"comments":["'
  yes '\n\u00e9\ud83d\ude00ああああああああああああああああああああ' | head -n $(( mib20 / 80 )) | tr -d '\n'
  printf '"]},{"special":"'; yes 'é' | head -n 8192 | tr -d '\n'; printf '"}]}'; } > "$tmp/special.jkf"
bounded "JKF comment of 20 MiB with escapes, a special of 16 KiB" "$tmp/special.jkf" "1 手まで読みました（éééééééééééééééééééééééééééééééééééééééé…）" moves
{ printf '{"moves":[{},\n{"comments":["'; huge $mib20 Z; printf '\n"]}]}'; } > "$tmp/special.jkf"
bounded "JKF string of 20 MiB cut by a line end" "$tmp/special.jkf" "JKF の 3行目で JSON の書き方が誤っています" moves
{ printf '{"moves":[{}'; yes ',{"move":{}}' | head -n $(( (1 << 21) + 4096 )) | tr -d '\n'; printf ']}'; } > "$tmp/empty.jkf"
bounded 'JKF {"move":{}} x 2.1 M' "$tmp/empty.jkf" "moves[1].move.piece がありません" moves
{ printf 'position sfen '; huge $mib20 l; printf ' b - 1\n'; } > "$tmp/sfen.usi"
bounded "SFEN word of 20 MiB" "$tmp/sfen.usi" "SFEN の盤面「llllllllllllllllllllllllllllllllllllllll…」が読めません" moves
bounded "SFEN word of 20 MiB" "$tmp/sfen.usi" "SFEN の盤面「llllllllllllllllllllllllllllllllllllllll…」が読めません" ban -o "$tmp/o.ban"
rm -f "$tmp"/*.jkf "$tmp/sfen.usi"
{ printf 'PI\n+\n+7776FU\n-5152XX'; huge $((24 << 20)) Z; printf '\n'; } > "$tmp/line.csa"
bounded "CSA of one bad line of 24 MiB" "$tmp/line.csa" "読めない指し手です: -5152XX${z40:0:33}…" moves
bounded "CSA of one bad line of 24 MiB" "$tmp/line.csa" "" ban --move last -o "$tmp/o.ban"
bounded "CSA of one bad line of 24 MiB" "$tmp/line.csa" "読めない指し手です: -5152XX${z40:0:33}…" kifu -o "$tmp/o.txt"
rm -f "$tmp/line.csa"
# Lines of about 1 MiB, the longest read (the rest of a longer one is not): each widened once,
# one at a time.
line_kif() {  # FILE TEXT FILL BYTES: two lines of TEXT then BYTES of FILL
  { for _ in 1 2; do printf '%s' "$2"; huge "$4" "$3"; printf '\n'; done; } > "$1"
}
line_kif "$tmp/move.kif" "   1 ７六歩(77)" ' ' $((1 << 20))
bounded "KIF of two move lines of 1 MiB" "$tmp/move.kif" "1 ▲７六歩" moves
bounded "KIF of two move lines of 1 MiB" "$tmp/move.kif" "" ban --move last -o "$tmp/o.ban"
line_kif "$tmp/hand.kif" "先手の持駒：" Z $((1 << 20))
bounded "KIF of two hand lines of 1 MiB" "$tmp/hand.kif" "0 手まで読みました" moves
line_kif "$tmp/move.ki2" "▲７六歩" Z $(( (1 << 20) - 64 ))
bounded "KI2 of two move lines of 1 MiB" "$tmp/move.ki2" "読めない指し手です: ▲７六歩ZZZZ" moves

# Memory that runs out is said in Japanese, naming the input, and the command exits 1: a KIF of
# half-width kana in code page 932, whose decoded text (four times the input) is larger than the
# memory left (the input alone is a quarter of it).
huge $((10 << 20)) '\261' > "$tmp/kana.kif"
status=0
( ulimit -v 45000; exec "$cli" moves "$tmp/kana.kif" ) >/dev/null 2>"$tmp/err" || status=$?
check "out of memory: exit 1" test "$status" = 1
check "out of memory: said in Japanese, naming the input" \
  grep -qx "vorn-cli: $tmp/kana.kif: メモリが足りなくなりました。ほかのプログラムを閉じるか、小さな入力でやり直してください" "$tmp/err"
rm -f "$tmp/kana.kif"
# A JKF preset as large as the input takes no more memory than it: read in the same memory.
{ printf '{"initial":{"preset":"'; huge $((24 << 20)) Z; printf '"}}'; } > "$tmp/preset.jkf"
status=0
( ulimit -v 45000; exec "$cli" moves "$tmp/preset.jkf" ) >/dev/null 2>"$tmp/err" || status=$?
check "JKF preset of 24 MiB in the same memory: read, and refused for what it says (exit 1)" \
  bash -c "[ $status = 1 ] && grep -qF 'initial.preset が「$z40…」' '$tmp/err'"
rm -f "$tmp/preset.jkf"

finish
