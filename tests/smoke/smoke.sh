#!/usr/bin/env bash
# Starts the built Quillet in a real X server (Xvfb, on a display of its own, with openbox
# as window manager and trayer as notification area) from a temporary folder that holds a
# copy of the executable and its help pages, so that default.dat is created beside that
# copy and Quillet.ini in a separate current folder. Types a master key into the start-up
# dialog, waits for the main window, saves screenshots of both, checks that a second start
# asks first, ends the application as the session end does (SIGTERM), and checks the files
# it left. Later runs copy a protected value, show the tree's lines, hot tracking and info
# tips, and click the notification-area icon with real input while the main window or a
# dialog is open, up to "終了" in its menu. A store sealed by quillet-cli opens only with
# its key, and is saved sealed. The last run builds a tree from an empty store
# with the context menu and a real drag, and checks the saved store with quillet-cli.
#
# Usage: smoke.sh <Quillet executable> <folder for the screenshots> [<cmake> <build folder>]
# With cmake and the build folder, a last run starts the build installed into a temporary
# prefix (see smoke_installed at the end).
set -euo pipefail

exe="$1"
out="$2"
cmake_cmd="${3:-}"
build_dir="${4:-}"
key="Smoke_Key-42"
title_regex='^Quillet 1\.0\.2$'

. "$(dirname "$0")/../support/xsession.sh"
require_tools Xvfb openbox trayer xdotool xprop xwininfo xmessage xclip import identify python3 dbus-daemon dbus-send
make_work quillet-smoke

# Runs a Python script from standard input that writes a store with the byte builders of
# support/storebytes.py (leaving no compiled copy in the source tree).
support_dir="$(cd "$(dirname "$0")/../support" && pwd)"
store_python() {
  PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$support_dir" python3 - "$@"
}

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

start_x_session

# The notification area: an XEmbed tray host that owns _NET_SYSTEM_TRAY_S0 and docks icons.
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for "the notification area" 15 sh -c 'xdotool search --onlyvisible --class trayer'
sleep 0.5 # the panel takes the selection as it starts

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

# The notification-area icon of a process: its one small window, docked in the tray.
tray_icon_of() {
  local w geometry
  for w in $(xdotool search --all --onlyvisible --pid "$1" 2>/dev/null); do
    geometry="$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ { print $2 }')"
    case "$geometry" in
    [1-9]x[1-9] | [1-9]x[1-6][0-9] | [1-6][0-9]x[1-9] | [1-6][0-9]x[1-6][0-9]) echo "$w" ;;
    esac
  done
}

# Fails unless the window asks the window manager (its Motif hints) for exactly the frame
# of a fixed dialog: moving, the close box only with a system menu ($2 = 1), never
# minimizing, maximizing or resizing.
check_frame() {
  local win="$1" sysmenu="$2" what="$3" expected hints actions sizes
  if [ "$sysmenu" = 1 ]; then
    expected='0x3, 0x24, 0x1a, 0x0, 0x0' # move, close; border, title, system menu
  else
    expected='0x3, 0x4, 0xa, 0x0, 0x0' # move; border, title
  fi
  hints="$(xprop -id "$win" _MOTIF_WM_HINTS | sed -n 's/.* = //p')"
  [ "$hints" = "$expected" ] || fail "$what asks for the frame '$hints', not '$expected'"
  actions="$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)"
  if echo "$actions" | grep -q -e '_NET_WM_ACTION_MAXIMIZE' -e '_NET_WM_ACTION_RESIZE'; then
    fail "$what can be maximized or resized: $actions"
  fi
  # Fixed in size for the window managers that go by the size hints alone (a maximize box
  # that does nothing otherwise): the least and the greatest size are the same.
  sizes="$(xprop -id "$win" WM_NORMAL_HINTS | sed -n 's/.*program specified \(minimum\|maximum\) size: //p' | sort -u)"
  [ -n "$sizes" ] && [ "$(echo "$sizes" | wc -l)" -eq 1 ] ||
    fail "$what is not of a fixed size: $(xprop -id "$win" WM_NORMAL_HINTS)"
}

