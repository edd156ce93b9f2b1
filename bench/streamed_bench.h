// The streamed scan benchmark: set-ups run as the scripted scan runs them
// (asleep in their long waits, each scan through the queue to a writer
// thread) to a file, to /dev/null and to a pipe whose reader is slow, beside
// the same set-up run in memory as the scanning mode runs it, all in one run
// of the benchmark.
#pragma once

// Each set-up's ways run `repeat` times, in turn, and each row pools them:
// a single run's p99 lag rests on its few latest scans, which the machine's
// timer ticks decide as much as the program does.
void BenchStreamed(int repeat);
