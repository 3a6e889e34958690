#!/usr/bin/env bash
# vorn-cli end to end: outputs, exit codes, and no partial files on failure.
set -u
cli=$1
data=$2
. "$(dirname "$0")/check_lib.sh"
status() { "$@" >/dev/null 2>"$tmp/stderr"; echo $?; }

# The empty position as a BAN file: the writer's exact text, read back unchanged.
{ printf '0\r\n'; for i in $(seq 81); do printf '0 '; done; printf '\r\n'
  for k in 1 2; do printf '0 0 0 0 0 0 0 \r\n'; done; } > "$tmp/empty.ban"
check "ban of an empty BAN is byte-identical" cmp -s <("$cli" ban "$tmp/empty.ban" -o -) "$tmp/empty.ban"

# Tactile-graphic files of the empty position.
"$cli" tenzu "$tmp/empty.ban" --layout ij -o "$tmp/e.rvi"
check "ink-jet header and first dots" bash -c "head -c 29 '$tmp/e.rvi' | cmp -s - <(printf 'RUVOIJA4,0,480\r\n2AJ@@BH@@BM@@')"
check "ink-jet file has two lines" test "$(tr -cd '\n' < "$tmp/e.rvi" | wc -c)" = 1
"$cli" tenzu "$tmp/empty.ban" --layout a4 -o "$tmp/e.rvl"
check "A4 header" bash -c "head -c 15 '$tmp/e.rvl' | cmp -s - <(printf 'RUVOA4,31,675\r\n')"
"$cli" tenzu "$tmp/empty.ban" --layout b5 --clip -o "$tmp/clip.txt"
check "B5 clipboard text starts with a line end" bash -c "head -c 3 '$tmp/clip.txt' | cmp -s - <(printf '\r\n2')"
check "file without header equals clipboard text" bash -c "cmp -s <('$cli' tenzu '$tmp/empty.ban' --layout b5 -o - | tail -c +14) '$tmp/clip.txt'"

# The picture's extension is its kind's: another is refused (exit 2) before anything is read or written.
for args in "--layout a4 -o $tmp/x.rvi" "--layout ij -o $tmp/x.rvl" "--layout b5 -o $tmp/x.txt" "--layout ij -o $tmp/x" \
            "--layout a4 --clip -o $tmp/x.rvl" "--layout ij --clip -o $tmp/x.rvi"; do
  check "tenzu $args exits 2" test "$(status "$cli" tenzu "$tmp/empty.ban" $args)" = 2
  check "tenzu $args: says which extension" grep -q "拡張子は .* にしてください: $tmp/x" "$tmp/stderr"
  check "tenzu $args: writes nothing" test ! -e "$tmp/${args##*/}"
done
check "tenzu --layout a4 -o X.RVL: any case" test "$(status "$cli" tenzu "$tmp/empty.ban" --layout a4 -o "$tmp/X.RVL")" = 0
mkdir "$tmp/clip"
check "tenzu --clip -o RuvoClip.tmp" test "$(status "$cli" tenzu "$tmp/empty.ban" --layout ij --clip -o "$tmp/clip/RuvoClip.tmp")" = 0

# --out-dir makes its folder and the folders above it, as mkdir -p would, for every command that
# writes into one; a file of that name, or an input that cannot be read, makes none.
for command in "ban" "tenzu --layout a4" "preview" "kifu"; do
  set -- $command
  dir="$tmp/made/${1}/a/b"
  check "$1 --out-dir makes the folder with its parents" \
    test "$(status "$cli" "$@" "$data/kif/mondai012.kif" --out-dir "$dir")" = 0 -a "$(ls "$dir" | wc -l)" -ge 1
  check "$1 --out-dir into the folder it made before" test "$(status "$cli" "$@" "$data/kif/mondai012.kif" --out-dir "$dir")" = 0
done
: > "$tmp/plain"
check "--out-dir where a file stands exits 1" test "$(status "$cli" ban "$data/kif/mondai012.kif" --out-dir "$tmp/plain")" = 1
check "--out-dir where a file stands: says so" grep -q "出力フォルダを作れませんでした: $tmp/plain: 同じ名前のファイルがあります" "$tmp/stderr"
check "--out-dir below a file exits 1" test "$(status "$cli" ban "$data/kif/mondai012.kif" --out-dir "$tmp/plain/x")" = 1
check "--out-dir: a bad input makes no folder" \
  bash -c "! '$cli' ban '$tmp/nothing.kif' --out-dir '$tmp/never/made' 2>/dev/null && test ! -e '$tmp/never'"

# What is mistyped is named: an option the command does not have, before any other complaint; a
# value of a list in any case; a picture kind that preview cannot write.
k="$data/kif/mondai012.kif"
while IFS='|' read -r args said; do
  check "$args: exits 2" test "$(eval status "$cli" $args)" = 2
  check "$args: says $said" grep -qF "vorn-cli: $said" "$tmp/stderr"
done <<CASES
tenzu "$k" --layout ij --out "$tmp/x.rvl"|知らないオプションです: --out（tenzu のオプションは vorn-cli tenzu --help で見られます）
moves "$k" --move 3|知らないオプションです: --move（moves のオプションは
ban "$k" --output-dir "$tmp/o"|知らないオプションです: --output-dir
preview "$k" -o "$tmp/x.jpg"|preview が書けるのは PNG の画像だけです。出力ファイルの拡張子を .png にしてください: $tmp/x.jpg
tenzu "$k" --layout A5 -o -|--layout: ij、a4、b5 のどれかで指定してください（A5 は使えません）
CASES
check "--layout A4 is a4" cmp -s <("$cli" tenzu "$k" --layout A4 -o -) <("$cli" tenzu "$k" --layout a4 -o -)
check "--model EVEREST is everest" cmp -s <("$cli" emboss "$k" --model EVEREST -o -) <("$cli" emboss "$k" --model everest -o -)
check "--layout's help names the pages" bash -c "'$cli' preview --help | grep -qF 'ij = ＩＪ の頁（.rvi）、a4 = Ａ４ の頁（.rvl）、b5 = Ｂ５ の頁（.rvl）（既定: ij）'"
check "--model's help names the embossers" bash -c "'$cli' emboss --help | grep -qF 'esa721-8x10 = ＥＳＡ７２１（８×１０インチ連続紙）'"