# The point (relative to the main window) of the tree's row $1, counted from 0 among the
# rows shown: the tree lies at 7,7 dialog units, below the menu bar.
tree_node_point() {
  echo "$tree_x" "$((tree_y0 + $1 * tree_row))"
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
check_frame "$start_dlg" 1 "the start-up dialog"
# Qt's own texts (standard buttons, the file chooser) come from its Japanese catalogue.
grep -q '/qtbase_ja\.qm$' "/proc/$app/maps" || fail "Qt's Japanese translation was not loaded"
# Caps Lock on while the key box has the focus: a note of its own window under the box says
# so, read from the X server's lock state; it goes when Caps Lock is off again.
app_windows="$(xdotool search --all --onlyvisible --pid $app 2>/dev/null | wc -l)"
xdotool key Caps_Lock
wait_for "the Caps Lock note" 10 sh -c "[ \$(xdotool search --all --onlyvisible --pid $app 2>/dev/null | wc -l) -gt $app_windows ]"
import -window root "$out/capslock-note.png"
xdotool key Caps_Lock
wait_for "the Caps Lock note to go" 10 sh -c "[ \$(xdotool search --all --onlyvisible --pid $app 2>/dev/null | wc -l) -le $app_windows ]"
unlock "$key"
check_frame "$main" 1 "the main window"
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
DataType=1
[Guards]
ClipboardSeconds=20
IdleMinutes=10
LockOnSessionLock=1'
[ "$(cat "$ini")" = "$expected" ] || fail "Quillet.ini holds:
$(cat "$ini")"
if grep -rqs -- "$key" "$work/cwd" "$work/app/default.dat" "$work"/*.log; then
  fail "the master key was written to a file"
fi

# Second run on a store with one item whose first field is protected: "Ab1" in the
# alphabet of upper-case letters, lower-case letters and digits, enciphered under the key
# "TWFu". Select the item, press its copy button, and read the X clipboard.
store_python "$store" <<'PY'
import sys
from storebytes import field, item, store
fields = [field("パスワード", 1, "d1d6d6", "(ULN)")]
open(sys.argv[1], "wb").write(store(item("Mail", fields=fields)))
PY
before="$(sha256sum <"$store")"

# The guards with short times: the clipboard is cleared 3 s after the copy, the window locks
# on a session-lock signal and after one idle minute. The private bus stands for both the
# system and the session bus (logind's session "7", whose object is .../session/_37).
sed -i 's/^ClipboardSeconds=.*/ClipboardSeconds=3/; s/^IdleMinutes=.*/IdleMinutes=1/' "$work/cwd/Quillet.ini"
{ read -r bus_address && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
[ -n "$bus_address" ] || fail "no private D-Bus daemon"
pids+=("$bus_pid")
export DBUS_SYSTEM_BUS_ADDRESS="$bus_address" DBUS_SESSION_BUS_ADDRESS="$bus_address"
export XDG_SESSION_ID=7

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
sleep 3.5
copied="$(xclip -o -selection clipboard 2>/dev/null || true)"
[ -z "$copied" ] || fail "the clipboard still holds '$copied' after its 3 s"

# A session lock while a question is open: the question closes as No and the window hides.
# The item's deletion is asked with Delete on its tree node.
xdotool mousemove --window "$main" 70 50 click 1
sleep 0.3
xdotool key Delete
wait_for "the deletion's question" 10 sh -c "xdotool search --all --onlyvisible --pid $app --name '^Quillet\$'"
dbus-send --bus="$bus_address" --type=signal /org/freedesktop/login1/session/_37 \
  org.freedesktop.login1.Session.Lock
wait_for "the session lock to hide the window" 10 sh -c "[ -z \"\$(xdotool search --all --onlyvisible --pid $app --name '$title_regex')\" ]"
[ -z "$(windows_of $app '^Quillet$')" ] || fail "the deletion's question is still open after the lock"
# The notification-area icon brings it back through the key prompt.
icon="$(tray_icon_of $app)"
[ -n "$icon" ] || fail "no notification-area icon docked in the tray"
xdotool mousemove --window "$icon" 4 4 click 1
wait_for "the key prompt after the session lock" 15 sh -c "xdotool search --all --onlyvisible --pid $app --name '^マスターキーの入力\$'"
prompt="$(windows_of $app '^マスターキーの入力$' | head -n1)"
activate "$prompt"
xdotool type --delay 40 "TWFu"
xdotool key Return
wait_for "the main window again" 15 sh -c "xdotool search --all --onlyvisible --pid $app --name '$title_regex'"
# No input for a minute: the idle lock hides it again.
wait_for "the idle lock" 75 sh -c "[ -z \"\$(xdotool search --all --onlyvisible --pid $app --name '$title_regex')\" ]"

kill -TERM $app
wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"
[ "$(sha256sum <"$store")" = "$before" ] || fail "an unchanged store was not written back byte for byte"
unset DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS XDG_SESSION_ID
kill "$bus_pid" 2>/dev/null || true
sed -i 's/^ClipboardSeconds=.*/ClipboardSeconds=20/; s/^IdleMinutes=.*/IdleMinutes=10/' "$work/cwd/Quillet.ini"

# ---- Enter, Escape and the tree's keyboard scrolling ------------------------------------
# A group of 40 items, each with an address: more rows than the tree shows. A fake xdg-open
# first on Quillet's PATH records every address the desktop is asked to open. Enter and
# Escape on every tab stop, in view and in edit mode, open nothing, show no dialog and
# leave the window up; End scrolls the last row into view; a double click still opens.
store_python "$store" <<'PY'
import sys
from storebytes import group, item, store
items = b"".join(item("Site%02d" % n, "https://example.com/%02d" % n) for n in range(40))
open(sys.argv[1], "wb").write(store(group("Web", items)))
PY
mkdir -p "$work/fakebin"
opened="$work/opened.txt"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$opened" >"$work/fakebin/xdg-open"
chmod +x "$work/fakebin/xdg-open"
saved_path="$PATH"
export PATH="$work/fakebin:$PATH"
start_quillet keys.log
export PATH="$saved_path"
activate "$start_dlg"
unlock "TWFu"
activate "$main"
tree_x=70 tree_y0=50 tree_row=20
read -r web_x web_y < <(tree_node_point 0)
read -r site_x site_y < <(tree_node_point 1)
xdotool mousemove --window "$main" "$web_x" "$web_y" click 1
sleep 0.3
xdotool key Right Down # the group opens; Site00 is selected, the tree has the focus
sleep 0.3

# Presses Enter and Escape on $1 tab stops in turn, from the tree; fails when a window
# comes up or the main window goes.
keys_change_nothing() {
  local stops="$1" mode="$2" i windows
  windows="$(xdotool search --all --onlyvisible --pid $app | sort)"
  for ((i = 0; i < stops; i++)); do
    xdotool key Return
    sleep 0.2
    [ "$(xdotool search --all --onlyvisible --pid $app | sort)" = "$windows" ] ||
      fail "Enter on tab stop $i in $mode mode showed a window"
    xdotool key Escape
    sleep 0.1
    xwininfo -id "$main" | grep -q 'IsViewable' || fail "Escape on tab stop $i in $mode mode hid the main window"
    xdotool key Tab
  done
}
# View mode: the tree, the lock box, name, address, open button, five values and their
# buttons, the description.
keys_change_nothing 16 view
sleep 1
[ ! -e "$opened" ] || fail "Enter in view mode opened the address: $(cat "$opened")"
# Edit mode (the lock box cleared): the five label boxes come in as tab stops too.
xdotool mousemove --window "$main" "$site_x" "$site_y" click 1
sleep 0.3
xdotool key Tab space
sleep 0.3
xdotool key shift+Tab
keys_change_nothing 21 edit
sleep 1
[ ! -e "$opened" ] || fail "Enter in edit mode opened an address: $(cat "$opened")"
import -window "$main" "$out/keys-edit-mode.png"
xdotool mousemove --window "$main" "$site_x" "$site_y" click 1
sleep 0.3
xdotool key Tab space # locked again
sleep 0.3

# End selects the last row and scrolls it into view: the second row shown is then no
# longer Site00. Its name is read from the name box (Tab twice) through the clipboard.
xdotool mousemove --window "$main" "$site_x" "$site_y" click 1
sleep 0.3
xdotool key End
sleep 0.5
import -window "$main" "$out/tree-after-end.png"
xdotool mousemove --window "$main" "$site_x" "$site_y" click 1
sleep 0.3
xdotool key Tab Tab ctrl+c
sleep 0.3
shown="$(xclip -o -selection clipboard 2>/dev/null || true)"
case "$shown" in
Site[0-9][0-9]) [ "$shown" != Site00 ] || fail "End did not scroll the tree: Site00 is still the second row" ;;
*) fail "the name box held '$shown' after a click on the tree's second row" ;;
esac

