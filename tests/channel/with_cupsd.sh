#!/usr/bin/env bash
# Runs a command against a private CUPS daemon: its own config, state and socket under a
# temporary folder, and a raw queue "vorn-test" whose device is a loopback listener that keeps
# every job it receives as a file. The system's CUPS (socket and port 631) is never touched.
#
#   with_cupsd.sh COMMAND ARGS...
# The command sees CUPS_SERVER (the private socket), VORN_TEST_PRINTER (the queue name) and
# VORN_TEST_JOBS (the folder of received jobs; `wait_jobs N` in tests/channel/cups_lib.sh).
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "with_cupsd: needs root to start cupsd; skipped"; exit 77; }
command -v cupsd >/dev/null && command -v socat >/dev/null || { echo "with_cupsd: cupsd or socat missing"; exit 1; }

dir=$(mktemp -d /tmp/vorn-cupsd.XXXXXX)
chmod 755 "$dir"
mkdir -p "$dir"/{state,cache,spool,tmp,log,jobs}
chmod 1777 "$dir/tmp" "$dir/jobs"
port=$(( 20000 + RANDOM % 20000 ))

cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
SystemGroup root
CONF
cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
LogLevel warn
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# The "embosser": every connection is one job file.
socat -u "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
  SYSTEM:"cat > $dir/jobs/job.\$(date +%s%N).\$\$" &
pids+=($!)
cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
pids+=($!)

export CUPS_SERVER="$dir/cups.sock"
for _ in $(seq 100); do [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
lpadmin -p vorn-test -v "socket://127.0.0.1:$port" -E 2>&1 | grep -v 'deprecated' || true
lpstat -p vorn-test >/dev/null

export VORN_TEST_PRINTER=vorn-test VORN_TEST_JOBS="$dir/jobs"
set +e
"$@"
status=$?
set -e
[ $status -eq 0 ] || { echo "--- cupsd error log"; cat "$dir/log/error_log" 2>/dev/null | tail -20; }
exit $status
