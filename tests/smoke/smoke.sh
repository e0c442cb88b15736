#!/usr/bin/env bash
# Starts the built Quillet in a real X server (Xvfb, on a display of its own, with openbox
# as window manager) from a temporary folder that holds a copy of the executable and its
# help pages, so that default.dat is created beside that copy and Quillet.ini in a
# separate current folder. Types a master key into the start-up dialog, waits for the main
# window, saves screenshots of both, checks that a second start asks first, ends the
# application as the session end does (SIGTERM), and checks the files it left.
#
# Usage: smoke.sh <Quillet executable> <folder for the screenshots>
set -euo pipefail

exe="$1"
out="$2"
key="Smoke_Key-42"
title_regex='^Quillet 1\.0\.2$'

for tool in Xvfb openbox xdotool xprop xclip import identify python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

work="$(mktemp -d /tmp/quillet-smoke-XXXXXX)"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$out/failure-screen.png" 2>/dev/null &&
      echo "screen at the failure: $out/failure-screen.png" >&2
  fi
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
  done
  exit 1
}

# Waits up to $2 seconds for "$@:3" to succeed.
wait_for() {
  local what="$1" seconds="$2"
  shift 2
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "timed out waiting for $what"
    sleep 0.2
  done
}

# Visible windows of a process whose name matches a regular expression.
windows_of() {
  xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null || true
}

mkdir -p "$out" "$work/app" "$work/cwd" "$work/runtime"
chmod 700 "$work/runtime"
rm -f "$out"/*.png
cp "$exe" "$work/app/Quillet"
if [ -d "$(dirname "$exe")/help" ]; then
  cp -r "$(dirname "$exe")/help" "$work/app/help"
fi

# An X server on a free display: it writes the display number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for "the X server" 15 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "the window manager" 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER

activate() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  sleep 0.3
}

# Starts Quillet from its current folder (output to the log named $1) and waits for the
# start-up dialog: sets app and start_dlg.
start_quillet() {
  (cd "$work/cwd" && exec "$work/app/Quillet") >"$work/$1" 2>&1 &
  app=$!
  pids+=($app)
  wait_for "the start-up dialog ($1)" 30 sh -c "xdotool search --all --onlyvisible --pid $app --name '$title_regex'"
  sleep 0.5
  start_dlg="$(windows_of $app "$title_regex")"
}

# Types the key $1 into the start-up dialog and waits for the main window: sets main.
unlock() {
  xdotool type --delay 40 "$1"
  xdotool key Return
  wait_for "the main window" 20 sh -c "xdotool search --all --onlyvisible --pid $app --name '$title_regex' | grep -vxq '$start_dlg'"
  main="$(windows_of $app "$title_regex" | grep -vx "$start_dlg" | head -n1)"
  sleep 1 # let it paint
}

# The start-up dialog comes alone: the main window is not shown before a key is given.
start_quillet quillet.log
[ "$(echo "$start_dlg" | wc -l)" -eq 1 ] || fail "more than one window before the key was given: $start_dlg"
[ -f "$work/cwd/Quillet.ini" ] || fail "Quillet.ini was not written at start-up"

activate "$start_dlg"
import -window "$start_dlg" "$out/start-dialog.png"
unlock "$key"
[ -z "$(windows_of $app "$title_regex" | grep -x "$start_dlg")" ] || fail "the start-up dialog is still shown"

import -window "$main" "$out/main-window.png"
import -window root "$out/screen.png"
colours="$(identify -format '%k' "$out/main-window.png")"
[ "$colours" -gt 8 ] || fail "the main window's screenshot looks blank ($colours colours)"
read -r width height < <(xdotool getwindowgeometry "$main" | awk '/Geometry/ { split($2, a, "x"); print a[1], a[2] }')
[ "$width" -gt 300 ] && [ "$height" -gt 200 ] || fail "the main window is only ${width}x${height}"

# A second start while the first runs asks first; Cancel leaves only the first running.
(cd "$work/cwd" && exec "$work/app/Quillet") >"$work/second.log" 2>&1 &
second=$!
pids+=($second)
wait_for "the running-instance question" 20 sh -c "xdotool search --all --onlyvisible --pid $second --name '^Quillet\$'"
question="$(windows_of $second '^Quillet$' | head -n1)"
activate "$question"
xdotool key Escape
wait_for "the second instance to end" 15 sh -c "! kill -0 $second"
[ -z "$(windows_of $second "$title_regex")" ] || fail "the second instance went on after Cancel"
kill -0 $app 2>/dev/null || fail "the first instance ended with the second"

# The end of the session: the main window saves and the application ends.
kill -TERM $app
wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"

store="$work/app/default.dat"
[ -f "$store" ] || fail "default.dat was not created beside the executable"
size="$(stat -c %s "$store")"
[ "$size" -eq 24 ] || fail "default.dat is $size bytes, not the 24 of an empty store"
[ ! -e "$work/cwd/default.dat" ] || fail "default.dat was created in the current folder"
[ ! -e "$work/app/Quillet.ini" ] || fail "Quillet.ini was created beside the executable"

ini="$work/cwd/Quillet.ini"
expected='[MainDialog]
TopMost=1
TaskBar=0
InitShow=0
[MainDialogDeactive]
HalfTone=0
Alfa=0
Shrink=0
[MassterKey]
Asked=1
[Hide]
DataType=1'
[ "$(cat "$ini")" = "$expected" ] || fail "Quillet.ini holds:
$(cat "$ini")"
if grep -rqs -- "$key" "$work/cwd" "$work/app/default.dat" "$work"/*.log; then
  fail "the master key was written to a file"
fi

# Second run on a store with one item whose first field is protected: "Ab1" in the
# alphabet of upper-case letters, lower-case letters and digits, enciphered under the key
# "TWFu". Select the item, press its copy button, and read the X clipboard.
python3 - "$store" <<'PY'
import struct, sys
def s(text):
    data = text.encode("utf-16-le")
    return b"\xff\xfe\xff" + bytes([len(text)]) + data
def i32(v):
    return struct.pack("<i", v)
def field(label, protected, value, typ):
    return s(label) + i32(protected) + s(value) + s(typ)
item = s("Mail") + s("") + i32(0) + s("") + field("パスワード", 1, "d1d6d6", "(ULN)")
item += b"".join(field("", 0, "", "()") for _ in range(4))
data = i32(100) + i32(-1) + struct.pack("<q", 1700000000)
data += i32(1) + i32(5) + item + i32(6) + i32(2)
open(sys.argv[1], "wb").write(data)
PY
before="$(sha256sum <"$store")"

start_quillet third.log
activate "$start_dlg"
unlock "TWFu"
activate "$main"
# Click the item, the first node of the tree; then the copy button of the first field,
# which is six tab stops on from the tree (lock, name, address, open, value).
xdotool mousemove --window "$main" 70 50 click 1
sleep 0.5
xdotool key Tab Tab Tab Tab Tab Tab
sleep 0.3
import -window "$main" "$out/item-selected.png"
xdotool key space
sleep 0.5
copied="$(xclip -o -selection clipboard 2>/dev/null || true)"
[ "$copied" = "Ab1" ] || fail "the clipboard holds '$copied', not the deciphered value"
xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx 'x-kde-passwordManagerHint' ||
  fail "the copied value is not marked as a secret for clipboard managers"

kill -TERM $app
wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"
[ "$(sha256sum <"$store")" = "$before" ] || fail "an unchanged store was not written back byte for byte"

echo "PASS: main window ${width}x${height}, screenshot $out/main-window.png; protected value copied"
