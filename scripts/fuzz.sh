#!/usr/bin/env bash
# Builds the fuzz drivers of tests/fuzz with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs each for a bounded time on its seed corpus (tests/fuzz/corpus/<name>). Not part of the
# test command.
#
#   scripts/fuzz.sh [--engine afl|loop] [--seconds N] [name...]
#
# afl   afl-fuzz (Debian package afl++) on drivers compiled with afl-g++ (forkserver mode, one
#       input per run). The GCC plugin (afl-g++-fast) is used when it loads; Debian 12's plugin
#       refuses the packaged compiler, so afl-g++ with its assembler instrumentation is the
#       fallback.
# loop  our own in-process mutation loop linked to the same entry points (tests/fuzz/
#       fuzz_loop_main.cpp): no coverage feedback, but fast and always available.
# The default engine is afl when afl-fuzz and afl-g++ exist, else loop. Each driver runs N
# seconds (default 120); QRV_JOBS limits the build's parallel jobs (default 3). A fault stops the
# script with the sanitizer's report; the input is kept (afl: in the output folder's crashes,
# loop: fuzz-crash-<driver>.bin).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
engine=""
seconds=120
names=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --engine) engine=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
if [[ -z "$engine" ]]; then
  if command -v afl-fuzz >/dev/null && command -v afl-g++ >/dev/null; then engine=afl; else engine=loop; fi
fi
if [[ ${#names[@]} -eq 0 ]]; then
  for d in tests/fuzz/corpus/*/; do names+=("$(basename "$d")"); done
fi

dir=build-fuzz-$engine
cmake_args=(-S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON -DQRV_FUZZ_ENGINE="$engine"
            -DQRV_SANITIZE=ON -DQRV_BUILD_TESTS=OFF -DQRV_BUILD_BENCH=OFF)
if [[ "$engine" == afl ]]; then
  cxx=afl-g++
  # The plugin mode needs a plugin built for this very compiler.
  if echo 'int main(){}' | AFL_QUIET=1 afl-g++-fast -x c++ - -o /dev/null >/dev/null 2>&1; then cxx=afl-g++-fast; fi
  cc=${cxx/++/cc}
  cmake_args+=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc")
  export AFL_QUIET=1
fi
if command -v ccache >/dev/null && [[ "$engine" == loop ]]; then
  cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake "${cmake_args[@]}" >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("fuzz_$n"); done
cmake --build "$dir" -j "${QRV_JOBS:-3}" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
status=0
for n in "${names[@]}"; do
  corpus=$root/tests/fuzz/corpus/$n
  if [[ "$engine" == afl ]]; then
    out=$dir/afl-$n
    rm -rf "$out"
    AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1 \
      afl-fuzz -i "$corpus" -o "$out" -m none -t 2000 -V "$seconds" -- "$dir/tests/fuzz/fuzz_$n" @@ >"$out.log" 2>&1 || true
    stats=$out/default/fuzzer_stats
    crashes=$(awk -F: '/^saved_crashes/ {gsub(/ /,"",$2); print $2}' "$stats" 2>/dev/null || echo "?")
    hangs=$(awk -F: '/^saved_hangs/ {gsub(/ /,"",$2); print $2}' "$stats" 2>/dev/null || echo "?")
    execs=$(awk -F: '/^execs_done/ {gsub(/ /,"",$2); print $2}' "$stats" 2>/dev/null || echo "?")
    echo "fuzz_$n: afl-fuzz ${seconds} s, $execs runs, $crashes crashes, $hangs hangs"
    if [[ "$crashes" != 0 || "$hangs" != 0 ]]; then status=1; fi
  else
    "$dir/tests/fuzz/fuzz_$n" "$corpus" "$seconds" || { echo "fuzz_$n: FAULT (input in fuzz-crash-fuzz_$n.bin)"; status=1; }
  fi
done
exit $status
