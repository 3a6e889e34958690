#!/usr/bin/env bash
# Runs a command on a private X11 desktop of 1366×768 with a window manager (Xvfb and openbox):
# a window shown there is framed by the window manager after it is shown, as on a real desktop.
#   usage: with_desktop.sh COMMAND [ARGS...]
# Exit 77 (skipped) when Xvfb, openbox or xprop is missing.
set -uo pipefail
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "with_desktop: skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# wait_for WHAT PID LOG TEST...: until the command TEST succeeds; fails when the process PID has
# ended or after a minute (a busy machine takes long; only a failure waits that long).
wait_for() {
  local what=$1 pid=$2 log=$3 until=$((SECONDS + 60)); shift 3
  until "$@"; do
    kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $until ] || { echo "with_desktop: $what did not start"; cat "$log" "$work/xvfb.log"; exit 1; }
    sleep 0.1
  done
}
# A display of our own: Xvfb picks a free number and writes it once it listens.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for Xvfb $! "$work/xvfb.log" grep -qs '^[0-9][0-9]*$' "$work/display"
export DISPLAY=:$(head -n1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager manages new windows once it has set the work area (the last of its start).
ready() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= '; }
wait_for openbox $! "$work/openbox.log" ready
export QT_QPA_PLATFORM=xcb
"$@"
