#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build-fuzz/ and runs each for
# a bounded time from the seed corpus in fuzz/corpus/<target>/.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS: time per target (default 60). TARGET: names such as wave_file or fuzz_wave_file
# (default: every target). Environment: PM_FUZZ_JOBS = targets run at the same time (default 1),
# PM_FUZZ_BUILD = build folder (default build-fuzz in the worktree), CXX_FUZZ = the clang++ to
# use (default clang++-14, else clang++).
#
# New inputs go to BUILD/corpus/<target>/ (the seed corpus stays as it is), anything found to
# BUILD/artifacts/<target>/, the fuzzer's output to BUILD/logs/<target>.log. Prints per target
# the executions run and whether anything was found; exits 1 when something was.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: fuzz/run.sh [SECONDS] [TARGET...]" >&2; exit 2; }
shift || true
all=(number wave_file wave_trans resume comparator dso_reply dso_block)
targets=()
for t in "$@"; do targets+=("${t#fuzz_}"); done
((${#targets[@]})) || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown target $t (known: ${all[*]})" >&2; exit 2; }
done

build=${PM_FUZZ_BUILD:-$root/build-fuzz}
jobs=${PM_FUZZ_JOBS:-1}

# The compiler: clang with libFuzzer's runtime.
cxx=${CXX_FUZZ:-}
if [[ -z $cxx ]]; then
  if command -v clang++-14 >/dev/null; then cxx=clang++-14
  elif command -v clang++ >/dev/null; then cxx=clang++
  fi
fi
if [[ -z $cxx ]] || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "Installing clang-14 and its libFuzzer runtime ..."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      clang-14 libclang-rt-14-dev >/dev/null
    cxx=clang++-14
  else
    echo "fuzz/run.sh needs clang++ with libFuzzer (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 2
  fi
fi

build_jobs=$(nproc)
((build_jobs > 4)) && build_jobs=4
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$build_jobs" >/dev/null

mkdir -p "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run_one() {
  local t=$1
  local work="$build/corpus/$t" artifacts="$build/artifacts/$t/" log="$build/logs/$t.log"
  mkdir -p "$work" "$artifacts"
  local seeds=()
  [[ -d fuzz/corpus/$t ]] && seeds=("fuzz/corpus/$t")
  local status=0
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "${seeds[@]}" >"$log" 2>&1 ||
    status=$?
  echo "$status" >"$build/logs/$t.status"
}

for t in "${targets[@]}"; do
  rm -f "$build/logs/$t.status"
  run_one "$t" &
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
done
wait

found=0
printf '%-12s %14s %8s  %s\n' target executions corpus result
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  units=$(find "$build/corpus/$t" -type f | wc -l)
  status=$(cat "$build/logs/$t.status" 2>/dev/null || echo "?")
  artifacts=$(find "$build/artifacts/$t" -type f -newer "$build/fuzz_$t" 2>/dev/null | wc -l)
  if [[ $status == 0 ]]; then
    result="nothing found"
  else
    found=1
    what=$(grep -m1 -E '^(==[0-9]+==ERROR|\*\*\* fuzz check failed|.*runtime error)' "$log" || true)
    result="FOUND (exit $status, $artifacts input(s) in $build/artifacts/$t): ${what:-see $log}"
  fi
  printf '%-12s %14s %8s  %s\n' "$t" "${runs:-?}" "$units" "$result"
done
exit "$found"
