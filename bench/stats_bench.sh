#!/usr/bin/env bash
# adc786 stats against GNU datamash over the same recording, one after the
# other in one run: a csv of SCANS scans of 4 codes in scan's own layout
# (comment lines, header row, rows, '# stats:' lines, '# end:'; 19 million
# scans make about 1 GB), read warm from the page cache. datamash takes the
# mean and the sample standard deviation of the 4 value columns; adc786
# stats all of its figures (count, mean, deviation in uV and counts,
# extremes, peak to peak, bits, drift) of the same columns. Prints the
# median wall time of RUNS runs of each, the megabytes a second, their
# ratio, and each one's peak memory.
#
#   bench/stats_bench.sh [BUILD_DIR] [SCANS] [RUNS]   (default build, 19000000, 3)
set -euo pipefail
command -v datamash >/dev/null || { echo "stats_bench.sh needs GNU datamash (apt-get install datamash)" >&2; exit 1; }
build=$(realpath "${1:-build}")
scans=${2:-19000000}
runs=${3:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/adc786-stats-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
csv="$work/run.csv"

awk -v n="$scans" 'BEGIN {
  print "# adc786: scan"; print "# start: 2027-01-03T16:00:00.000+00:00"; print "# address: 560"
  print "# clock: 3.58 MHz class"; print "# range: bipolar"; print "# averaging: 1"
  print "# rate: 1000.000000 Hz"; print "# delay: 0 ms"; print "# codes: 0 1 2 3"; print "# scans: " n
  print "scan,time_s,code_0_mV,code_1_mV,code_2_mV,code_3_mV"
  srand(1)
  for (s = 1; s <= n; s++) {
    t = (s - 1) / 1000
    printf "%d,%.6f,%.3f,%.3f,%.3f,%.3f\n", s, t, 1250 + (rand() - 0.5) * 0.05, -2500 + (rand() - 0.5) * 0.05,
      4096 + t * 1e-6, 2000 * sin(t / 60)
  }
  print "# end: " n " scans (complete)"
}' > "$csv"
bytes=$(stat -c %s "$csv")
echo "recording: $scans scans of 4 codes, $((bytes / 1000000)) MB"
cat "$csv" > /dev/null  # into the page cache, for both

# The median of RUNS wall times of a command, in seconds.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# Peak resident memory of one run, in MB.
peak() {
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}

datamash_args=(-t, -C --header-in mean 3 sstdev 3 mean 4 sstdev 4 mean 5 sstdev 5 mean 6 sstdev 6)
echo "adc786 stats: $("$build/adc786" stats --format csv "$csv" | tail -n +2 | cut -d, -f2-5 | tr '\n' ' ')"
echo "datamash:     $(datamash "${datamash_args[@]}" < "$csv")"
ours=$(median "$build/adc786" stats "$csv")
theirs=$(median sh -c "datamash ${datamash_args[*]} < '$csv'")
our_peak=$(peak "$build/adc786" stats "$csv")
their_peak=$(peak sh -c "datamash ${datamash_args[*]} < '$csv'")
awk -v o="$ours" -v d="$theirs" -v b="$bytes" -v r="$runs" -v op="$our_peak" -v dp="$their_peak" 'BEGIN {
  printf "median of %d runs over %d MB:\n", r, b / 1e6
  printf "  %-40s %8.3f s %8.0f MB/s %8s MB peak\n", "adc786 stats (every figure, 4 codes)", o, b / 1e6 / o, op
  printf "  %-40s %8.3f s %8.0f MB/s %8s MB peak\n", "datamash mean + sstdev (4 columns)", d, b / 1e6 / d, dp
  printf "  datamash / adc786 stats: %.1fx\n", d / o
}'
