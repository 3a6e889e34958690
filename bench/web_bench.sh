#!/usr/bin/env bash
# The WebAssembly core's figures against vorn-cli: bench/web_bench.sh [build/bin/vorn-cli] [build-web]
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/web_bench.mjs "${1:-build/bin/vorn-cli}" "${2:-build-web}"
