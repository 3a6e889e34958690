#!/usr/bin/env bash
# vorn-cli's manual page against its --help: every long option that the help of the program or
# of any command lists is explained under OPTIONS, every option OPTIONS explains exists, and
# every command is named in SYNOPSIS and DESCRIPTION. The commands are read from the help, so a
# new one is checked without changing this test.
set -u
cli=$1
page=$2
. "$(dirname "$0")/check_lib.sh"

# The long options a help text defines (the first words of its option lines, not the ones its
# descriptions mention).
help_options() { grep -oE '^ +(-[A-Za-z],)?--[a-z0-9][a-z0-9-]*' | sed -E 's/^ +(-[A-Za-z],)?//'; }
# A section of the page's source, and the long options in the tags of its .TP paragraphs.
section() { awk -v name="$1" '/^\.SH / { on = ($2 == name) ; next } on' "$page"; }
tagged_options() { section OPTIONS | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' \
                   | grep -oE '\\-\\-[a-z0-9][a-z0-9\\-]*' | sed 's/\\-/-/g'; }

"$cli" --help > "$tmp/help"
commands=$(awk '/^コマンド:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' "$tmp/help")
check "the help lists commands" test -n "$commands"
help_options < "$tmp/help" > "$tmp/options"
for c in $commands; do
  "$cli" "$c" --help | help_options >> "$tmp/options"
  check "$c is in SYNOPSIS" bash -c "section() { $(declare -f section | tail -n +2); }; page='$page'; section SYNOPSIS | grep -qE '^\\.B vorn-cli $c\$'"
  check "$c is in DESCRIPTION" bash -c "section() { $(declare -f section | tail -n +2); }; page='$page'; section DESCRIPTION | grep -qE '(^\\.B $c\$|^\\.RB \\( $c \\))'"
done
sort -u "$tmp/options" -o "$tmp/options"
tagged_options | sort -u > "$tmp/explained"
check "the help lists options" test -s "$tmp/options"
for o in $(cat "$tmp/options"); do
  check "$o is explained under OPTIONS" grep -qx -- "$o" "$tmp/explained"
done
for o in $(cat "$tmp/explained"); do
  check "$o under OPTIONS is an option of the help" grep -qx -- "$o" "$tmp/options"
done
# Every option of the help says what it does: text after the option's name on its line, or on
# the indented line below (CLI11 leaves a bare name otherwise).
undescribed() { awk '
  function flush() { if (pending != "") print pending; pending = "" }
  /^ +(-[A-Za-z],)?--[a-z]/ { flush(); line = $0; sub(/ +$/, "", line); if (line !~ /[^ ]  +[^ ]/) pending = line; next }
  /^                    +[^ ]/ { pending = ""; next }
  { flush() }
  END { flush() }'; }
check "the check finds an option without a description" \
  test -n "$(printf '  --baud INT Needs: --serial  \n  --flow TEXT\n                              flow\n' | undescribed)"
for c in "" $commands; do
  # shellcheck disable=SC2086
  check "every option of '${c:-vorn-cli}' has a description" test -z "$("$cli" $c --help | undescribed)"
done
check "SEE ALSO names vorn(1)" bash -c "section() { $(declare -f section | tail -n +2); }; page='$page'; section 'SEE' | grep -q '^\\.BR vorn (1)'"
finish
