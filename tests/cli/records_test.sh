#!/usr/bin/env bash
# vorn-cli on game records that are malformed or hostile: what each command writes and says.
set -u
cli=$1
. "$(dirname "$0")/check_lib.sh"
status() { "$@" >/dev/null 2>"$tmp/stderr"; echo $?; }
empty_ban() { printf '%s\r\n' "$1"; for i in $(seq 81); do printf '0 '; done; printf '\r\n'
              for k in 1 2; do printf '0 0 0 0 0 0 0 \r\n'; done; }

# 手合割：その他 without a diagram: the empty board at move 0, as the diagram reader draws it;
# a later move says that the start position is missing.
printf '手合割：その他\n手数----指手--\n1 ７六歩(77)\n2 ３四歩(33)\n' > "$tmp/other005.kif"
check "その他 without a diagram: the empty board at move 0" cmp -s <("$cli" ban "$tmp/other005.kif" -o -) <(empty_ban 5)
empty_ban 5 > "$tmp/e.ban"
check "その他 at move 0 as a picture equals the empty board's" \
  cmp -s <("$cli" tenzu "$tmp/other005.kif" --layout ij -o -) <("$cli" tenzu "$tmp/e.ban" --layout ij -o -)
check "その他: move 1 exits 1" test "$(status "$cli" ban "$tmp/other005.kif" --move 1 -o -)" = 1
check "その他: the message names the missing start" grep -q "開始局面がありません" "$tmp/stderr"
check "その他: moves says the start is missing" bash -c "'$cli' moves '$tmp/other005.kif' | grep -q '開始局面がありません'"

# JKF fields of the wrong type or range: exit 1 or a stop that names the field, never an abort.
printf '{"initial":{"preset":5}}' > "$tmp/preset.jkf"
check "JKF preset of the wrong type exits 1" test "$(status "$cli" ban "$tmp/preset.jkf" -o -)" = 1
check "JKF preset: the message names the field in Japanese" \
  bash -c "grep -q 'initial.preset が 文字列ではありません' '$tmp/stderr' && ! grep -q json '$tmp/stderr'"
printf '{"moves":[{"move":{"from":{"x":7,"y":7},"to":{"x":"7","y":6},"piece":"FU"}}]}' > "$tmp/x.jkf"
check "JKF x as a string: moves says where it stopped" \
  bash -c "'$cli' moves '$tmp/x.jkf' | grep -q 'moves\[0\].move.to.x が 1 から 9 の整数ではありません'"
printf '{"moves":[{"move":{"from":{"x":7,"y":7},"to":{"x":4294967303,"y":6},"piece":"FU"}}]}' > "$tmp/big.jkf"
check "JKF x beyond 32 bits is not read as 7" test "$(status "$cli" ban "$tmp/big.jkf" --move 1 -o -)" = 1

# UTF-16: read with its byte-order mark, named without it.
printf '先手の持駒：金\n手合割：平手\n1 ７六歩(77)\n' > "$tmp/u8-007.kif"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$tmp/u8-007.kif"; } > "$tmp/u16-007.kif"
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$tmp/u8-007.kif"; } > "$tmp/u16be-007.kif"
check "UTF-16 KIF with its mark reads as its UTF-8 twin" cmp -s <("$cli" ban "$tmp/u16-007.kif" -o -) <("$cli" ban "$tmp/u8-007.kif" -o -)
check "UTF-16 big-endian too, to its last move" \
  cmp -s <("$cli" ban "$tmp/u16be-007.kif" --move 1 -o -) <("$cli" ban "$tmp/u8-007.kif" --move 1 -o -)
iconv -f UTF-8 -t UTF-16LE "$tmp/u8-007.kif" > "$tmp/nomark.kif"
check "UTF-16 without its mark exits 1" test "$(status "$cli" ban "$tmp/nomark.kif" -o -)" = 1
check "UTF-16 without its mark: the message says UTF-16" grep -q "UTF-16" "$tmp/stderr"

# A KIF hand count beyond the set: read as the numeral tables say (歩十九 leaves the pawns as
# they were, 飛三 gives the largest count), every command goes on (exit 0) and says on standard
# error which line and what it took; SFEN refuses the same hand.
{ printf '手合割：平手\n'; for i in $(seq 24); do printf '*\n'; done
  printf '後手の持駒：歩十九　飛三\n手数----指手--\n1 ７六歩(77)\n'; } > "$tmp/hand019.kif"
note19='26行目の後手の持駒の歩が 0 から 18 枚ではありません（19 枚）。歩は 0 枚のままです'
note3='26行目の後手の持駒の飛が 0 から 2 枚ではありません（3 枚）。飛は 2 枚にしました'
for command in "ban -o $tmp/hand.ban" "ban --move 1 -o -" "tenzu --layout ij -o -" "moves" "kifu -o $tmp/hand.txt" \
               "emboss --model everest -o -"; do
  set -- $command
  sub=$1; shift
  check "hand beyond the set: $sub $* exits 0" test "$(status "$cli" "$sub" "$tmp/hand019.kif" "$@")" = 0
  check "hand beyond the set: $sub says the line and what it took" \
    grep -qF "vorn-cli: $tmp/hand019.kif: $note3。$note19" "$tmp/stderr"
done
check "hand beyond the set: 飛 2, 歩 0 in the BAN file's second player's hand" \
  bash -c "tail -n 1 '$tmp/hand.ban' | grep -q '^2 0 0 0 0 0 0 '"
echo "sfen 4k4/9/9/9/9/9/9/9/4K4 b 19p 1" > "$tmp/hand.sfen"
check "an SFEN hand beyond the set is refused" test "$(status "$cli" ban "$tmp/hand.sfen" -o -)" = 1
check "an SFEN hand beyond the set: says so" grep -q "SFEN の後手の持駒の歩が 0 から 18 枚ではありません（19 枚）" "$tmp/stderr"

# SFEN faults are named, from a file and from standard input.
board=lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL
echo "$board" > "$tmp/noside.sfen"
check "SFEN without the side to move exits 1" test "$(status "$cli" ban "$tmp/noside.sfen" -o -)" = 1
check "SFEN without the side to move: says so" grep -q "SFEN に手番がありません" "$tmp/stderr"
check "the same from standard input" bash -c "echo '$board' | '$cli' ban - -o - 2>&1 >/dev/null | grep -q 'SFEN に手番がありません'"
echo "sfen $board b - -5 moves 7g7f" > "$tmp/number.sfen"
check "a bad move number exits 1, not 0 moves" test "$(status "$cli" moves "$tmp/number.sfen")" = 1
check "a bad move number: says so" grep -q "SFEN の手数「-5」" "$tmp/stderr"

finish
