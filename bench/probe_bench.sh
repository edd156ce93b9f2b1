#!/usr/bin/env bash
# How long adc786 probe --all takes on the simulated board, from start to
# exit: with no board at any address (one search window of 10 s, nothing to
# calibrate) and with the board at 584 (the window, then its calibration).
#
#   bench/probe_bench.sh [BUILD_DIR] [RUNS]      (default build, 3)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/adc786-probe-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
for board in none 584; do
  echo "address = $board" >"$work/nt786sim.cfg"
  printf 'probe --all, board at %-4s:' "$board"
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    (cd "$work" && LD_LIBRARY_PATH="$build/e2e-driver" "$build/adc786" probe --all >/dev/null 2>&1) || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf " %.3f s", b - a }'
  done
  echo
done
