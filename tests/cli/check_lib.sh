# Shared by the shell tests: a temporary folder removed at exit, and named checks that are
# counted; `finish` reports and sets the exit status.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; fails=$((fails + 1)); fi
}
finish() { [ $fails -eq 0 ] || { echo "$fails check(s) failed"; exit 1; }; }
