#!/usr/bin/env bash
# The web page's tests: builds the page (scripts/build-web), brings the test's npm packages
# (web/package-lock.json: puppeteer-core, axe-core; never a browser of their own) and runs them in
# Debian's chromium. vorn-cli (build/bin, or VORN_CLI) is the reference for every byte compared.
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
# The npm packages, exactly as locked; again only when the lock changed.
if ! cmp -s web/package-lock.json web/node_modules/.vorn-installed-lock 2>/dev/null; then
  (cd web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null && cp package-lock.json node_modules/.vorn-installed-lock)
fi
export VORN_CLI=${VORN_CLI:-$root/build/bin/vorn-cli}
[ -x "$VORN_CLI" ] || { echo "webpage tests: $VORN_CLI is missing (build vorn-cli first)" >&2; exit 1; }
node --test --test-concurrency=1 tests/webpage/page.test.mjs
if [ "${1:-}" = --orca ]; then
  python3 tests/webpage/orca_page_test.py
fi
