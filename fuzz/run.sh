#!/bin/sh
# Fuzzing: builds every fuzz target (fuzz/*_fuzz.cc) with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/ at the top
# of the tree, then runs each target for SECONDS seconds (default 60):
#
#     fuzz/run.sh 120
#
# Each target keeps its corpus in build-fuzz/corpus/<target>/ (seeded from
# fuzz/corpus/<target>/ when that exists) and writes what it finds (crash-*,
# leak-*, timeout-*) to build-fuzz/findings/<target>/. The script ends with
# a line per target and exits non-zero if any target found something.
# Needs clang with its libFuzzer runtime (Debian: clang, libclang-rt-dev or
# the clang package's own runtime) and libncurses-dev.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

status=0
summary=""
for source in "$root"/fuzz/*_fuzz.cc; do
  target=$(basename "$source" .cc)
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds="$root/fuzz/corpus/$target"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "== $target for ${seconds}s"
  if "$build/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" \
      >"$build/$target.log" 2>&1; then
    result="no findings"
  else
    result="FOUND something: see $findings and $build/$target.log"
    status=1
  fi
  # A crash prints the figures twice: the last ones count.
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | tail -n 1 | grep -o '[0-9]*$' || echo "?")
  summary="$summary$target: $runs runs in ${seconds}s, $result
"
done
printf '%s' "$summary"
exit $status
