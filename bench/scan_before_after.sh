#!/usr/bin/env bash
# The scan timing of another commit's code beside this tree's, from one
# benchmark: REF's sources are unpacked under $TMPDIR (git archive, no
# checkout), this tree's scan benchmark is laid over them, both are built,
# and the two runs are printed side by side.
#
#   bench/scan_before_after.sh REF [BUILD_DIR]      (BUILD_DIR: build)
#   JOBS=4 by default; run it on a quiet machine, the figures are microseconds.
set -euo pipefail
ref=${1:?usage: $0 REF [BUILD_DIR]}
build=${2:-build}
jobs=${JOBS:-4}
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse --short "$ref^{commit}")
work=${TMPDIR:-/tmp}/adc786-scan-before-$commit

if [ ! -f "$work/src/CMakeLists.txt" ] && [ ! -f "$work/CMakeLists.txt" ]; then
  mkdir -p "$work"
  git -C "$here" archive "$commit" | tar -x -C "$work"
fi
for f in acquisition_bench.cc scan_trace.h scan_trace.cc run_watch.h run_watch.cc; do
  cp "$here/bench/$f" "$work/bench/$f"
done
# The older tree gathers its benchmarks from bench/*.cmake fragments: the
# scan benchmark joins it as one.
cat >"$work/bench/acquisition.cmake" <<'CMAKE'
add_library(scan_trace STATIC ${CMAKE_CURRENT_LIST_DIR}/scan_trace.cc)
target_include_directories(scan_trace PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(acquisition_bench ${CMAKE_CURRENT_LIST_DIR}/acquisition_bench.cc ${CMAKE_CURRENT_LIST_DIR}/run_watch.cc)
target_link_libraries(acquisition_bench PRIVATE adc_board adc_scan scan_trace)
# Its clock seam reads milliseconds: the run watch sees port accesses only.
target_compile_definitions(acquisition_bench PRIVATE RUN_WATCH_WITHOUT_CLOCK)
set_target_properties(acquisition_bench PROPERTIES BUILD_RPATH "\$ORIGIN")
add_dependencies(acquisition_bench nt786)
CMAKE
cmake -S "$work" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$jobs" --target acquisition_bench nt786 >/dev/null
cmake --build "$here/$build" -j "$jobs" --target acquisition_bench nt786 >/dev/null

echo "before: $commit ($work); after: this tree ($(git -C "$here" rev-parse --short HEAD)$(git -C "$here" diff --quiet || echo ', with changes'))"
"$work/build/acquisition_bench" scan --tsv "$work/before.tsv" >"$work/before.txt"
"$here/$build/acquisition_bench" scan --before "$work/before.tsv"
echo
echo "the before run ($work/before.txt):"
grep -E "load average|^[^ ].*: period" "$work/before.txt"