# The worked KIF diagram, read to a BAN file.
"$cli" ban "$data/kif/mondai012.kif" -o "$tmp/m.ban"
check "KIF diagram to BAN" bash -c "head -c 20 '$tmp/m.ban' | cmp -s - <(printf '12\r\n111 0 0 0 0 0 0 ')"
check "hands of the KIF diagram" bash -c "tail -c 33 '$tmp/m.ban' | cmp -s - <(printf '0 0 1 0 0 0 11 \r\n1 0 0 0 0 0 2 \r\n')"

# An embosser stream for the empty position, EVEREST, one copy: setup, prefix, rows, end.
"$cli" emboss "$tmp/empty.ban" --model everest -o "$tmp/e.bin"
check "EVEREST stream setup" bash -c "head -c 32 '$tmp/e.bin' | cmp -s - <(printf '\x1bDDP1,BI2,CH36,LP30,TM1;\x1b\x09\x1b\x0b\x04\x05\x00\x05')"
check "EVEREST stream end" bash -c "tail -c 5 '$tmp/e.bin' | cmp -s - <(printf '\r\n\x1b\n\x0c')"
"$cli" emboss "$tmp/empty.ban" "$tmp/empty.ban" --model esa721-8x10 --copies 2 -o "$tmp/two.bin"
check "two inputs, two copies: four form feeds, two G commands" \
  test "$(grep -c $'\x1b\x1bG' <(tr '\x0c' '\n' < "$tmp/two.bin"))" = 2

# A whole series in one process, one output per input.
mkdir "$tmp/out"
"$cli" tenzu "$data"/kif-samples/tsumemi-*.kif --layout a4 --out-dir "$tmp/out"
check "out-dir writes one file per input" test "$(ls "$tmp/out" | wc -l)" = 4
check "out-dir names follow the inputs" test -f "$tmp/out/tsumemi-1te010.rvl"

# PNG preview.
"$cli" preview "$data/kif/mondai012.kif" -o "$tmp/p.png"
check "preview is a PNG" bash -c "head -c 8 '$tmp/p.png' | cmp -s - <(printf '\x89PNG\r\n\x1a\n')"

# Failures: exit 1 with one line on stderr, nothing left behind; usage errors exit 2.
printf '1 2 3' > "$tmp/short.ban"
check "short BAN refused with exit 1" test "$(status "$cli" ban "$tmp/short.ban" -o "$tmp/never.ban")" = 1
check "one line on stderr" test "$(wc -l < "$tmp/stderr")" = 1
check "no output after a refused input" test ! -e "$tmp/never.ban"
check "missing input exits 1" test "$(status "$cli" tenzu "$tmp/nothing.kif" --layout ij -o "$tmp/x.rvi")" = 1
check "unwritable output exits 1" test "$(status "$cli" ban "$tmp/empty.ban" -o "$tmp/no/such/dir/x.ban")" = 1
cp "$tmp/m.ban" "$tmp/keep.ban"
check "bad input leaves an existing output alone" bash -c "'$cli' ban '$tmp/short.ban' -o '$tmp/keep.ban' 2>/dev/null; cmp -s '$tmp/keep.ban' '$tmp/m.ban'"
check "no temporary files left" test -z "$(ls "$tmp" | grep -i tmp)"
check "unknown layout is a usage error" test "$(status "$cli" tenzu "$tmp/empty.ban" --layout a3 -o -)" = 2
check "several inputs need --out-dir" test "$(status "$cli" ban "$tmp/empty.ban" "$tmp/m.ban" -o "$tmp/x.ban")" = 2
check "copies above 100 is a usage error" test "$(status "$cli" emboss "$tmp/empty.ban" --model everest --copies 101 -o -)" = 2
check "no subcommand is a usage error" test "$(status "$cli")" = 2
check "--version names the program and its version" bash -c "'$cli' --version | grep -qE '^vorn-cli [0-9]+\.[0-9]+\.[0-9]+$'"

# Empty values are usage errors, not files called "".
for args in "ban $tmp/empty.ban -o ''" "ban $tmp/empty.ban --out-dir ''" "emboss $tmp/empty.ban --model everest --serial ''" \
            "emboss $tmp/empty.ban --model everest --printer ''" "preview $tmp/empty.ban -o ''"; do
  check "empty value is a usage error: $args" test "$(eval status "$cli" $args)" = 2
done
check "--baud 0 names the usual rates" bash -c "'$cli' emboss '$tmp/empty.ban' --model everest --serial /dev/null --baud 0 2>&1 | grep -q '1200, 2400'"
check "--baud 0 is a usage error" test "$(status "$cli" emboss "$tmp/empty.ban" --model everest --serial /dev/null --baud 0)" = 2

# Inputs that hold no position are refused.
head -c 3000 /dev/urandom > "$tmp/noise.kif"
: > "$tmp/blank.kif"
cp "$tmp/empty.ban" "$tmp/ban-as.kif"
for f in noise blank ban-as; do
  check "no position in $f.kif: exit 1" test "$(status "$cli" ban "$tmp/$f.kif" -o "$tmp/never.ban")" = 1
  check "no position in $f.kif: says so" grep -q "局面が見つかりません: $tmp/$f.kif" "$tmp/stderr"