# The check above can see an opened address: a double click on an item opens it.
xdotool mousemove --window "$main" "$site_x" "$site_y" click --repeat 2 --delay 80 1
wait_for "the double-clicked address to open" 10 test -s "$opened"
grep -qx "https://example.com/$(echo "$shown" | cut -c5-)" "$opened" ||
  fail "the double click opened $(cat "$opened"), not the address of $shown"
kill -TERM $app
wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"
# ---- end of Enter, Escape and scrolling ---------------------------------------------------

# ---- Find with a Japanese query -----------------------------------------------------------
# The group Web of 40 items, open, fills the tree; "ネットバンク" lies below it in the closed
# groups 銀行/古い, out of view. Ctrl+F opens the find; a query in hiragana with a
# full-width blank is pasted through the clipboard (xdotool types Japanese unreliably); the
# count is shown (screenshot); Enter selects the item in the tree, whose groups open and
# which the tree scrolls to; Escape hides the find and gives the focus back to the tree.
store_python "$store" <<'PY'
import sys
from storebytes import group, item, store
web = group("Web", b"".join(item("Site%02d" % n) for n in range(40)))
bank = group("銀行", group("古い", item("ネットバンク")))
open(sys.argv[1], "wb").write(store(web + bank))
PY
start_quillet find.log
activate "$start_dlg"
unlock "TWFu"
# At the screen's left edge the main window leaves room on its right, where the find opens.
xdotool windowmove --sync "$main" 0 0 2>/dev/null || xdotool windowmove "$main" 0 0
sleep 0.5
activate "$main"
read -r web_x web_y < <(tree_node_point 0)
xdotool mousemove --window "$main" "$web_x" "$web_y" click 1
sleep 0.3
xdotool key Right # Web opens; the tree has the focus
sleep 0.3
xdotool key ctrl+f
wait_for "the find window" 10 sh -c "xdotool search --all --onlyvisible --pid $app --name '^検索\$'"
find_dlg="$(windows_of $app '^検索$' | head -n1)"
read -r main_x main_w < <(xdotool getwindowgeometry "$main" | awk '/Position/ { split($2, p, ","); x = p[1] } /Geometry/ { split($2, g, "x"); print x, g[1] }')
find_x="$(xdotool getwindowgeometry "$find_dlg" | awk '/Position/ { split($2, p, ","); print p[1] }')"
[ "$find_x" -ge $((main_x + main_w)) ] ||
  fail "the find window (at x $find_x) covers the main window (x $main_x, $main_w wide)"
