# Shared by the scripts that drive Quillet on a real X server of their own: the smoke test
# and the window benchmark. Sourced, not run. The sourcing script defines fail(), called
# with a message when something does not come up in time.
#
#   require_tools TOOL...      exits with 77 (skipped) when a tool is not installed
#   make_work NAME             $work: a fresh temporary folder; pids: processes to end. At
#                              exit they are ended, last first, and the folder removed
#   wait_for WHAT SECONDS CMD...
#                              runs CMD every $poll_interval seconds (default 0.2) until it
#                              succeeds, for up to SECONDS times $QUILLET_WAIT_FACTOR
#                              (default 4): SECONDS is what a quiet machine needs, and a
#                              wait ends as soon as CMD succeeds, so the margin costs
#                              nothing but lets a loaded machine pass
#   start_x_session [WxH]      Xvfb on a free display (a screen of 1280x1024 unless given)
#                              with openbox; exports DISPLAY

require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

end_work() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}

make_work() {
  work="$(mktemp -d "/tmp/$1-XXXXXX")"
  pids=()
  trap end_work EXIT
}

wait_factor="${QUILLET_WAIT_FACTOR:-4}"
if ! [[ "$wait_factor" =~ ^[1-9][0-9]*$ ]]; then
  echo "QUILLET_WAIT_FACTOR must be a whole number of at least 1, not '$wait_factor'" >&2
  exit 2
fi

wait_for() {
  local what="$1" seconds=$(($2 * wait_factor))
  shift 2
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "timed out waiting for $what (${seconds} s)"
    sleep "${poll_interval:-0.2}"
  done
}

start_x_session() {
  # The server writes the display number once it accepts clients (a second session's
  # server too: the first one's number is gone first).
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for "the X server" 15 test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for "the window manager" 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}
