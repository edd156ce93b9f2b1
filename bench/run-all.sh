#!/usr/bin/env bash
# Runs every benchmark against one build tree (default: build), one after
# the other, so that none of them competes with another for a core:
#
#   make bench            or   bench/run-all.sh [BUILD_DIR]
#
# Each prints its own figures; see the top of each file for what they mean.
set -uo pipefail
build=${1:-build}
cmake --build "$build" -j "$(nproc)" --target adc786 nt786 e2e_driver driver_bench acquisition_bench export_bench console_bench serve_bench
status=0
run() { echo; echo "== $*"; "$@" || status=1; }
run "$build/driver_bench"
run "$build/console_bench" 100000
run "$build/acquisition_bench"
run "$(dirname "$0")/polled_bench.sh" "$build" 20
run "$build/export_bench"
run "$(dirname "$0")/probe_bench.sh" "$build"
run "$(dirname "$0")/watch_bench.sh" "$build" 20
run "$(dirname "$0")/plot_bench.sh" "$build" 3000000 3
run "$(dirname "$0")/stats_bench.sh" "$build" 19000000 3
run "$build/serve_bench"
exit $status
