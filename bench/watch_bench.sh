#!/usr/bin/env bash
# What adc786 watch costs: the share of a core its process takes while it
# follows a run of 1000 scans a second (one code, the highest rate any
# set-up allows) as a growing file and as a pipe, and while nothing comes
# (a recording that stopped growing). CPU is its user and system time from
# /proc over the span, at 100 ticks a second; it runs in a private tmux at
# 120x40, braille.
#
#   bench/watch_bench.sh [BUILD_DIR] [SECONDS]      (default build, 20)
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/adc786-watch-bench.XXXXXX")
server="adc786-watch-bench-$$"
phase=0
tmux_() { tmux -L "$server-$phase" -f /dev/null "$@"; }
cleanup() {
  for p in $(seq 0 "$phase"); do tmux -L "$server-$p" -f /dev/null kill-server 2>/dev/null || true; done
  [ -n "${scan:-}" ] && kill "$scan" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export LD_LIBRARY_PATH="$build/e2e-driver"
printf 'input.0 = sine 2 0.2\nnoise_uv = 20\n' > "$work/nt786sim.cfg"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Starts watch in tmux on a shell line (the last phase's server ended); its process id in pid.
start_watch() {
  tmux_ kill-server 2>/dev/null || true
  # The last phase's watch (and scan) gone first, so that the one measured is the new one.
  for _ in $(seq 50); do pgrep -f "^$build/adc786 (watch|scan)" >/dev/null && [ -z "${scan:-}" ] || break; sleep 0.1; done
  phase=$((phase + 1))
  tmux_ new-session -d -x 120 -y 40 -c "$work" "LC_ALL=C.UTF-8 $1"
  pid=""
  for _ in $(seq 100); do
    pid=$(pgrep -n -f "^$build/adc786 watch" || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
}

measure() {
  local pid=$1 label=$2 before after
  sleep 2  # past the start: the file read whole, the first screens
  before=$(ticks "$pid")
  sleep "$seconds"
  after=$(ticks "$pid")
  awk -v t=$((after - before)) -v s="$seconds" -v l="$label" \
    'BEGIN { printf "%-44s %5d ticks in %d s: %.2f%% of a core\n", l, t, s, t / s }'
}

# A growing file: scan writes it at 1000 scans a second.
cd "$work"
"$build/adc786" scan --codes 0 --rate 1000 --delay 0 --continuous --format csv --output run.csv --force \
  --quiet 2>/dev/null &
scan=$!
while [ ! -s "$work/run.csv" ]; do sleep 0.1; done
start_watch "exec $build/adc786 watch run.csv"
measure "$pid" "following a file at 1000 scans/s"
kill -TERM "$scan"; wait "$scan" || true; scan=""

# A run piped in at the same rate.
start_watch "$build/adc786 scan --codes 0 --rate 1000 --delay 0 --continuous --format csv --quiet 2>/dev/null | $build/adc786 watch -"
measure "$pid" "reading a pipe at 1000 scans/s"

# Idle: the file no longer grows (no end line: watch still follows it).
start_watch "exec $build/adc786 watch run.csv"
measure "$pid" "following a file that does not grow"
echo "scans in the file: $(grep -c '^[0-9]' "$work/run.csv")"
