#!/usr/bin/env bash
# The web page's tests: builds the page (scripts/build-web, which brings the npm packages of
# web/package-lock.json: the tests' puppeteer-core and axe-core, never a browser of their own,
# and the page's fflate) and runs them in Debian's chromium. vorn-cli (build/bin, or VORN_CLI) is the reference for every byte compared.
#   usage: tests/webpage/run.sh [--orca]     (--orca: also the screen-reader test, tests/webpage/orca_page_test.py)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
need=()
command -v chromium >/dev/null || need+=(chromium)
dpkg-query -W -f='${Status}' fonts-ipafont-gothic 2>/dev/null | grep -q 'install ok installed' || need+=(fonts-ipafont-gothic)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${need[@]}" >/dev/null
fi
./scripts/build-web
export VORN_CLI=${VORN_CLI:-$root/build/bin/vorn-cli}
[ -x "$VORN_CLI" ] || { echo "webpage tests: $VORN_CLI is missing (build vorn-cli first)" >&2; exit 1; }
node --test --test-concurrency=1 tests/webpage/page.test.mjs
if [ "${1:-}" = --orca ]; then
  python3 tests/webpage/orca_page_test.py
fi
