#!/usr/bin/env bash
# Renders the PNG icons from the SVG (librsvg2-bin). The PNGs are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 32 48 64 128 256; do rsvg-convert -w $s -h $s io.github.vorn.Vorn.svg -o io.github.vorn.Vorn-$s.png; done
# The Windows icon: the same PNGs packed into one .ico (PNG entries, as Windows Vista and later read them).
python3 - <<'PY'
import struct
sizes = [16, 32, 48, 256]
images = [open(f"io.github.vorn.Vorn-{s}.png", "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("vorn.ico", "wb").write(out + b"".join(images))
PY
