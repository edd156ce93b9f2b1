#!/usr/bin/env bash
# Polled-mode benchmark: adc786 inside tmux (80x25) on the simulated board,
# 3.58 MHz class, at averaging 1 and 16. Per averaging it reports readings
# per second against 3500 / averaging, the simulated board's conversions and
# overruns (its exit summary in nt786lib.log) and the conversions missed
# while the meter ran (from its trace), the bytes written to the terminal per
# reading (tmux pipe-pane), and the time from a key press to its effect on
# the screen, beside tmux's own echo time.
#
#   bench/polled_bench.sh [BUILD_DIR] [SECONDS]     (defaults: build 20)
#   cmake --build build --target polled_bench       (the same, 20 s)
#
# Each averaging takes two runs of the program in one working directory:
# the first sets the averaging in the polled mode, measures the key latency
# and saves the settings; the second enters the polled mode with them and
# reads for SECONDS, so its log covers that one visit.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
# The timed run logs every port access (trace 2): the board's own clock then
# times the result reads, and the conversions missed between them are the
# overruns of the visit. TRACE=1 keeps only the exit summary.
trace=${TRACE:-2}
program="$build/adc786"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
[ -e "$build/libnt786.so" ] || { echo "no $build/libnt786.so: build first" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/polled-bench.XXXXXX")
socket="polled-bench-$$"
terminal=screen
[ -e /usr/share/terminfo/x/xterm-256color ] || [ -e /lib/terminfo/x/xterm-256color ] && terminal=xterm-256color

cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

tm() { tmux -L "$socket" "$@"; }
now() { echo "$EPOCHREALTIME"; }       # seconds, microsecond resolution
row() { tm capture-pane -p -t bench -S "$1" -E "$1"; }

# wait_row ROW TEXT [TIMEOUT]: until TEXT stands in ROW.
wait_row() {
  local deadline=$(( SECONDS + ${3:-30} ))
  until [[ "$(row "$1")" == *"$2"* ]]; do
    if (( SECONDS >= deadline )); then
      echo "timed out waiting for '$2' in row $1; screen:" >&2
      tm capture-pane -p -t bench >&2
      exit 1
    fi
  done
}

start_program() {
  rm -f "$work/status"
  tm -f /dev/null set-option -g remain-on-exit on \; set-option -g default-terminal "$terminal" \; \
     set-option -g escape-time 0 \; set-option -g status off \; \
     new-session -d -s bench -x 80 -y 25 -c "$work" "'$program'; echo \$? > '$work/status'"
}

wait_exit() {
  local deadline=$(( SECONDS + 30 ))
  until [ -s "$work/status" ]; do
    (( SECONDS < deadline )) || { echo "adc786 did not end" >&2; exit 1; }
    sleep 0.05
  done
  tm kill-server 2>/dev/null || true
}

leave_and_save() {  # from the polled screen: menu, save prompt, answer $1
  tm send-keys -t bench Escape
  wait_row 6 "Main Menu"
  tm send-keys -t bench Escape
  wait_row 1 "Do you wish to save configuration"
  tm send-keys -t bench -l "$1"
  wait_exit
}

# key_latency KEY ROW TEXT: ms from sending KEY until TEXT shows in ROW.
key_latency() {
  local t0 t1
  t0=$(now)
  tm send-keys -t bench -- "$1"
  wait_row "$2" "$3"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

# The first run: averaging, key latency, save.
setup_run() {
  local averaging=$1 steps=0 value=1 latencies=() i
  rm -f "$work/786ewin.cfg"
  start_program
  wait_row 10 "unable to read 786EWIN.CFG file"
  tm send-keys -t bench -l " "
  wait_row 10 "2) Polled Mode Operation"
  tm send-keys -t bench -l 2
  wait_row 1 "POLLED  MENU" 60
  while (( value < averaging )); do value=$(( value * 2 )); steps=$(( steps + 1 )); done
  tm send-keys -t bench -l a
  wait_row 24 "Press + increase"
  for (( i = 0; i < steps; i++ )); do tm send-keys -t bench -l +; done
  tm send-keys -t bench Enter
  wait_row 3 "A) Averaging            $averaging"
  # A: the averaging prompt replaces the status line; Enter brings it back.
  for (( i = 0; i < 7; i++ )); do
    latencies+=("$(key_latency a 24 'Press + increase')")
    latencies+=("$(key_latency Enter 24 ' Press ESC for menu')")
  done
  leave_and_save y
  printf '%s\n' "${latencies[@]}" | sort -n | awk '
    { v[NR] = $1 } END { printf "%.1f %.1f %.1f", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

# The second run: SECONDS of readings; prints "elapsed bytes".
timed_run() {
  local averaging=$1 t0 t1
  start_program
  wait_row 10 "2) Polled Mode Operation"
  : > "$work/pane.out"
  tm pipe-pane -t bench -o "cat >> '$work/pane.out'"
  tm send-keys -t bench -l 2
  wait_row 1 "POLLED  MENU" 60
  t0=$(now)
  [[ "$(row 3)" =~ "A) Averaging            $averaging"( |$) ]] || {
    echo "the saved averaging did not come back:" >&2; row 3 >&2; exit 1; }
  sleep "$seconds"
  # Readings stop when the Esc arrives: the key read waits out the escape
  # delay there, and no reading follows.
  t1=$(now)
  tm send-keys -t bench Escape
  wait_row 6 "Main Menu"
  tm pipe-pane -t bench
  tm send-keys -t bench Escape
  wait_row 1 "Do you wish to save configuration"
  tm send-keys -t bench -l n
  wait_exit
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') $(stat -c %s "$work/pane.out")"
}

# tmux's own share of the key latency: a key typed into cat, which the
# terminal echoes at once, from send-keys to its echo in capture-pane.
echo_latency() {
  local latencies=() i typed=""
  tm -f /dev/null set-option -g status off \; new-session -d -s bench -x 80 -y 25 cat
  for (( i = 0; i < 7; i++ )); do
    typed+="x"
    latencies+=("$(key_latency x 0 "$typed")")
  done
  tm kill-server 2>/dev/null || true
  printf '%s\n' "${latencies[@]}" | sort -n | awk '
    { v[NR] = $1 } END { printf "%.1f/%.1f/%.1f", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
echoes=$(echo_latency)

printf 'nt786sim.cfg: clock 3.58MHz, input 0 dc 1.25 V, trace %s; %s s a run; tmux %s, TERM %s\n' \
  "$trace" "$seconds" "$(tmux -V | cut -d' ' -f2)" "$terminal"
printf '%-9s %10s %10s %7s %11s %11s %9s %10s %11s %s\n' averaging readings/s target ratio \
  conversions overruns "in-mode" bytes/read "key ms" "(min/median/max)"
for averaging in 1 16; do
  printf 'clock = 3.58MHz\ninput.0 = dc 1.25\ntrace = 1\n' > "$work/nt786sim.cfg"
  latency=$(setup_run "$averaging")
  printf 'clock = 3.58MHz\ninput.0 = dc 1.25\ntrace = %s\n' "$trace" > "$work/nt786sim.cfg"
  read -r lmin lmed lmax <<< "$latency"
  timing=$(timed_run "$averaging")
  read -r elapsed bytes <<< "$timing"
  # Result reads are the reads of the low byte (port 560); the log stamps
  # them in microseconds since DLL_Init.
  visit=$(awk -v a="$averaging" '$2 == "R" && $3 == 560 { if (!n++) first = $1; last = $1 }
    END { if (n < 2) { print "0 0 0"; exit }
          span = (last - first) / 1e6; period = 1 / 3500
          missed = int(span / period + 0.5) + 1 - n; if (missed < 0) missed = 0
          printf "%.1f %d %d", (n / a) / span, missed, int(span / period + 0.5) + 1 }' "$work/nt786lib.log")
  read -r logRate missed visitConversions <<< "$visit"
  summary=$(grep -o 'conversions [0-9]*, taken [0-9]*, overruns [0-9]*' "$work/nt786lib.log" | tail -1)
  [ -n "$summary" ] || { echo "no exit summary in nt786lib.log" >&2; cat "$work/nt786lib.log" >&2; exit 1; }
  read -r conversions taken overruns <<< "$(echo "$summary" | tr -dc '0-9 ' | awk '{ print $1, $2, $3 }')"
  # Every conversion outside the timed visit (menu, settling) is an overrun,
  # since nothing reads it: the overruns of the visit are what is left.
  awk -v a="$averaging" -v e="$elapsed" -v c="$conversions" -v t="$taken" -v o="$overruns" \
      -v b="$bytes" -v l1="$lmin" -v l2="$lmed" -v l3="$lmax" -v lr="$logRate" -v m="$missed" \
      -v vc="$visitConversions" 'BEGIN {
    readings = t / a; rate = readings / e; target = 3500 / a
    if (lr > 0) { rate = lr; visit = m; inMode = vc }
    else { inMode = 3500 * e; visit = o - (c - inMode); if (visit < 0) visit = 0 }
    printf "%-9d %10.1f %10.1f %7.4f %11d %11d %8.3f%% %10.1f %11s %s/%s/%s\n", a, rate, target,
      rate / target, c, o, 100 * visit / inMode, b / readings, "", l1, l2, l3 }'
done
cat <<'NOTE'
conversions, overruns: the board's exit summary for the whole timed run (the menu and the
  settling wait included: nothing reads there, so all their conversions are overruns).
readings/s, in-mode: from the board's trace of the visit (first to last result read): result
  reads / averaging / seconds, and the conversions missed between the reads per conversion of
  the visit. With TRACE=1, readings/s = taken / averaging / wall-clock seconds of the visit.
bytes/read: bytes written to the pane during the visit (tmux pipe-pane) per reading.
key ms: A, then Enter, from tmux send-keys to its text in capture-pane (min/median/max of 7 each).
NOTE
echo "tmux alone (a key echoed by cat, same measure): $echoes ms; one reading pass at averaging 1 is 0.29 ms."