activate "$find_dlg"
printf 'ねっと　ばんく' | xclip -selection clipboard
sleep 0.3
xdotool key ctrl+v
sleep 0.5
import -window "$find_dlg" "$out/find-count.png"
xdotool key Return
sleep 0.5
import -window "$main" "$out/find-selected.png"
xdotool key Escape
sleep 0.5
[ -z "$(windows_of $app '^検索$')" ] || fail "Escape did not hide the find window"
# The focus is back in the tree: the name box (two tab stops on) names the item found.
xdotool key Tab Tab ctrl+c
sleep 0.3
shown="$(xclip -o -selection clipboard 2>/dev/null || true)"
[ "$shown" = "ネットバンク" ] || fail "after the find's Enter the name box held '$shown', not ネットバンク"
# The tree scrolled down to it: its first row shown is no longer Web.
xdotool mousemove --window "$main" "$web_x" "$web_y" click 1
sleep 0.3
xdotool key Tab Tab ctrl+c
sleep 0.3
shown="$(xclip -o -selection clipboard 2>/dev/null || true)"
case "$shown" in
Site[0-9][0-9]) ;;
*) fail "the tree's first row shown after the find's Enter is '$shown', not a SiteNN below Web" ;;
esac
kill -TERM $app
wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"
# ---- end of find ----------------------------------------------------------------------------

# ---- A sealed store ---------------------------------------------------------------------------
# A store sealed by quillet-cli opens in the window only with its key: a wrong key is told
# apart at start-up and asked again; the exit's save seals it again, and its backup is the
# previous sealed file.
store_python "$store" <<'PY'
import sys
from storebytes import item, store
open(sys.argv[1], "wb").write(store(item("Bank")))
PY
# Sealing changes the key: the current one, then the new one twice.
printf '%s\n%s\n%s\n' "Plain_Key-0" "$key" "$key" | "$(dirname "$exe")/quillet-cli" seal "$store" >/dev/null ||
  fail "quillet-cli could not seal the store"
[ "$(head -c 8 "$store.bak")" = QUILSEAL ] || fail "quillet-cli seal kept a plain backup"
[ "$(head -c 8 "$store")" = QUILSEAL ] || fail "the sealed store does not start with its magic"
start_quillet sealed.log
activate "$start_dlg"
xdotool type --delay 40 "Wrong_Key-1"
xdotool key Return
# While the key is derived (about a second) the screen says so: a note, mapped and painted
# before the derivation blocks the program (the X server shows it while nothing is handled).
poll_interval=0.05 wait_for "the note that the key is being checked" 10 sh -c "xdotool search --all --onlyvisible --pid $app --name '^マスターキーを確認しています'"
note="$(windows_of $app '^マスターキーを確認しています' | head -n1)"
if [ -n "$note" ]; then
  import -window "$note" "$out/sealed-key-check-note.png" 2>/dev/null || true
  [ ! -s "$out/sealed-key-check-note.png" ] ||
    [ "$(identify -format '%k' "$out/sealed-key-check-note.png")" -gt 1 ] ||
    fail "the key check's note is shown blank"
fi
wait_for "the wrong-key message" 20 sh -c "xdotool search --all --onlyvisible --pid $app --name '^Quillet\$'"
activate "$(windows_of $app '^Quillet$' | head -n1)"
import -window root "$out/sealed-wrong-key.png"
xdotool key Return
wait_for "the start-up dialog again" 15 sh -c "xdotool search --all --onlyvisible --pid $app --name '$title_regex'"
[ -z "$(windows_of $app '^Quillet$')" ] || fail "the wrong-key message is still open"
start_dlg="$(windows_of $app "$title_regex" | head -n1)"
activate "$start_dlg"
unlock "$key"
activate "$main"
xdotool mousemove --window "$main" 70 50 click 1
sleep 0.3
xdotool key Tab Tab ctrl+c
sleep 0.3
shown="$(xclip -o -selection clipboard 2>/dev/null || true)"
[ "$shown" = "Bank" ] || fail "the sealed store's item shows as '$shown', not Bank"
kill -TERM $app
wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"
[ "$(head -c 8 "$store")" = QUILSEAL ] || fail "the exit's save did not seal the store again"
[ "$(head -c 8 "$store.bak")" = QUILSEAL ] || fail "the sealed store's backup is not sealed"
if grep -qs -- Bank "$store" "$store.bak"; then
  fail "the sealed store or its backup shows an item's name in the clear"
fi
# ---- end of the sealed store ------------------------------------------------------------------

# Third run, on a store of two groups and a long-named item: the tree's lines and hot
# tracking, and the notification-area icon clicked while the main window or a dialog is
# open.
make_third_store() {
  store_python "$store" <<'PY'
import sys
from storebytes import group, item, store
top = group("仕事", item("Mail") + item("Wiki") + group("古い", item("FTP")))
top += group("個人", item("Bank"))
top += item("とても長い名前のアイテムで木の幅には収まりません")
open(sys.argv[1], "wb").write(store(top))
PY
}
make_third_store

# The store is remembered sealed now: a plain file at its path is said before the key is
# typed, and No (the default) ends with the file as it was. The runs below take it plain
# (the settings forget the store, as the user's choice to save it plain would).
plain_sum="$(md5sum <"$store")"
(cd "$work/cwd" && exec "$work/app/Quillet") >"$work/plain-where-sealed.log" 2>&1 &
app=$!
pids+=($app)
wait_for "the question about a plain file where a sealed store was" 30 sh -c "xdotool search --all --onlyvisible --pid $app --name '^Quillet\$'"
[ -z "$(windows_of $app "$title_regex")" ] || fail "the start-up dialog came before the plain file's question"
activate "$(windows_of $app '^Quillet$' | head -n1)"
import -window root "$out/plain-where-sealed.png"
xdotool key Return
wait_for "Quillet to end after No" 15 sh -c "! kill -0 $app"
[ "$(md5sum <"$store")" = "$plain_sum" ] || fail "the plain file where the sealed store was has changed"
grep -q '^\[SealedStores\]' "$ini" || fail "Quillet.ini does not remember the sealed store"
sed -i '/^Store[0-9]*=/d' "$ini"

