#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the whole suite twice (a
# normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build), then runs every
# fuzz target for a short fixed time, the targets side by side (scripts/fuzz.sh). It ends by
# printing how long it took.
set -euo pipefail
source "$(dirname "$0")/prelude.sh"
cd "$root"
started=$(date +%s)

needs check.sh  # everything the suite needs
jobs=${JOBS:-$jobs}  # JOBS: build and test jobs (default: one a core)

build_and_test() {  # dir, cmake options...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" "${gen[@]}" -DINCPACK_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 </dev/null)
}

echo "== normal build =="
build_and_test build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== sanitizer build (address, undefined) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_and_test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DINCPACK_SANITIZE=ON -DINCPACK_BENCH=OFF

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz targets =="
  scripts/fuzz.sh
fi
echo "all checks passed in $(( $(date +%s) - started )) s"
