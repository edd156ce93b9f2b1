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
# The older tree's bench/ is replaced by this tree's acquisition benchmark
# alone, built by its own acquisition.cmake.
rm -rf "$work/bench"
mkdir -p "$work/bench"
cp "$here"/bench/*.cc "$here"/bench/*.h "$work/bench/"
cp "$here/bench/acquisition.cmake" "$work/bench/CMakeLists.txt"
if ! grep -q ReadMicros "$work/src/board/clock.h"; then
  # Its clock seam reads milliseconds: the run watch sees port accesses only.
  echo 'target_compile_definitions(acquisition_bench PRIVATE RUN_WATCH_WITHOUT_CLOCK)' >>"$work/bench/CMakeLists.txt"
fi
if [ ! -f "$work/src/board/sampling_run.h" ]; then
  # A tree from before the board's description and the one start of a
  # sampling run: the names the benchmark takes, from its own calls, as its
  # earlier benchmark made them.
  cp "$here/src/board/model786.h" "$work/src/board/model786.h"
  grep -q kCompletedScansEntry "$work/src/settings/configuration.h" ||
    echo 'inline constexpr std::size_t kCompletedScansEntry = 33;' >>"$work/src/settings/configuration.h"
  grep -q InitDriver "$work/src/board/driver_binding.h" ||
    echo 'inline bool InitDriver(uint8_t level) { return DLL_Init(level); }' >>"$work/src/board/driver_binding.h"
  cat >"$work/src/board/sampling_run.h" <<'HEADER'
#pragma once
#include "board/converter.h"
#include "board/driver_binding.h"
template <typename Settle>
void PrepareSamplingRun(Configuration& cfg, Settle settle) {
  cfg.controlCodes[cfg.pointsPerScan + 1] = cfg.controlCodes[1];
  WritePortByte(cfg.adcAddress, (cfg.polarity + cfg.controlCodes[1]) & 0xFF);
  settle(cfg);
}
HEADER
  mkdir -p "$work/src/screens"
  printf '#pragma once\n#include "board/converter.h"\n' >"$work/src/screens/settling_notice.h"
fi
cmake -S "$work" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$jobs" --target acquisition_bench nt786 >/dev/null
cmake --build "$here/$build" -j "$jobs" --target acquisition_bench nt786 >/dev/null

echo "before: $commit ($work); after: this tree ($(git -C "$here" rev-parse --short HEAD)$(git -C "$here" diff --quiet || echo ', with changes'))"
"$work/build/acquisition_bench" scan --tsv "$work/before.tsv" >"$work/before.txt"
"$here/$build/acquisition_bench" scan --before "$work/before.tsv"
echo
echo "the before run ($work/before.txt):"
grep -E "load average|^[^ ].*: period" "$work/before.txt"
