#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak RSS and wall time of `pulsemeter-cli analyse` on a 5,000,000-row 4-channel wave file.
# Usage: bench/peak_rss.sh [BUILD_DIR] [WAVE_FILE]   (the file is generated when missing; the
# generator takes about two minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
wave=${2:-/tmp/pulsemeter_5m.csv}
[ -f "$wave" ] || python3 tools/make_example_wave.py --rows 5000000 --cycles 2000 -o "$wave"
/usr/bin/time -f 'peak RSS %M kB, wall %e s' "$build/apps/pulsemeter-cli/pulsemeter-cli" \
  analyse --type 4=Gate --max-periods 500000 "$wave" >/dev/null
