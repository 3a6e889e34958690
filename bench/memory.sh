#!/usr/bin/env bash
# Peak memory and time of vorn-cli on the largest inputs it takes: a 999-file series embossed
# with 100 copies into one file, and KIF files of nothing but line ends (16, 32 and 64 MiB).
# Usage: bench/memory.sh [build/bin/vorn-cli]
set -euo pipefail
cli=$(realpath "${1:-build/bin/vorn-cli}")
sample=$(realpath "$(dirname "$0")/../tests/data/kif-samples/kfjs-taichitsume.kif")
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
for mib in 16 32 64; do
  head -c $((mib * 1048576 - 1)) /dev/zero | tr '\0' '\n' > "$work/lines$mib.kif"
  printf '\n' >> "$work/lines$mib.kif"
  measure_cmd "ban of a $mib MiB KIF of line ends" "$cli" ban "$work/lines$mib.kif" -o "$work/x.ban" || true
done
