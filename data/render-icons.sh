#!/usr/bin/env bash
# Renders the PNG icons from the SVG (librsvg2-bin). The PNGs are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 32 48 64 128 256; do rsvg-convert -w $s -h $s io.github.vorn.Vorn.svg -o io.github.vorn.Vorn-$s.png; done