# ---- Outside close during a start-up question, and a refused store ---------------------------
# A termination signal while the start-up asks whether to type the key again (the store's
# values were protected under another key) ends the process at once, unsaved, with no core
# left spinning; a store that cannot be read ends the run with a failure status. (After the
# sealed store is forgotten: these stores are plain.)
printf 'name,url,username,password\nBank,https://bank.example,me,pa$$-word\nMail,https://mail.example,me,Tr0ub4dor\n' \
  >"$work/other-key.csv"
rm -f "$store" "$store.bak"
printf 'Other_Key-7\nOther_Key-7\n' | "$(dirname "$exe")/quillet-cli" import --format csv \
  "$work/other-key.csv" "$store" >/dev/null || fail "quillet-cli could not make the store"
cp "$store" "$work/other-key.dat"
start_quillet wrong-key.log
activate "$start_dlg"
xdotool type --delay 40 "$key"
xdotool key Return
wait_for "the wrong-key question" 20 sh -c "xdotool search --all --onlyvisible --pid $app --name '^Quillet\$'"
kill -TERM $app
# Within a few seconds, not at a time-out: the question's run ends with the signal.
wait_for "Quillet to end after SIGTERM during the wrong-key question" 5 sh -c "! kill -0 $app"
status=0
wait $app || status=$?
[ "$status" -eq 0 ] || fail "Quillet ended with status $status after SIGTERM during the question"
cmp -s "$store" "$work/other-key.dat" || fail "the store changed although the tree was never filled"

printf 'QUILLET?this is not a store' >"$store"
(cd "$work/cwd" && exec "$work/app/Quillet") >"$work/damaged.log" 2>&1 &
app=$!
pids+=($app)
wait_for "the damaged store's message" 30 sh -c "xdotool search --all --onlyvisible --pid $app --name '^Quillet\$'"
activate "$(windows_of $app '^Quillet$' | head -n1)"
xdotool key Return
wait_for "Quillet to end after the damaged store's message" 15 sh -c "! kill -0 $app"
status=0
wait $app || status=$?
[ "$status" -eq 1 ] || fail "Quillet ended with status $status after refusing a damaged store"
[ "$(cat "$store")" = 'QUILLET?this is not a store' ] || fail "the damaged store was written"
# ---- end of the outside close during a question ----------------------------------------------

make_third_store

start_quillet fourth.log
activate "$start_dlg"
unlock "TWFu"
activate "$main"
check_frame "$main" 1 "the main window"
icon="$(tray_icon_of $app)"
[ -n "$icon" ] || fail "no notification-area icon docked in the tray"

# Open the group 仕事 (a click on it, then the right arrow) and rest the mouse on the long
# label: it is drawn underlined, and its info tip comes up. The rows, in the tree's order:
# the long one, 個人, 仕事, and once it is open Mail, Wiki, 古い.
tree_x=70 tree_y0=50 tree_row=20
read -r row_x row_y < <(tree_node_point 2)
xdotool mousemove --window "$main" "$row_x" "$row_y" click 1
sleep 0.3
xdotool key Right
sleep 0.3
read -r long_x long_y < <(tree_node_point 0)
# Tool tips carry the application's class, not always its process id.
before_tip="$(xdotool search --all --onlyvisible --class '^Quillet$' | sort)"
xdotool mousemove --window "$main" "$long_x" "$long_y"
sleep 0.2
xdotool mousemove --window "$main" "$((long_x + 4))" "$long_y"
wait_for "the long label's info tip" 10 bash -c "[ -n \"\$(comm -13 <(echo '$before_tip') <(xdotool search --all --onlyvisible --class '^Quillet\$' | sort))\" ]"
import -window root "$out/tree-lines.png" # lines, boxes, the hot node and its tip
xdotool mousemove 5 5
sleep 0.5

# A minimize that the window manager offers anyway does not hide the window for good.
xdotool windowminimize "$main"
sleep 1
xwininfo -id "$main" | grep -q 'IsViewable' || fail "the main window stayed minimized"

# A left click on the icon while another window is active brings the main window forward.
xmessage -geometry 300x120+40+40 -name quillet-smoke-other "another window" >/dev/null 2>&1 &
pids+=($!)
wait_for "another window" 10 sh -c 'xdotool search --onlyvisible --classname quillet-smoke-other'
other="$(xdotool search --onlyvisible --classname quillet-smoke-other | head -n1)"
activate "$other"
[ "$(xdotool getactivewindow)" != "$main" ] || fail "the other window did not become active"
xdotool mousemove --window "$icon" 8 8 click 1
wait_for "the main window to come forward" 10 sh -c "[ \"\$(xdotool getactivewindow)\" = $main ]"

