#!/usr/bin/env bash
# The desktop program's terminal options, run as a user would: --version and --help answer
# without a display (a window could not open there), and an unknown option opens no window.
set -u
vorn=$1
version=$2
. "$(dirname "$0")/../cli/check_lib.sh"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
check "--version without a display" bash -c "$(printf '%q ' "${nodisplay[@]}") '$vorn' --version > '$tmp/out' && grep -qx 'vorn $version' '$tmp/out'"
check "--help without a display" bash -c "$(printf '%q ' "${nodisplay[@]}") '$vorn' --help > '$tmp/out' && head -1 '$tmp/out' | grep -q '^使い方: vorn '"
"${nodisplay[@]}" timeout 20 "$vorn" > "$tmp/out" 2> "$tmp/err"
check "without a display: exits 1, not Qt's abort" test $? = 1
check "without a display: says so in Japanese, and the ways on" \
  bash -c "grep -q '^vorn: 画面（ディスプレイ）がないので、ウィンドウを開けません' '$tmp/err' && grep -qF 'vorn-cli' '$tmp/err' && ! grep -qi 'reinstall' '$tmp/err'"
QT_QPA_PLATFORM=offscreen timeout 20 "$vorn" --versoin > "$tmp/out" 2> "$tmp/err"
check "an unknown option exits 2 before a window" test $? = 2
check "and says which" grep -q '^vorn: 不明なオプションです: --versoin$' "$tmp/err"
# An argument that is not UTF-8 is taken as the system gives it, and said as it was typed.
QT_QPA_PLATFORM=offscreen timeout 20 "$vorn" $'--\xffx' > "$tmp/out" 2> "$tmp/err"
check "an option that is not UTF-8 is said byte for byte" env LC_ALL=C grep -qxF $'vorn: 不明なオプションです: --\xffx' "$tmp/err"
finish
