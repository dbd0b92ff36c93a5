#!/usr/bin/env bash
# Configures and builds (RelWithDebInfo, Ninja).
#   scripts/build.sh [cmake options...]              into build/
#   scripts/build.sh --sanitize [cmake options...]   the whole suite with AddressSanitizer and
#                                                    UndefinedBehaviorSanitizer, into build-sanitize/;
#                                                    run it with: ctest --test-dir build-sanitize
# QRV_JOBS limits the parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QRV_JOBS:-$(nproc)}
dir=build
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  dir=build-sanitize
  set -- -DQRV_SANITIZE=ON "$@"
  # Leaks at exit of detached workers are not faults of the reader under test.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