# The close box hides the window in the notification area and forgets the key (Asked=1);
# a left click on the icon then asks for the key, in a box without a system menu. The
# window, moved away from the centre first, comes back where it was, not centred again.
window_position() {
  xdotool getwindowgeometry "$1" | awk '/Position/ { print $2 }'
}
centred="$(window_position "$main")"
xdotool windowmove --sync "$main" 57 83 2>/dev/null || xdotool windowmove "$main" 57 83
sleep 0.5
moved="$(window_position "$main")"
[ "$moved" != "$centred" ] || fail "the main window did not move from $centred"
activate "$main"
xdotool key alt+F4
wait_for "the main window to hide" 10 sh -c "! xwininfo -id $main | grep -q IsViewable"
xdotool mousemove --window "$icon" 8 8 click 1
wait_for "the master key prompt" 10 sh -c "xdotool search --all --onlyvisible --pid $app --name '^マスターキーの入力\$'"
prompt="$(windows_of $app '^マスターキーの入力$' | head -n1)"
check_frame "$prompt" 0 "the master key prompt"
activate "$prompt"
xdotool key alt+F4 # the window manager's close: the box has no close box of its own
sleep 1
xwininfo -id "$prompt" | grep -q 'IsViewable' || fail "the master key prompt closed without a key"

# While the prompt is open, a right click on the icon still opens its menu.
before_menu="$(xdotool search --all --onlyvisible --pid $app | sort)"
xdotool mousemove --window "$icon" 8 8 click 3
wait_for "the icon's menu over the prompt" 10 bash -c "[ -n \"\$(comm -13 <(echo '$before_menu') <(xdotool search --all --onlyvisible --pid $app | sort))\" ]"
import -window root "$out/tray-menu.png"
xdotool key Escape
sleep 0.5
activate "$prompt"
xdotool type --delay 40 "TWFu"
xdotool key Return
wait_for "the main window again" 10 sh -c "xwininfo -id $main | grep -q IsViewable"
sleep 0.5
back="$(window_position "$main")"
import -window root "$out/back-where-it-was.png"
[ "$back" = "$moved" ] || fail "the main window came back at $back, not where it was ($moved; centred: $centred)"
# Back from the notification area, still a fixed frame: no maximize box, no resizing.
check_frame "$main" 1 "the main window back from the notification area"

# A right click on the icon while the main window is shown: "終了" in its menu saves the
# store and ends the application.
sleep 0.5
before_menu="$(xdotool search --all --onlyvisible --pid $app | sort)"
xdotool mousemove --window "$icon" 8 8 click 3
wait_for "the icon's menu" 10 bash -c "[ -n \"\$(comm -13 <(echo '$before_menu') <(xdotool search --all --onlyvisible --pid $app | sort))\" ]"
xdotool key Down Down Down Return # "メインウインドウを表示", "クリップボードを消去", a separator, "終了"
wait_for "Quillet to end from the icon's menu" 15 sh -c "! kill -0 $app"
[ -s "$store" ] || fail "the store is gone after the exit from the icon's menu"
# Each save keeps the store it replaced as default.dat.bak, private to the user.
[ -s "$store.bak" ] || fail "no default.dat.bak beside the store after a second save"
[ "$(stat -c %a "$store.bak")" = 600 ] || fail "default.dat.bak is not private (mode 0600)"
left="$(ls -A "$work/app" | grep -v -x -e Quillet -e help -e default.dat -e default.dat.bak || true)"
[ -z "$left" ] || fail "files left beside the store after the exit: $left"

# Fifth run, from an empty store: the tree built with the context menu (real right
# clicks), an item renamed in the panel, dragged onto another group with the real mouse,
# a group deleted with Yes, and the store checked with quillet-cli after the exit.
cli="$(dirname "$exe")/quillet-cli"
[ -x "$cli" ] || fail "quillet-cli is not beside the application"
rm -f "$store"

start_quillet fifth.log
activate "$start_dlg"
unlock "TWFu"
activate "$main"
tree_x=70 tree_y0=50 tree_row=20
blank_y=$((tree_y0 + 8 * tree_row)) # below every row this run makes

# Right-clicks at a point of the main window and chooses an entry of the popup that comes
# up, by the number of Down presses from its top.
context_menu() {
  local x="$1" y="$2" downs="$3" before keys i
  before="$(xdotool search --all --onlyvisible --pid $app | sort)"
  xdotool mousemove --window "$main" "$x" "$y" click 3
  wait_for "the tree's context menu" 10 bash -c "[ -n \"\$(comm -13 <(echo '$before') <(xdotool search --all --onlyvisible --pid $app | sort))\" ]"
  keys=()
  for ((i = 0; i < downs; i++)); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
  sleep 0.5
}

context_menu "$tree_x" "$blank_y" 1 # "Top": トップグループを作る -> Group1
context_menu "$tree_x" "$blank_y" 1 # -> Group2, below Group1
read -r g1_x g1_y < <(tree_node_point 0)
context_menu "$g1_x" "$g1_y" 2 # "Group" on Group1: アイテムの追加 -> Item1001, selected
import -window "$main" "$out/context-menu-tree.png"

# Rename the new item (selected, the tree has the focus): the lock box and the name
# follow the tree in the tab order.
xdotool key Tab space Tab
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 40 "Mail"
xdotool key shift+Tab space # lock again: the name is committed
sleep 0.5