done
check "no output for an input without a position" test ! -e "$tmp/never.ban"
check "a control character in a name is shown escaped" \
  bash -c "'$cli' ban \"\$(printf '$tmp/a\\033b.kif')\" -o - 2>&1 >/dev/null | grep -qF 'a\\x1Bb.kif'"

# What stands at the target decides: devices are written into, folders refused and kept.
check "-o /dev/null succeeds" test "$(status "$cli" ban "$tmp/empty.ban" -o /dev/null)" = 0
check "/dev/null is still a device" test -c /dev/null
mkdir "$tmp/dir.ban"
check "a folder at the output exits 1" test "$(status "$cli" ban "$tmp/empty.ban" -o "$tmp/dir.ban")" = 1
check "the folder stays" test -d "$tmp/dir.ban"
check "the reason is given" grep -q "フォルダです" "$tmp/stderr"

# Two inputs that would write one output file: refused before anything is written.
mkdir -p "$tmp/a" "$tmp/b" "$tmp/clash"
cp "$data/kif/mondai012.kif" "$tmp/a/x012.kif"; cp "$data/kif/mondai012.kif" "$tmp/b/x012.kif"
check "output clash exits 1" test "$(status "$cli" ban "$tmp/a/x012.kif" "$tmp/b/x012.kif" --out-dir "$tmp/clash")" = 1
check "output clash names both inputs" grep -q "$tmp/a/x012.kif と $tmp/b/x012.kif" "$tmp/stderr"
check "nothing written on a clash" test -z "$(ls -A "$tmp/clash")"

# The emboss stream to a file equals the one to standard output, and leaves no temporary.
"$cli" emboss "$data"/kif-samples/tsumemi-*.kif --model basic-d --copies 3 -o "$tmp/series.bin"
check "streamed file equals stdout" cmp -s "$tmp/series.bin" <("$cli" emboss "$data"/kif-samples/tsumemi-*.kif --model basic-d --copies 3 -o -)
check "no hidden temporaries left" test -z "$(ls -A "$tmp" | grep '^\.vorn-')"

# Game records: the position after any move of the main line.
rec="$data/records"
"$cli" moves "$rec/jkfmt-9fu.csa" > "$tmp/moves.txt"
check "moves lists the main line" test "$(head -1 "$tmp/moves.txt")" = "1 ▲１三香"
check "moves says where it ended" grep -q "^61 手まで読みました（TSUMI）。" "$tmp/moves.txt"
check "the same game in KI2 lists the same moves" cmp -s <(head -61 "$tmp/moves.txt") <("$cli" moves "$rec/jkfmt-9fu.ki2" | head -61)
mkdir "$tmp/m"
"$cli" ban "$rec/jkfmt-9fu.csa" --move 0-60/20,last --out-dir "$tmp/m"
check "--move with a range writes NAME-mNNN files" test "$(ls "$tmp/m" | tr '\n' ' ')" = "jkfmt-9fu-m000.ban jkfmt-9fu-m020.ban jkfmt-9fu-m040.ban jkfmt-9fu-m060.ban jkfmt-9fu-m061.ban "
check "the CSA and KI2 records give the same position after move 40" \
  cmp -s "$tmp/m/jkfmt-9fu-m040.ban" <("$cli" ban "$rec/jkfmt-9fu.ki2" --move 40 -o -)
