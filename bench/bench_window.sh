#!/usr/bin/env bash
# Times the running application on a real X server (Xvfb with openbox, a display of its
# own) with stores of 1,000, 10,000 and 100,000 items, and prints for each the minimum and
# the median over several runs of:
#   start       launch to the start-up dialog on screen (the store is loaded before it);
#   open        the key confirmed (Return pressed) to the main window on screen, which is
#               shown once its tree is filled;
#   exit        SIGTERM (the session's end, which saves) to the store replaced on disk;
# and the peak resident size of the whole run (GNU time's maximum RSS), and that peak
# above the same program's peak with an empty store, against the store's file size.
# Times are taken by polling the X server and the file from outside, so each carries a
# few milliseconds of polling; the machine should be otherwise idle.
#
# Usage: bench_window.sh <Quillet executable> <make_bench_store executable> [runs]
set -euo pipefail

exe="$(realpath "$1")"
make_store="$(realpath "$2")"
runs="${3:-5}"
key="Bench_Key-42"
title_regex='^Quillet 1\.0\.2$'
sizes=(1000 10000 100000)

. "$(dirname "$0")/../tests/support/xsession.sh"
require_tools Xvfb openbox xdotool xprop pgrep /usr/bin/time
make_work quillet-winbench
poll_interval=0.005 # the waits are what is timed

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/app.log" ] && tail -20 "$work/app.log" >&2
  exit 1
}

now_ms() {
  local t
  t="$(date +%s%N)"
  echo $((t / 1000000))
}

visible_windows() {
  xdotool search --all --onlyvisible --pid "$1" --name "$title_regex" 2>/dev/null || true
}
has_window() {
  [ -n "$(visible_windows "$1")" ]
}
has_other_window() {
  [ -n "$(visible_windows "$1" | grep -vx "$2")" ]
}
inode_changed() {
  [ "$(stat -c %i "$1" 2>/dev/null)" != "$2" ]
}
ended() {
  ! kill -0 "$1" 2>/dev/null
}

# min and median of the numbers on standard input, one a line.
min_median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "- -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}

mkdir -p "$work/app" "$work/cwd" "$work/runtime" "$work/stores"
chmod 700 "$work/runtime"
cp "$exe" "$work/app/Quillet"

for n in "${sizes[@]}"; do
  nice -n 10 "$make_store" "$n" "$work/stores/$n.dat"
done

start_x_session

export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER

store="$work/app/default.dat"

# One run with the store $1 ("empty": none, so the empty store is created). Appends
# "start open exit peak_kib" to $work/results-$1.
one_run() {
  local which="$1" t0 t_start t_open t_exit timer app dlg inode
  rm -f "$store"
  [ "$which" = empty ] || cp "$work/stores/$which.dat" "$store"
  sync
  t0="$(now_ms)"
  (cd "$work/cwd" && exec /usr/bin/time -f '%M' -o "$work/peak" "$work/app/Quillet") \
    >"$work/app.log" 2>&1 &
  timer=$!
  pids+=($timer)
  wait_for "the application process" 10 pgrep -P "$timer"
  app="$(pgrep -P "$timer")"
  wait_for "the start-up dialog" 60 has_window "$app"
  t_start=$(($(now_ms) - t0))
  dlg="$(visible_windows "$app" | head -n1)"
  xdotool windowactivate --sync "$dlg" 2>/dev/null || xdotool windowfocus --sync "$dlg"
  xdotool type --delay 20 "$key"
  sleep 0.2
  t0="$(now_ms)"
  xdotool key Return
  wait_for "the main window" 60 has_other_window "$app" "$dlg"
  t_open=$(($(now_ms) - t0))
  sleep 0.5 # let it paint and settle
  inode="$(stat -c %i "$store")"
  t0="$(now_ms)"
  kill -TERM "$app"
  wait_for "the saved store" 60 inode_changed "$store" "$inode"
  t_exit=$(($(now_ms) - t0))
  wait_for "the application to end" 30 ended "$timer"
  wait "$timer" || fail "the run ended with an error"
  echo "$t_start $t_open $t_exit $(tail -n1 "$work/peak")" >>"$work/results-$which"
}

echo "Warming up..."
one_run empty
rm -f "$work/results-empty"

for ((r = 1; r <= runs; r++)); do
  for which in empty "${sizes[@]}"; do
    one_run "$which"
  done
  echo "run $r of $runs done"
done

# One line of the table: items, file size in bytes (0: none), and the results file.
row() {
  local items="$1" bytes="$2" results="$3" col
  local cells=()
  for col in 1 2 3; do
    cells+=("$(awk -v c=$col '{ print $c }' "$results" | min_median | tr ' ' /)")
  done
  read -r _ peak < <(awk '{ print $4 }' "$results" | min_median)
  awk -v items="$items" -v bytes="$bytes" -v s="${cells[0]}" -v o="${cells[1]}" \
    -v e="${cells[2]}" -v peak="$peak" -v base="$empty_peak" 'BEGIN {
      if (bytes == 0) {
        printf "%-8s %9s %15s %15s %15s %9.1f %9s %7s\n", items, "-", s, o, e, peak / 1024, "-", "-"
      } else {
        printf "%-8s %9.1f %15s %15s %15s %9.1f %9.1f %7.2f\n", items, bytes / 1048576, s, o, e,
          peak / 1024, (peak - base) / 1024, (peak - base) * 1024 / bytes
      }
    }'
}

read -r _ empty_peak < <(awk '{ print $4 }' "$work/results-empty" | min_median)
echo
echo "Window benchmark, $runs runs each. Times in ms as min/median; memory in MiB (median)."
printf '%-8s %9s %15s %15s %15s %9s %9s %7s\n' items "file" start open exit peak above /file
row empty 0 "$work/results-empty"
for n in "${sizes[@]}"; do
  row "$n" "$(stat -c %s "$work/stores/$n.dat")" "$work/results-$n"
done
echo "start: launch to the start-up dialog; open: key confirmed to the filled tree;"
echo "exit: SIGTERM to the saved store; peak: the run's maximum resident size; above: less"
echo "the run with an empty store; /file: that against the file size (limit 2)."