# Rows now: Group1, Mail, Group2. Drag Mail onto Group2 with the button held.
read -r item_x item_y < <(tree_node_point 1)
read -r g2_x g2_y < <(tree_node_point 2)
# The drag image is a window of its own; tool windows carry the class, not always the pid.
before_drag="$(xdotool search --all --onlyvisible --class '^Quillet$' | sort)"
xdotool mousemove --window "$main" "$item_x" "$item_y" mousedown 1
for step in 4 8 12 16 20 24 28 32 36 40; do
  xdotool mousemove --window "$main" "$((item_x + step / 4))" "$((item_y + step * (g2_y - item_y) / 40))"
  sleep 0.05
done
sleep 0.5
import -window root "$out/tree-drag.png" # the drag image and the highlighted target
drag_image="$(comm -13 <(echo "$before_drag") <(xdotool search --all --onlyvisible --class '^Quillet$' | sort))"
xdotool mouseup 1
sleep 0.5
[ -n "$drag_image" ] || fail "no drag image was shown during the drag"
for w in $drag_image; do
  if xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable'; then
    fail "the drag image stayed after the drop"
  fi
done

# Group1 is empty now; delete it with Yes. Rows: Group1, Group2, Mail.
context_menu "$g1_x" "$g1_y" 4 # "Group": 削除
wait_for "the delete question" 10 sh -c "xdotool search --all --onlyvisible --pid $app --name '^Quillet\$'"
question="$(windows_of $app '^Quillet$' | head -n1)"
activate "$question"
xdotool key Return # Yes, the default button
sleep 0.5
import -window "$main" "$out/tree-after-edits.png"

# Exit from the notification-area icon's menu, which saves the store.
icon="$(tray_icon_of $app)"
[ -n "$icon" ] || fail "no notification-area icon docked in the tray"
before_menu="$(xdotool search --all --onlyvisible --pid $app | sort)"
xdotool mousemove --window "$icon" 8 8 click 3
wait_for "the icon's menu" 10 bash -c "[ -n \"\$(comm -13 <(echo '$before_menu') <(xdotool search --all --onlyvisible --pid $app | sort))\" ]"
xdotool key Down Down Down Return
wait_for "Quillet to end from the icon's menu" 15 sh -c "! kill -0 $app"
listing="$("$cli" ls -R "$store")" || fail "quillet-cli could not read the saved store"
expected_listing='Group2/
  Mail'
[ "$listing" = "$expected_listing" ] || fail "the saved store holds:
$listing"

# ---------------------------------------------------------------------------------------
# The running-instance question over an always-on-top main window. A first Quillet runs
# with TopMost=1 (the settings file as the runs above left it); a second start's question
# must be stacked above that main window, in the window manager's above layer too, without
# anyone raising it.
# ---------------------------------------------------------------------------------------
grep -qx 'TopMost=1' "$work/cwd/Quillet.ini" || fail "the settings do not keep the main window on top"
start_quillet topmost-first.log
activate "$start_dlg"
unlock "TWFu"
activate "$main"
xprop -id "$main" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE' ||
  fail "the main window is not always on top: $(xprop -id "$main" _NET_WM_STATE)"
check_frame "$main" 1 "the always-on-top main window"
(cd "$work/cwd" && exec "$work/app/Quillet") >"$work/topmost-second.log" 2>&1 &
second=$!
pids+=($second)
wait_for "the running-instance question over the main window" 20 sh -c "xdotool search --all --onlyvisible --pid $second --name '^Quillet\$'"
sleep 1 # let the window manager place and stack it
question="$(windows_of $second '^Quillet$' | head -n1)"
import -window root "$out/question-over-topmost.png"
xprop -id "$question" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE' ||
  fail "the question is not always on top: $(xprop -id "$question" _NET_WM_STATE)"
# The stacking order lists the client windows from the bottom up.
stacking="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')"
position_in_stacking() {
  local id n=0 want
  want="$(printf '0x%x' "$1")"
  for id in $stacking; do
    [ "$((id))" = "$((want))" ] && { echo "$n"; return; }
    n=$((n + 1))
  done
  echo -1
}
main_at="$(position_in_stacking "$main")"
question_at="$(position_in_stacking "$question")"
[ "$main_at" -ge 0 ] && [ "$question_at" -ge 0 ] ||
  fail "the main window ($main_at) or the question ($question_at) is not in the stacking order: $stacking"
[ "$question_at" -gt "$main_at" ] ||
  fail "the question (at $question_at) is below the always-on-top main window (at $main_at): $stacking"
activate "$question"
xdotool key Escape
wait_for "the second instance to end" 15 sh -c "! kill -0 $second"
kill -TERM $app
wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"
echo "PASS: the running-instance question came up above an always-on-top main window"
# ---------------------------------------------------------------------------------------

