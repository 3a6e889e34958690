#!/usr/bin/env bash
# Times vorn-cli as batch scripts use it: a 999-file series through one process, and 999
# single-file runs against 999 runs of /bin/true. Usage: bench/cli_runs.sh [build/bin/vorn-cli]
set -euo pipefail
cli=$(realpath "${1:-build/bin/vorn-cli}")
sample=$(realpath "$(dirname "$0")/../tests/data/kif-samples/kfjs-taichitsume.kif")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/kif" "$work/out"
for i in $(seq -f '%03g' 1 999); do cp "$sample" "$work/kif/mondai$i.kif"; done

seconds() { local s e; s=$(date +%s.%N); "$@"; e=$(date +%s.%N); echo "$e - $s" | bc; }
for layout in ij a4 b5; do
  echo "series of 999, tenzu --layout $layout: $(seconds "$cli" tenzu "$work"/kif/*.kif --layout "$layout" --out-dir "$work/out") s"
done
echo "series of 999, emboss esa721-10x11: $(seconds "$cli" emboss "$work"/kif/*.kif --model esa721-10x11 -o "$work/out/all.bin") s"

single() { for f in "$work"/kif/*.kif; do "$cli" "$@" "$f" -o "$work/out/one"; done; }
truth() { for f in "$work"/kif/*.kif; do /bin/true "$f"; done; }
t_true=$(seconds truth)
echo "999 x /bin/true: $t_true s"
for cmd in "ban" "tenzu --layout ij" "tenzu --layout a4"; do
  # shellcheck disable=SC2086
  t=$(seconds single $cmd)
  echo "999 x vorn-cli $cmd: $t s, ratio $(echo "scale=2; $t / $t_true" | bc)"
done
