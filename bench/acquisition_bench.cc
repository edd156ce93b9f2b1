// Timing of the board protocol and of sampling runs on the simulated board,
// in real time through the real driver binding (libnt786.so beside this
// program). A benchmark, not a test: it asserts nothing and prints figures.
// Its parts: scan_bench.h, scripted_bench.h, calibration_bench.h,
// readvolts_bench.h, machine_bench.h.
//
//   cmake --build build -j 4 --target acquisition_bench nt786 && build/acquisition_bench
//   build/acquisition_bench scan | calibration | readvolts    (one part only)
//   build/acquisition_bench scan --tsv FILE       (also keep the scan figures)
//   build/acquisition_bench scan --before FILE    (beside figures kept earlier)
//   bench/scan_before_after.sh REF                (REF's code against this tree's)
//   build/acquisition_bench scripted [--repeat N] (the same set-ups through adc786 scan)
//   build/acquisition_bench machine [--seconds S] (how often the machine stops a spinning thread)
//   build/acquisition_bench streamed [--repeat N] (streamed runs beside the run in memory, N runs a row)
//
// Every case runs in a child process in its own fresh working directory
// under $TMPDIR, with its own nt786sim.cfg, so the driver starts afresh and
// its log nt786lib.log is complete (flushed at the child's exit).
//
// Scan runs take the steps of every sampling run: PrepareSamplingRun (entry
// 1 selected, the settling wait), then AcquireScans. Each set-up runs twice: with trace = 2, read back from
// the board's log (bench/scan_trace.h), and with the trace off, read from the
// run's own record of its port accesses (bench/run_watch.h), so that what
// the trace's writes cost shows. Per set-up, in microseconds:
//   start lag       a scan's first status read minus its grid time t0 + k x
//                   period; t0 is the program's clock reading just before scan
//                   0, which a millisecond clock rounds down to the millisecond
//                   (the unit is told apart by the figures: on a microsecond
//                   grid no scan starts before scan 0's start + k x period)
//   delay - set     inter-channel delays between the points of a scan, from
//                   the selecting write to the next point's first status read
//   settling - set  the settling wait: the pause in port traffic before the run
//   sample - start  when the converter completed the result a scan's first
//                   conversion latched, from the board's phase in the trace
//                   (negative: sampled before the scan started)
// Beside them, the run watch's stops of the run's thread (20 us or more with
// nothing of its own between two steps: the machine's time, not the
// program's), and each scan that started 50 us or more late set beside the
// longest such stop before it. The machine part and both ends of the scan
// part show how often the machine stops a thread that does nothing but spin.
//
// The streamed part (streamed_bench.h) runs set-ups as adc786 scan streams
// them, asleep in their long waits, to a file, to /dev/null and to a slow
// pipe, beside the same set-up in memory, with the CPU of both threads.
//
// The scripted part runs the same set-ups as `adc786 scan` (the build's own,
// beside this program, on the simulated board) twice: standard error on a
// file, where no progress line is drawn, and on a pseudo-terminal, where it
// is; both beside the run stage's own run above, by their start lag.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/calibration_bench.h"
#include "bench/machine_bench.h"
#include "bench/readvolts_bench.h"
#include "bench/scan_bench.h"
#include "bench/scripted_bench.h"
#ifdef ADC786_STREAMED_BENCH
#include "bench/streamed_bench.h"
#endif

int main(int argc, char** argv) {
  bool scan = false, calibration = false, readings = false, scripted = false, machine = false, streamed = false;
  int repeat = 3;
  bool repeatGiven = false;
  double seconds = 10;
  std::string tsvPath, beforePath;
  for (int i = 1; i < argc; ++i) {
    const std::string part = argv[i];
    if (part == "scan") {
      scan = true;
    } else if (part == "calibration") {
      calibration = true;
    } else if (part == "readvolts") {
      readings = true;
    } else if (part == "scripted") {
      scripted = true;
    } else if (part == "machine") {
      machine = true;
    } else if (part == "streamed") {
      streamed = true;
    } else if (part == "--seconds" && i + 1 < argc) {
      seconds = std::max(0.1, atof(argv[++i]));
    } else if (part == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, atoi(argv[++i]));
      repeatGiven = true;
    } else if ((part == "--tsv" || part == "--before") && i + 1 < argc) {
      (part == "--tsv" ? tsvPath : beforePath) = argv[++i];
    } else {
      fprintf(stderr,
              "usage: %s [scan] [calibration] [readvolts] [scripted [--repeat N]] [machine [--seconds S]] "
              "[streamed [--repeat N]] [--tsv FILE] [--before FILE]\n",
              argv[0]);
      return 2;
    }
  }
  if (!scan && !calibration && !readings && !scripted && !machine && !streamed)
    scan = calibration = readings = scripted = machine = streamed = true;
  if (machine) PrintMachinePauses(seconds);
  if (calibration) BenchCalibration();
  if (readings) BenchReadings();
  if (scan) BenchScans(tsvPath, beforePath);
  if (scripted) BenchScripted(repeat);
#ifdef ADC786_STREAMED_BENCH
  if (streamed) BenchStreamed(repeatGiven ? repeat : 1);
#endif
  return 0;
}
