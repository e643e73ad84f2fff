#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a fixed time on a scratch copy of
# its seed corpus in fuzz/corpus/<target without _fuzz>/. Any crash, hang, leak or sanitizer
# report fails the run. FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
source "$(dirname "$0")/prelude.sh"
cd "$root"
seconds=${FUZZ_SECONDS:-30}

needs fuzz.sh clang libclang-rt-14-dev cmake make libpng-dev
CC=clang CXX=clang++ cmake -S "$root" -B build/fuzz "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DINCPACK_FUZZ=ON -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF -DINCPACK_X86=OFF -DINCPACK_WERROR=ON
cmake --build build/fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in $(find build/fuzz -maxdepth 3 -type f -name '*_fuzz' -perm -u+x | sort); do
  name=$(basename "$target")
  corpus=$work/$name
  mkdir -p "$corpus"
  seeds=fuzz/corpus/${name%_fuzz}
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "== $name: ${seconds}s =="
  if ! (cd "$work" && "$root/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 "$corpus" </dev/null >"$work/$name.log" 2>&1); then
    tail -n 60 "$work/$name.log"
    echo "fuzz target $name failed" >&2
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work/$name.log" | tail -n 2 || true
  fi
done
exit $status
