#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `pulsemeter-cli analyse` end to end against `cat` of the same file from the page cache, on all
# the cores the shell may use and pinned to two (taskset -c $PM_PIN, 0,1 unless set): the median
# wall time of N runs each (cat and analyse runs taken in turn, so that both see the same load),
# the ratio, and the analyse run's peak RSS.
# Usage: bench/analyse_vs_cat.sh [BUILD_DIR] [WAVE_FILE] [N]   (N 15 unless given; the
# 5,000,000-row 4-channel file is generated when missing, outside the repository; the generator
# takes about two minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
wave=${2:-/tmp/pulsemeter_5m.csv}
runs=${3:-15}
pin_cpus=${PM_PIN:-0,1}
cli=${PM_CLI:-$build/apps/pulsemeter-cli/pulsemeter-cli}
[ -f "$wave" ] || python3 tools/make_example_wave.py --rows 5000000 --cycles 2000 -o "$wave"
cat "$wave" >/dev/null  # into the page cache

# wall seconds of one run of the command (nanosecond clock)
wall() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for pin in "" "taskset -c $pin_cpus"; do
  cats=() ans=()
  for _ in $(seq "$runs"); do
    # cat is timed over 10 passes in one shell, so that the shell's start counts little
    cats+=("$(wall $pin sh -c 'for i in 1 2 3 4 5 6 7 8 9 10; do cat "$1"; done' sh "$wave")")
    ans+=("$(wall $pin "$cli" analyse --type 4=Gate --max-periods 500000 "$wave")")
  done
  catone=$(printf '%s\n' "${cats[@]}" | median | awk '{ printf "%.4f", $1 / 10 }')
  an=$(printf '%s\n' "${ans[@]}" | median)
  rss=$( { /usr/bin/time -f '%M' $pin "$cli" analyse --type 4=Gate --max-periods 500000 \
    "$wave" >/dev/null; } 2>&1 | tail -1)
  printf '%-16s cat %s s  analyse %s s  ratio %.1f  analyse peak RSS %d kB  (median of %d)\n' \
    "${pin:-all cores}" "$catone" "$an" "$(awk -v a="$an" -v c="$catone" 'BEGIN { print a / c }')" \
    "$rss" "$runs"
done