check "--move beyond the record exits 1" test "$(status "$cli" ban "$rec/jkfmt-9fu.csa" --move 62 -o -)" = 1
check "and says how far it could read" grep -q "62手目の局面はありません（読めた指し手は 61 手まで）" "$tmp/stderr"
check "a range to the end is checked against the record" test "$(status "$cli" ban "$rec/jkfmt-9fu.csa" --move 58-last --out-dir "$tmp/m")" = 0
check "a range starting past the end exits 1" test "$(status "$cli" ban "$rec/jkfmt-9fu.csa" --move 70-last --out-dir "$tmp/m")" = 1
check "several positions to -o is a usage error" test "$(status "$cli" ban "$rec/jkfmt-9fu.csa" --move 1,2 -o "$tmp/x.ban")" = 2
check "a bad --move is a usage error" test "$(status "$cli" ban "$rec/jkfmt-9fu.csa" --move 5-2 -o -)" = 2
# A text that is no move selection: one sentence, after the option's name, for --move of every
# command and for kifu --diagrams (棋譜の点訳 says it after its field's name).
selection="N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください"
for bad in 5-2 last-5 1,,2 x ""; do
  for cmd in "ban|--move" "tenzu --layout ij|--move" "emboss --model everest|--move" "preview|--move" "kifu|--diagrams"; do
    check "${cmd%|*} ${cmd#*|} '$bad' says the forms" \
      test "$(status "$cli" ${cmd%|*} "$rec/jkfmt-9fu.csa" "${cmd#*|}" "$bad" -o "$tmp/never.txt"):$(cat "$tmp/stderr")" = "2:vorn-cli: ${cmd#*|}: $selection"
  done
done
check "nothing written for a bad selection" test ! -e "$tmp/never.txt"
# 0 in any spelling is the start position alone, which a BAN file has.
check "--move 00 and 0-0 of a BAN file are its position" \
  bash -c "cmp -s <('$cli' ban '$tmp/empty.ban' --move 00 -o -) '$tmp/empty.ban' && cmp -s <('$cli' ban '$tmp/empty.ban' --move 0-0 -o -) '$tmp/empty.ban'"
check "a record that stops early says where" bash -c "'$cli' moves '$rec/jkfmt-illegal.ki2' | tail -1 | grep -q '手まで読みました'"
check "standard input takes its format from the content" \
  cmp -s <(echo "position startpos moves 7g7f 3c3d 8h2b+" | "$cli" ban - --move last -o -) \
         <("$cli" ban "$rec/jkfmt-chudan.csa" --move 3 -o - | sed '1s/.*/0\r/')
"$cli" emboss "$rec/jkfmt-9fu.csa" --move 10,20 --model basic-d -o "$tmp/two-moves.bin"
check "emboss sends the selected positions in order" cmp -s "$tmp/two-moves.bin" \
  <(cat <("$cli" emboss "$rec/jkfmt-9fu.csa" --move 10 --model basic-d -o -) <("$cli" emboss "$rec/jkfmt-9fu.csa" --move 20 --model basic-d -o -))

# An output that is one of the command's own inputs: refused before anything is written, naming it.
mkdir "$tmp/own"
abs_cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
cp "$rec/jkfmt-9fu.csa" "$tmp/own/game.txt"
cp "$tmp/own/game.txt" "$tmp/own-before.txt"
ln -s game.txt "$tmp/own/link.txt"
for args in "tenzu --clip --layout ij --out-dir . game.txt" "tenzu --clip --layout ij --out-dir ./ ./link.txt" \
            "ban game.txt -o ./game.txt" "emboss game.txt --model everest -o link.txt"; do
  check "output = input refused: $args" test "$(cd "$tmp/own" && eval status "$abs_cli" $args)" = 1
  check "output = input names the input: $args" grep -qE "は入力ファイル .*(game|link).txt と同じファイルです" "$tmp/stderr"
  check "output = input leaves the input: $args" cmp -s "$tmp/own/game.txt" "$tmp/own-before.txt"
done
for args in "kifu game.txt -o game.txt" "kifu game.txt --out-dir ." "kifu link.txt --model everest -o game.txt"; do
  check "kifu output = input refused: $args" test "$(cd "$tmp/own" && eval status "$abs_cli" $args)" = 1
  check "kifu output = input leaves the input: $args" cmp -s "$tmp/own/game.txt" "$tmp/own-before.txt"
done
check "output = input leaves no other file" test "$(ls -A "$tmp/own" | tr '\n' ' ')" = "game.txt link.txt "

# Inputs that are not regular files are refused at once, with the reason; standard input is read.
mkfifo "$tmp/fifo.kif"
start=$(date +%s)
check "a FIFO input exits 1 without waiting" test "$(timeout 10 bash -c "'$cli' ban '$tmp/fifo.kif' -o - 2>'$tmp/stderr' >/dev/null; echo \$?")" = 1
check "a FIFO input says why" grep -q "入力ファイルを開けません: $tmp/fifo.kif: 通常のファイルではありません（名前付きパイプ）" "$tmp/stderr"
check "a FIFO among a series: nothing written" test "$(timeout 10 bash -c "'$cli' ban '$data/kif/mondai012.kif' '$tmp/fifo.kif' --out-dir '$tmp/own' 2>/dev/null; echo \$?")" = 1
check "a device input says why" bash -c "'$cli' ban /dev/zero -o - 2>&1 >/dev/null | grep -q '通常のファイルではありません（デバイス）'"
check "standard input is still read" cmp -s <("$cli" ban - -o - < "$data/kif/mondai012.kif") \
  <("$cli" ban "$data/kif/mondai012.kif" -o - | sed '1s/.*/0\r/')
check "standard input is read once" test "$(status "$cli" ban - - --out-dir "$tmp/own" < "$tmp/empty.ban")" = 2
check "a second - says why" grep -q "標準入力（-）は1回しか読めません" "$tmp/stderr"

# A position asked for twice: the message names the move, not an output clash.
check "--move 1,1 is a usage error" test "$(status "$cli" ban "$rec/jkfmt-9fu.csa" --move 1,1 --out-dir "$tmp/m")" = 2
check "--move 1,1 names the move" grep -q "^vorn-cli: --move で同じ局面が2回指定されています: 1手目$" "$tmp/stderr"
check "--move 0-10,61,3-5 names the first repeated move" \
  bash -c "'$cli' ban '$rec/jkfmt-9fu.csa' --move 0-10,61,3-5 --out-dir '$tmp/m' 2>&1 | grep -q '同じ局面が2回指定されています: 3手目'"
check "emboss may send a position twice" test "$("$cli" emboss "$rec/jkfmt-9fu.csa" --move 10,10 --model basic-d -o - | wc -c)" = \
  "$(( 2 * $("$cli" emboss "$rec/jkfmt-9fu.csa" --move 10 --model basic-d -o - | wc -c) ))"
check "last-5 is a usage error" test "$(status "$cli" ban "$rec/jkfmt-9fu.csa" --move last-5 -o -)" = 2

# No silent limit on the positions: a record of 100,000 moves (the king stepping out and back)
# gives 100,001 files for 0-last. Written to memory where the machine offers it.
long=$tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && long=$(mktemp -d /dev/shm/vorn-cli-test.XXXXXX) && trap 'rm -rf "$tmp" "$long"' EXIT
{ printf 'position startpos moves'; for _ in $(seq 25000); do printf ' 5i5h 5a5b 5h5i 5b5a'; done; echo; } > "$long/long.usi"
mkdir "$long/long"
check "a 100,000-move record with 0-last" test "$(status "$cli" ban "$long/long.usi" --move 0-last --out-dir "$long/long")" = 0
check "gives 100,001 positions" test "$(ls "$long/long" | wc -l)" = 100001
check "the last of them is the start position again" cmp -s "$long/long/long-m100000.ban" "$long/long/long-m000.ban"
rm -rf "$long/long"
# kifu: a game record in braille.
printf '手合割：平手\n手数----指手---------消費時間--\n   1 ７六歩(77)\n   2 ３四歩(33)\n   3 投了\n' > "$tmp/short.kif"
# The page line first (the number's last digit in cell 20), then the title, ヒラテ, the moves, the end.
printf '⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠼⠁\n⠀⠀⠀⠀⠀⠀⠣⠭\n⠧⠑⠟\n⠼⠁⠀⠼⠛⠋⠭⠀⠼⠉⠙⠭\n⠵⠐⠟⠀⠼⠃⠟⠐⠟⠀⠐⠪⠟⠎⠀⠡⠗\n' > "$tmp/short-expected.txt"
"$cli" kifu "$tmp/short.kif" --width 20 --lines 5 -o "$tmp/short.txt"
check "kifu .txt: the page, cell for cell" cmp -s "$tmp/short.txt" "$tmp/short-expected.txt"
check "kifu reads standard input" cmp -s <("$cli" kifu - --width 20 --lines 5 -o - < "$tmp/short.kif") "$tmp/short-expected.txt"
"$cli" kifu "$tmp/short.kif" --width 20 --lines 5 -o "$tmp/short.BRF"
check "kifu .brf: Braille ASCII, CR LF" cmp -s "$tmp/short.BRF" <(printf '                  #A\r\n      <X\r\nVEQ\r\n#A #GFX #CDX\r\n' ; printf 'Z"Q #BQ"Q "[QS *R\r\n')
"$cli" kifu "$tmp/short.kif" --width 20 --lines 5 -o "$tmp/short.pef"
check "kifu .pef: a volume of 20 × 5" grep -q '<volume cols="20" rows="5"' "$tmp/short.pef"
check "kifu .pef: the rows are the text's lines" \
  cmp -s <(grep -o '<row[^>]*>[^<]*' "$tmp/short.pef" | sed 's/<row\/*>//') "$tmp/short-expected.txt"
mkdir "$tmp/kifu"
"$cli" kifu "$rec/jkfmt-9fu.csa" --diagrams 0,30,last -o "$tmp/kifu/game.txt"
check "kifu writes each diagram's picture beside the text, A4 by default" \
  test "$(ls "$tmp/kifu" | tr '\n' ' ')" = "game-1.rvl game-2.rvl game-3.rvl game.txt "
check "a diagram's picture is an A4 dot picture" grep -q '^RUVOA4,' "$tmp/kifu/game-2.rvl"
check "the reference lines ズ1 ズ2 ズ3" test "$(grep -c '^⠐⠹⠼' "$tmp/kifu/game.txt")" = 3
check "the captions after moves end in マデ" test "$(grep -c '^⠐⠹⠼.*⠵⠐⠟$' "$tmp/kifu/game.txt")" = 2
check "18 lines a page by default" test "$(($(wc -l < "$tmp/kifu/game.txt") % 18))" = 0
check "the page line first on every page" \
  test "$(tr -d '\f' < "$tmp/kifu/game.txt" | awk 'NR % 18 == 1' | grep -cv '^⠀*⠼[⠁⠃⠉⠙⠑⠋⠛⠓⠊⠚]*$')" = 0
# Saved again with two diagrams (the start the record brings, and move 30): the earlier save's
# third picture stays, and is named as not part of this save; the save succeeds.
check "kifu of fewer diagrams over an earlier save succeeds" \
  test "$(status "$cli" kifu "$rec/jkfmt-9fu.csa" --diagrams 30 -o "$tmp/kifu/game.txt")" = 0
check "the earlier save's picture beyond is said to be left" test "$(cat "$tmp/stderr")" = \
  "vorn-cli: 前に保存した点図 game-3.rvl は、今回の保存には含まれません（そのまま残しています）。"
# The same record as .brf with two diagrams, then as .txt with none: the .brf's pictures are this
# record's, from the other save; they are named as not part of this one, and stay as they were.
"$cli" kifu "$rec/jkfmt-kiou201403160101.kif" --diagrams 30,last -o "$tmp/kifu/kiou.brf"
cp "$tmp/kifu/kiou-2.rvl" "$tmp/kiou-2.rvl"
check "kifu .txt beside an earlier .brf's pictures succeeds" \
  test "$(status "$cli" kifu "$rec/jkfmt-kiou201403160101.kif" -o "$tmp/kifu/kiou.txt")" = 0
check "the .brf's pictures are said to be not part of this save, and left" test "$(cat "$tmp/stderr")" = \
  "vorn-cli: 前に保存した点図 2 ファイル（kiou-1.rvl、kiou-2.rvl）は、今回の保存には含まれません（そのまま残しています）。"
check "and they are as they were" cmp -s "$tmp/kifu/kiou-2.rvl" "$tmp/kiou-2.rvl"
# A FIFO at a name of the set (the text's, or a picture's) is refused at once, naming it, and
# nothing is written.
mkdir "$tmp/kifu-fifo"
for name in game.txt game-2.rvl; do
  rm -f "$tmp/kifu-fifo/"*
  mkfifo "$tmp/kifu-fifo/$name"
  check "kifu refuses a FIFO at $name at once" \
    test "$(status timeout 20 "$cli" kifu "$rec/jkfmt-9fu.csa" --diagrams 0,30,last -o "$tmp/kifu-fifo/game.txt")" = 1
  check "and names it" grep -qF "$tmp/kifu-fifo/$name: 通常のファイルではありません（名前付きパイプ）" "$tmp/stderr"
  check "and writes nothing" test "$(ls -A "$tmp/kifu-fifo")" = "$name"
done
"$cli" kifu "$rec/jkfmt-9fu.csa" --diagrams 30 --layout b5 -o "$tmp/kifu/pages.rvl"
check "kifu .rvl: text pages and diagram pages, numbered in order" test "$(ls "$tmp/kifu" | grep -c '^pages-00[0-9].rvl')" -ge 2
check "kifu .rvl pages are B5 pictures" grep -q '^RUVOB5,' "$tmp/kifu/pages-001.rvl"
check "kifu --model everest streams every page" \
  test "$("$cli" kifu "$rec/jkfmt-9fu.csa" --diagrams 30 --model everest -o - | grep -c $'\x1bDDP1')" -ge 2
"$cli" kifu "$rec/jkfmt-9fu.csa" --model everest -o "$tmp/kifu-everest.bin"
"$cli" kifu "$rec/jkfmt-9fu.csa" --model everest --width 30 -o "$tmp/kifu-everest-30.bin"
check "kifu --model without --width takes the 30 cells the embosser holds" cmp -s "$tmp/kifu-everest.bin" "$tmp/kifu-everest-30.bin"
check "kifu title with a kanji is a usage error" test "$(status "$cli" kifu "$tmp/short.kif" --title '第1局' -o "$tmp/never.txt")" = 2
check "and names the character" grep -q '「第」は点字にできません' "$tmp/stderr"
check "kifu width out of range is a usage error" test "$(status "$cli" kifu "$tmp/short.kif" --width 60 -o "$tmp/never.txt")" = 2
check "and gives the range" grep -q '16 から 48 まで' "$tmp/stderr"
check "kifu pages wider than the IJ picture are refused with its range" \
  test "$(status "$cli" kifu "$tmp/short.kif" --width 32 -o "$tmp/never.rvi")" = 2
check "and gives what the IJ page holds" grep -q '30 マス、26 行' "$tmp/stderr"
# A move is never split: ▲５三銀左不成 as a line start, 1 53ギンヒダリナラズ, needs 17 cells.
printf 'position sfen 4k4/9/9/3S1S3/9/9/9/9/4K4 b - 1 moves 6d5c\n' > "$tmp/silver.usi"
check "kifu width that would split a move is a usage error" \
  test "$(status "$cli" kifu "$tmp/silver.usi" --width 16 -o "$tmp/never.txt")" = 2
check "and names the move and the width it needs" \
  grep -qx 'vorn-cli: 「1手目 ▲５三銀左不成」は 1 行 16 マスに入りません（17 マス以上にしてください）' "$tmp/stderr"
check "kifu at that width writes the move whole on its line" \
  grep -qx '⠼⠁⠀⠼⠑⠉⠐⠣⠴⠧⠐⠕⠓⠅⠑⠐⠹' <("$cli" kifu "$tmp/silver.usi" --width 17 -o -)
check "kifu diagrams beyond the record exit 1" test "$(status "$cli" kifu "$tmp/short.kif" --diagrams 5 -o "$tmp/never.txt")" = 1
check "nothing written after a refusal" test ! -e "$tmp/never.txt"
# At most 1000 diagrams: a longer list is refused with the number it asks for (each move once),
# before anything is written; 1000 are written.
{ printf 'position startpos moves'; for i in $(seq 300); do printf ' 5i5h 5a5b 5h5i 5b5a'; done; echo; } > "$tmp/long.usi"
mkdir "$tmp/many"
printf 'old' > "$tmp/many/o.txt"
check "kifu with more than 1000 diagrams is a usage error" \
  test "$(status "$cli" kifu "$tmp/long.usi" --diagrams 0-last,7 -o "$tmp/many/o.txt")" = 2
check "and says the limit and the count asked for" \
  test "$(cat "$tmp/stderr")" = "vorn-cli: 図は 1000 枚までです（指定された図: 1201 枚）"
check "and leaves the old file alone" test "$(ls "$tmp/many"):$(cat "$tmp/many/o.txt")" = "o.txt:old"
"$cli" kifu "$tmp/long.usi" --diagrams 1-1000,500 -o "$tmp/many/o.txt"
check "kifu writes 1000 diagrams" test "$(ls "$tmp/many" | grep -c '^o-[0-9]*\.rvl$')" = 1000
# Two runs into one text at once: whichever wins, the text stands with its own pictures; the
# other waits for nothing and is refused, naming the text, or runs after it.
mkdir -p "$tmp/set/a" "$tmp/set/b" "$tmp/set/both"
"$cli" kifu "$tmp/long.usi" --diagrams 1-200 -o "$tmp/set/a/o.txt"
"$cli" kifu "$tmp/long.usi" --diagrams 2-201 -o "$tmp/set/b/o.txt"
mixed=0 odd=0
for round in 1 2 3 4 5; do
  "$cli" kifu "$tmp/long.usi" --diagrams 1-200 -o "$tmp/set/both/o.txt" 2>"$tmp/set/err1" & first=$!
  "$cli" kifu "$tmp/long.usi" --diagrams 2-201 -o "$tmp/set/both/o.txt" 2>"$tmp/set/err2"; second=$?
  wait $first; first=$?
  for run in 1:$first 2:$second; do
    [ "${run#*:}" = 0 ] || grep -qx "vorn-cli: 同じファイルをほかの処理が保存しているところです。終わってからやり直してください: $tmp/set/both/o.txt" \
      "$tmp/set/err${run%%:*}" || odd=$((odd + 1))
  done
  won=b; cmp -s "$tmp/set/both/o.txt" "$tmp/set/a/o.txt" && won=a
  for f in "$tmp/set/$won"/*; do cmp -s "$f" "$tmp/set/both/${f##*/}" || { mixed=$((mixed + 1)); break; }; done