# ---- The find on screens of 1280x800 and 1024x768 ----------------------------------------
# The main window starts centred; the find, which has no room beside it there, opens where
# it leaves the detail panel (its ロック, 開く and コピー buttons) clear: over the tree's side.
# Each screen is an X server of its own; the main one is used again after.
store_python "$store" <<'PY'
import sys
from storebytes import group, item, store
open(sys.argv[1], "wb").write(store(group("Web", item("Mail") + item("Bank"))))
PY
outer_display="$DISPLAY"
# Prints a window's frame as "left top right bottom" (the window manager's border included).
frame_of() {
  local x y w h l r t b
  read -r x y w h < <(xdotool getwindowgeometry "$1" | awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] } /Geometry/ { split($2, g, "x"); print x, y, g[1], g[2] }')
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.* = //; s/,//g')
  echo "$((x - ${l:-0})) $((y - ${t:-0})) $((x + w - 1 + ${r:-0})) $((y + h - 1 + ${b:-0}))"
}
for screen in 1280x800 1024x768; do
  start_x_session "$screen"
  screen_w="${screen%x*}"
  start_quillet "find-$screen.log"
  activate "$start_dlg"
  unlock "TWFu"
  activate "$main"
  read -r main_x main_y main_w main_h < <(xdotool getwindowgeometry "$main" | awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] } /Geometry/ { split($2, g, "x"); print x, y, g[1], g[2] }')
  centre_off=$((main_x + main_w / 2 - screen_w / 2))
  [ "${centre_off#-}" -le 40 ] || fail "on $screen the main window (x $main_x, $main_w wide) is not centred"
  xdotool key ctrl+f
  wait_for "the find window on $screen" 10 sh -c "xdotool search --all --onlyvisible --pid $app --name '^検索\$'"
  find_dlg="$(windows_of $app '^検索$' | head -n1)"
  sleep 0.5
  import -window root "$out/find-$screen.png"
  check_frame "$find_dlg" 1 "the find window on $screen"
  read -r f_left f_top f_right f_bottom < <(frame_of "$find_dlg")
  # The panel: dialog units 126 to 372 of the main window's 382 (ロック, 開く, コピー inside).
  panel_left=$((main_x + 126 * main_w / 382))
  panel_right=$((main_x + 372 * main_w / 382))
  if [ "$f_right" -ge "$panel_left" ] && [ "$f_left" -le "$panel_right" ] &&
    [ "$f_bottom" -ge "$main_y" ] && [ "$f_top" -le $((main_y + main_h - 1)) ]; then
    fail "on $screen the find ($f_left,$f_top to $f_right,$f_bottom) covers the panel (x $panel_left to $panel_right, y from $main_y)"
  fi
  [ "$f_left" -ge 0 ] && [ "$f_right" -lt "$screen_w" ] || fail "on $screen the find ($f_left to $f_right) is off the screen"
  kill -TERM $app
  wait_for "Quillet to end after SIGTERM" 15 sh -c "! kill -0 $app"
done
export DISPLAY="$outer_display"
echo "PASS: the find left the panel clear at 1280x800 and 1024x768 ($out/find-1280x800.png, $out/find-1024x768.png)"
# ---- end of the find on small screens -----------------------------------------------------

echo "PASS: main window ${width}x${height}, screenshot $out/main-window.png; protected value copied; notification-area icon works with the main window and a dialog open; a tree built, renamed, dragged and pruned with the mouse was saved"

# The installed program: the build installed into a temporary prefix (cmake --install), started
# as its menu entry starts it (the desktop entry's Exec, found on PATH), with a home of its
# own and no XDG variables. It shows the start-up dialog with the store already created in
# ~/.local/share/quillet (folder 0700, store 0600) and the settings in ~/.config/quillet, and
# writes nothing beside the programs or in the current folder. Escape leaves it unsaved.
smoke_installed() {
  local prefix="$work/prefix" home="$work/home" desktop exec_line data
  "$cmake_cmd" --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install into $prefix"
  desktop="$(ls "$prefix"/share/applications/*.desktop)"
  exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
  [ -n "$exec_line" ] || fail "no Exec line in $desktop"
  mkdir -p "$home" "$work/cwd-installed"
  # shellcheck disable=SC2086 # the Exec line is split into words, as a launcher does
  (cd "$work/cwd-installed" && exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" \
    PATH="$prefix/bin:$PATH" $exec_line) >"$work/installed.log" 2>&1 &
  app=$!
  pids+=($app)
  wait_for "the installed program's start-up dialog" 30 sh -c "xdotool search --all --onlyvisible --pid $app --name '$title_regex'"
  sleep 0.5
  import -window root "$out/installed-start.png"
  data="$home/.local/share/quillet"
  [ -f "$data/default.dat" ] || fail "no store in $data: $(ls -lAR "$home")"
  [ "$(stat -c %a "$data")" = 700 ] || fail "$data has mode $(stat -c %a "$data")"
  [ "$(stat -c %a "$data/default.dat")" = 600 ] || fail "the store has mode $(stat -c %a "$data/default.dat")"
  [ "$(stat -c %s "$data/default.dat")" = 24 ] || fail "the new store is not the empty store"
  grep -q '^\[MassterKey\]' "$home/.config/quillet/Quillet.ini" || fail "no settings in $home/.config/quillet"
  [ -z "$(ls -A "$work/cwd-installed")" ] || fail "files in the current folder: $(ls -A "$work/cwd-installed")"
  [ "$(ls -A "$prefix/bin" | tr '\n' ' ')" = "Quillet quillet-cli " ] || fail "files beside the programs: $(ls -A "$prefix/bin")"
  activate "$(windows_of $app "$title_regex" | head -n1)"
  xdotool key Escape
  wait_for "the installed program to end" 15 sh -c "! kill -0 $app"
  echo "PASS: the installed program started from its menu entry's command, store in $data"
}

if [ -n "$cmake_cmd" ] && [ -n "$build_dir" ]; then
  smoke_installed
fi
