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
# A display of our own: Xvfb picks a free number and writes it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "with_desktop: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager manages new windows once it has set the work area (the last of its start).
ready() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= '; }
for _ in $(seq 100); do ready && break; sleep 0.1; done
ready || { echo "with_desktop: openbox did not start"; cat "$work/openbox.log"; exit 1; }
export QT_QPA_PLATFORM=xcb
"$@"
