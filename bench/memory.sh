#!/usr/bin/env bash
# Peak memory and time of vorn-cli on the largest inputs it takes: a 999-file series embossed
# with 100 copies into one file, KIF files of nothing but line ends (16, 32 and 64 MiB), and
# long games in every record format (a KI2 of 5 million moves, a JKF of a million …).
# Usage: bench/memory.sh [build/bin/vorn-cli]
set -euo pipefail
cli=$(realpath "${1:-build/bin/vorn-cli}")
sample=$(realpath "$(dirname "$0")/../tests/data/kif-samples/kfjs-taichitsume.kif")
. "$(dirname "$0")/../tests/cli/big_records.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/kif"
for i in $(seq -f '%03g' 1 999); do cp "$sample" "$work/kif/mondai$i.kif"; done

measure_cmd() {  # LABEL COMMAND...: peak resident set and wall time
  local label=$1 out; shift
  out=$(/usr/bin/time -f '%M %e' "$@" 2>&1 >/dev/null | tail -1)
  echo "$label: peak $(( ${out% *} / 1024 )) MiB, ${out#* } s"
}

measure_cmd "emboss 999 inputs x 100 copies to a file" \
  "$cli" emboss "$work"/kif/*.kif --model esa721-10x11 --copies 100 -o "$work/all.bin"
echo "  stream size: $(( $(stat -c %s "$work/all.bin") / 1048576 )) MiB"
rm -f "$work/all.bin"
# The same series as braille records, a diagram each, into a folder.
mkdir "$work/kifu"
measure_cmd "kifu of 999 inputs, a diagram each, to a folder" \
  "$cli" kifu "$work"/kif/*.kif --diagrams last --out-dir "$work/kifu"
rm -rf "$work/kifu"
for mib in 16 32 64; do
  head -c $((mib * 1048576 - 1)) /dev/zero | tr '\0' '\n' > "$work/lines$mib.kif"
  printf '\n' >> "$work/lines$mib.kif"
  measure_cmd "ban of a $mib MiB KIF of line ends" "$cli" ban "$work/lines$mib.kif" -o "$work/x.ban" || true
done
for entry in "kif 1000000" "ki2 5000000" "csa 5000000" "jkf 1000000" "usi 5000000"; do
  set -- $entry
  big_record "$1" "$2" "$work/game.$1"
  measure_cmd "ban --move last of a $1 of $2 moves ($(( $(stat -c %s "$work/game.$1") / 1048576 )) MiB)" \
    "$cli" ban "$work/game.$1" --move last -o "$work/x.ban" || true
  rm -f "$work/game.$1"
done
