#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `pulsemeter-cli analyse` end to end against `cat` of the same file from the page cache, on all
# the cores the shell may use and pinned to two (taskset -c 0,1): best wall time of N runs each,
# the ratio, and the analyse run's peak RSS.
# Usage: bench/analyse_vs_cat.sh [BUILD_DIR] [WAVE_FILE] [N]   (the 5,000,000-row 4-channel file
# is generated when missing, outside the repository; the generator takes about two minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
wave=${2:-/tmp/pulsemeter_5m.csv}
runs=${3:-5}
cli=${PM_CLI:-$build/apps/pulsemeter-cli/pulsemeter-cli}
[ -f "$wave" ] || python3 tools/make_example_wave.py --rows 5000000 --cycles 2000 -o "$wave"
cat "$wave" >/dev/null  # into the page cache

# best wall seconds of $runs runs of the command
best() {
  local b=1e9 t
  for _ in $(seq "$runs"); do
    t=$( { /usr/bin/time -f '%e' "$@" >/dev/null; } 2>&1 | tail -1)
    b=$(awk -v a="$b" -v c="$t" 'BEGIN { print (c < a ? c : a) }')
  done
  echo "$b"
}

for pin in "" "taskset -c 0,1"; do
  # /usr/bin/time's resolution is 10 ms: cat is timed over 10 passes in one shell.
  cat10=$(best $pin sh -c 'for i in 1 2 3 4 5 6 7 8 9 10; do cat "$1"; done' sh "$wave")
  catone=$(awk -v a="$cat10" 'BEGIN { printf "%.4f", a / 10 }')
  an=$(best $pin "$cli" analyse --type 4=Gate --max-periods 500000 "$wave")
  rss=$( { /usr/bin/time -f '%M' $pin "$cli" analyse --type 4=Gate --max-periods 500000 \
    "$wave" >/dev/null; } 2>&1 | tail -1)
  printf '%-16s cat %s s  analyse %s s  ratio %.1f  analyse peak RSS %d kB\n' \
    "${pin:-all cores}" "$catone" "$an" "$(awk -v a="$an" -v c="$catone" 'BEGIN { print a / c }')" "$rss"
done
