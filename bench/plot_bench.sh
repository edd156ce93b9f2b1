#!/usr/bin/env bash
# adc786 plot against gnuplot (pngcairo) and matplotlib drawing the same
# recording, one after the other in one run: a csv of SCANS scans of 4
# codes (sines with noise, one spike of 4 V in code 2), drawn as a PNG of
# 1200x800, each program's way (adc786: a panel a code; gnuplot and
# matplotlib: the 4 codes in 4 panels, lines). Prints the median wall time
# of RUNS runs of each and the ratios; the pictures stay in OUT_DIR.
#
#   bench/plot_bench.sh [BUILD_DIR] [SCANS] [RUNS] [OUT_DIR]   (default build, 3000000, 3, a temporary folder)
#
# gnuplot's cairo terminal strokes every segment of a noisy series (code 1
# here): it takes minutes where the others take seconds. A run of it that
# passes GNUPLOT_LIMIT seconds (1800) is cut off and shown as "> LIMIT".
set -euo pipefail
build=$(realpath "${1:-build}")
scans=${2:-3000000}
runs=${3:-3}
out=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/adc786-plot-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -z "$out" ] && out="$work" || mkdir -p "$out"
csv="$work/run.csv"

awk -v n="$scans" 'BEGIN {
  print "# adc786: scan"; print "# start: 2027-01-03T16:00:00.000+00:00"; print "# range: bipolar"
  print "# rate: 1000 Hz"; print "# codes: 0 1 2 3"; print "# scans: " n
  print "scan,time_s,code_0_mV,code_1_mV,code_2_mV,code_3_mV"
  srand(1)
  for (s = 1; s <= n; s++) {
    t = (s - 1) / 1000
    spike = (s == int(n * 0.6)) ? 4000 : 0
    printf "%d,%.6f,%.3f,%.3f,%.3f,%.3f\n", s, t, 2000 * sin(t / 60), 1250 + rand() * 0.05,
      -500 + 100 * sin(t / 7) + spike, 3000 * (s % 100000) / 100000
  }
  print "# end: " n " scans (complete)"
}' > "$csv"
echo "recording: $scans scans of 4 codes, $(du -h "$csv" | cut -f1)"

cat > "$work/mpl.py" <<'PY'
import sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
with open(sys.argv[1]) as f:
    data = np.loadtxt((line for line in f if line[:1].isdigit()), delimiter=",")
fig, axes = plt.subplots(4, 1, figsize=(12, 8), dpi=100, sharex=True)
for i, ax in enumerate(axes):
    ax.plot(data[:, 1], data[:, 2 + i], linewidth=0.8)
    ax.set_ylabel("code %d (mV)" % i)
axes[-1].set_xlabel("seconds")
fig.savefig(sys.argv[2])
PY

gp="set terminal pngcairo size 1200,800; set output '$out/gnuplot.png'; set datafile separator ',';
set multiplot layout 4,1; unset key;
plot '$csv' using 2:3 with lines; plot '$csv' using 2:4 with lines;
plot '$csv' using 2:5 with lines; plot '$csv' using 2:6 with lines; unset multiplot"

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

ours=$(median "$build/adc786" plot "$csv" -o "$out/adc786.png")
svg=$(median "$build/adc786" plot "$csv" -o "$out/adc786.svg")
limit=${GNUPLOT_LIMIT:-1800}
gnu=$(median timeout "$limit" gnuplot -e "$gp")
[ -s "$out/gnuplot.png" ] || gnu=">$limit"
mpl=$(median /usr/bin/python3 "$work/mpl.py" "$csv" "$out/matplotlib.png")
awk -v o="$ours" -v s="$svg" -v g="$gnu" -v m="$mpl" -v r="$runs" 'BEGIN {
  printf "median of %d runs: adc786 plot %.3f s (svg %.3f s), gnuplot pngcairo %s s, matplotlib %.3f s\n", r, o, s, g, m
  cut = substr(g, 1, 1) == ">"
  printf "gnuplot / adc786: %s%.1fx, matplotlib / adc786: %.1fx\n", cut ? "more than " : "", (cut ? substr(g, 2) : g) / o, m / o
}'
echo "pictures in $out"