done
check "two runs into one text never mix their sets" test "$mixed" = 0
check "a run that finds the set being written is refused with the reason" test "$odd" = 0
mkdir "$tmp/kifus"
"$cli" kifu "$rec/jkfmt-9fu.csa" "$rec/jkfmt-chudan.ki2" --format pef --out-dir "$tmp/kifus"
check "kifu --out-dir writes one file per input" test "$(ls "$tmp/kifus" | tr '\n' ' ')" = "jkfmt-9fu-1.rvl jkfmt-9fu.pef jkfmt-chudan.pef "

# Text from outside (a title, a record's move text, a file name) reaches the terminal with its
# control characters shown as \xNN, whichever message quotes it.
printf '手合割：平手\n手数----指手---------消費時間--\n   1 ７六歩(77)\n   2 ３四\033[2J歩(33)\n' > "$tmp/esc.kif"
while IFS='|' read -r name want args; do
  eval "set -- $args"
  "$cli" "$@" >/dev/null 2>"$tmp/stderr"
  check "escaped in the message: $name" grep -qF "$want" "$tmp/stderr"
  check "no control character reaches stderr: $name" test -z "$(tr -d '\n' < "$tmp/stderr" | tr -d '\040-\176\200-\377')"
done <<CASES
a title|「\\x1B」は点字にできません|kifu "$tmp/short.kif" --title \$'\\e]0;PWNED\\a' -o "$tmp/never.txt"
a move text read by kifu|３四\\x1B[2J歩|kifu "$tmp/esc.kif" -o "$tmp/esc.txt"
a move text in a refusal|３四\\x1B[2J歩(33)）|ban "$tmp/esc.kif" --move 5 -o -
a name|a\\x07b.kif|kifu \$'$tmp/a\\ab.kif' -o "$tmp/never.txt"
CASES

# The same on standard output: the stop note of `moves` quotes the move it could not read.
"$cli" moves "$tmp/esc.kif" > "$tmp/stdout" 2>/dev/null
check "escaped on standard output: the stop note of moves" grep -qF '３四\x1B[2J歩' "$tmp/stdout"
check "no control character reaches stdout" test -z "$(tr -d '\n' < "$tmp/stdout" | tr -d '\040-\176\200-\377')"

# Options that would change nothing are refused with a usage error, before anything is written.
rm -f "$tmp"/never*
while IFS='|' read -r want args; do
  eval "set -- $args"
  check "refused: $args" test "$(status "$cli" kifu "$tmp/short.kif" "$@")" = 2
  check "says why: $args" grep -qF -- "$want" "$tmp/stderr"
done <<'CASES'
--layout は --model と一緒には指定できません|--layout b5 --model everest -o -
--format は --out-dir と一緒に|--format pef -o "$tmp/never.txt"
--copies は --model と一緒に|--copies 2 -o "$tmp/never.txt"
--timeout は --model と一緒に|--timeout 5 -o "$tmp/never.txt"
--diagrams の図は標準出力には書けません|-o - --diagrams 0
--layout は -o - では使えません|-o - --layout b5
.rvi の頁は ij のレイアウトです|--layout a4 -o "$tmp/never.rvi"
.rvi の頁は ij のレイアウトです|--layout b5 --format rvi --out-dir "$tmp"
.rvl の頁は a4 か b5 のレイアウトです（.rvi が ij）。|--layout ij -o "$tmp/never.rvl"
1 行 30 マス、26 行までです（指定: 1 行 32 マス、18 行）。--width を 30 以下にするか、--model で別の点字プリンタを選んでください。|--width 32 --model everest -o "$tmp/never.bin"
（指定: 1 行 32 マス、30 行）。--lines を 24 以下にするか、--model で別の点字プリンタを選んでください。|--lines 30 --model esa721-8x10 -o "$tmp/never.bin"
CASES
check "nothing written after a refused combination" test -z "$(ls "$tmp" | grep '^never')"
check "--layout ij with .rvi is what it writes anyway" test "$(status "$cli" kifu "$tmp/short.kif" --layout ij --width 20 -o "$tmp/ij.rvi")" = 0
# A record whose start is a diagram, to standard output: the text is written and the picture it
# could not write is named.
echo 'position sfen lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1 moves 3c3d' > "$tmp/gote.usi"
check "a diagram of the start to -o -: the text" bash -c "'$cli' kifu '$tmp/gote.usi' -o - 2>'$tmp/stderr' | grep -q '^⠐⠹⠼⠁'"
check "and says the picture was not written" grep -q "図の点図は標準出力には書けないので、本文だけを書きます（ズ1）" "$tmp/stderr"

# kifu reads as the other commands read: the reader's reason, and standard input once.
iconv -f UTF-8 -t UTF-16LE "$tmp/short.kif" > "$tmp/utf16.kif"
check "kifu of UTF-16 without a BOM exits 1" test "$(status "$cli" kifu "$tmp/utf16.kif" -o "$tmp/never.txt")" = 1
check "and gives the reader's reason, as moves does" \
  bash -c "grep -q 'BOM' '$tmp/stderr' && '$cli' moves '$tmp/utf16.kif' 2>&1 | cmp -s - '$tmp/stderr'"
for f in empty short; do
  check "kifu of a BAN file ($f.ban) exits 1" test "$(status "$cli" kifu "$tmp/$f.ban" -o "$tmp/never.txt")" = 1
  check "and says a BAN file is no record ($f.ban)" grep -q "BANファイルは棋譜ではありません: $tmp/$f.ban" "$tmp/stderr"
done
check "kifu - - is a usage error" test "$(status "$cli" kifu - - --out-dir "$tmp/kifus" < "$tmp/short.kif")" = 2
check "and says standard input is read once" grep -q "標準入力（-）は1回しか読めません" "$tmp/stderr"

# Small kana that a braille title leaves out are named as such.
while IFS='|' read -r title want; do
  check "--title $title is a usage error" test "$(status "$cli" kifu "$tmp/short.kif" --title "$title" -o "$tmp/never.txt")" = 2
  check "--title $title says why" grep -qF "$want" "$tmp/stderr"
done <<'CASES'
ふぁ|「ぁ」は点字にできません（点字の題名と名前には小さい ぁ ぃ ぅ ぇ ぉ ゎ は書けません
ｳｨ|「ｨ」は点字にできません（点字の題名と名前には小さい ぁ ぃ ぅ ぇ ぉ ゎ は書けません
あゃ|「ゃ」は点字にできません（小さい ゃ ゅ ょ は キャ シュ チョ のように い段のかなのあとにだけ書けます）
CASES

# A printer that cannot be reached is named (here: no print server at the socket given).
for cmd in "emboss $tmp/empty.ban --model everest" "kifu $tmp/short.kif --model everest"; do
  check "unreachable printer exits 1: $cmd" test "$(CUPS_SERVER=$tmp/no-cups.sock status "$cli" $cmd --printer nonexistent-queue)" = 1
  check "and names the printer: $cmd" grep -q 'プリンタ "nonexistent-queue"' "$tmp/stderr"
done

# Help and usage errors are Japanese: no word of CLI11's English in any --help or usage error.
english='Usage|Options|OPTIONS|Positionals|Subcommands?|SUBCOMMANDS?|REQUIRED|[Rr]equired?|Needs|Excludes|Exactly|Print|Display|TEXT|INT|Value|expected|argument|convert|missing|not in|range'
"$cli" --help > "$tmp/help"
commands=$(awk '/^コマンド:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' "$tmp/help")
check "the help lists the commands under コマンド" test "$(echo $commands)" = "tenzu ban emboss preview moves kifu"
for c in "" $commands; do
  # shellcheck disable=SC2086
  "$cli" $c --help > "$tmp/help"
  check "'vorn-cli $c --help' has no English" bash -c "! grep -qE '$english' '$tmp/help'"
  check "'vorn-cli $c --help' begins its usage in Japanese" grep -q '^使い方: ' "$tmp/help"
done
"$cli" kifu --help > "$tmp/help"
for want in '--width 16..48' '--lines 3..50' '--copies 1..100' '--format txt|brf|pef|rvl|rvi' '.brf' '.pef' '.rvl .rvi' '<名前>-1.rvl' '出力先（どれか1つ）:'; do
  check "kifu --help gives $want" grep -qF -- "$want" "$tmp/help"
done
while IFS='|' read -r want args; do
  eval "set -- $args"
  check "usage error exits 2: vorn-cli $args" test "$(status "$cli" "$@")" = 2
  check "usage error is Japanese: vorn-cli $args" bash -c "! grep -qE '$english' '$tmp/stderr' && grep -qF -- '$want' '$tmp/stderr'"
done <<CASES
コマンドを指定してください|
知らないコマンドです: foo|foo
知らないオプションです: --bogus|--bogus
-o、--out-dir、--serial、--printer のどれか1つを指定してください|kifu "$tmp/short.kif"
-o、--out-dir、--serial、--printer のうち1つだけを指定してください|kifu "$tmp/short.kif" -o "$tmp/x.txt" --out-dir "$tmp"
入力ファイルを指定してください|ban -o -
--layout を指定してください|tenzu "$tmp/empty.ban" -o -
--copies は1回だけ指定できます|emboss "$tmp/empty.ban" --model everest --copies 2 --copies 3 -o -
--copies: 1 から 100 までの整数で指定してください|emboss "$tmp/empty.ban" --model everest --copies abc -o -
--model に値を指定してください|emboss "$tmp/empty.ban" -o - --model
--model: everest、basic-d、esa721-10x11、esa721-8x10 のどれかで指定してください|emboss "$tmp/empty.ban" --model bad -o -
--baud は --serial と一緒に指定してください|emboss "$tmp/empty.ban" --model everest --baud 300 -o -
知らないオプションです: --bogus（ban のオプションは vorn-cli ban --help で見られます）|ban "$tmp/empty.ban" -o - --bogus
--layout: ij、a4、b5 のどれかで指定してください（a3 は使えません）|tenzu "$tmp/empty.ban" --layout a3 -o -
CASES

# A device that never takes data: a pty whose other end is read by nobody.
socat -u PTY,link="$tmp/tty",raw,echo=0 'SYSTEM:sleep 40' </dev/null >/dev/null 2>&1 &
socat_pid=$!
for _ in $(seq 50); do [ -e "$tmp/tty" ] && break; sleep 0.1; done
start=$(date +%s)
"$cli" emboss "$data"/kif-samples/tsumemi-*.kif --model esa721-10x11 --copies 100 --serial "$tmp/tty" --timeout 3 \
  >/dev/null 2>"$tmp/stalled"; rc=$?
elapsed=$(( $(date +%s) - start ))
check "--timeout 3 on a device that takes nothing exits 1" test "$rc" = 1
check "--timeout 3 stops within a few seconds" test "$elapsed" -le 8
check "--timeout says why" grep -q "点字プリンタが 3 秒間データを受け取らなかったので、送信を中止しました: $tmp/tty" "$tmp/stalled"
"$cli" emboss "$data"/kif-samples/tsumemi-*.kif --model esa721-10x11 --copies 100 --serial "$tmp/tty" --timeout 12 \
  >/dev/null 2>"$tmp/stalled"
check "after ten seconds without progress it says it is waiting" \
  grep -q "点字プリンタがデータを受け取っていません（フロー制御で一時停止中か、オフラインです）。待っています: $tmp/tty" "$tmp/stalled"
check "--timeout must be positive" test "$(status "$cli" emboss "$tmp/empty.ban" --model everest --serial /dev/null --timeout 0)" = 2
pkill -P "$socat_pid" 2>/dev/null; kill "$socat_pid" 2>/dev/null

finish
