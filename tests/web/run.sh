#!/usr/bin/env bash
# The WebAssembly core under node against vorn-cli: run.sh VORN-CLI MODULE-DIR; its memory on
# large inputs: run.sh --memory VORN-CLI MODULE-DIR
set -u
memory=0
[ "${1:-}" = --memory ] && { memory=1; shift; }
cli=$1 module=$2
if [ ! -f "$module/vorn-core.js" ] || [ ! -f "$module/vorn-core.wasm" ]; then
  echo "web: no module in $module (scripts/build-web makes it)"
  [ "${VORN_REQUIRE_WEB:-0}" = 1 ] && exit 1
  exit 77
fi
command -v node >/dev/null || { echo "web: node is missing"; [ "${VORN_REQUIRE_WEB:-0}" = 1 ] && exit 1; exit 77; }
[ $memory = 1 ] && exec node --expose-gc "$(dirname "$0")/memory_test.mjs" "$module"
exec node "$(dirname "$0")/core_test.mjs" "$cli" "$module"
