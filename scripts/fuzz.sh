#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs them side by side, each for a fixed time on a
# scratch copy of its seed corpus in fuzz/corpus/<target without _fuzz>/. Any crash, hang, leak
# or sanitizer report fails the run. FUZZ_SECONDS sets the time per target (default 30);
# FUZZ_JOBS how many run at once (default: every target, at most one a core).
set -euo pipefail
source "$(dirname "$0")/prelude.sh"
cd "$root"
seconds=${FUZZ_SECONDS:-30}
cores=$(nproc 2>/dev/null || echo 2)

needs fuzz.sh clang libclang-rt-14-dev cmake make
CC=clang CXX=clang++ cmake -S "$root" -B build/fuzz "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DINCPACK_FUZZ=ON -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF -DINCPACK_X86=OFF -DINCPACK_WERROR=ON
cmake --build build/fuzz -j "$cores"

targets=$(find build/fuzz -maxdepth 3 -type f -name '*_fuzz' -perm -u+x | sort)
count=$(echo "$targets" | wc -w)
jobs=${FUZZ_JOBS:-$(( cores < count ? cores : count ))}
[ "$jobs" -ge 1 ] || jobs=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fuzzone() {  # target: runs it, leaves its log and writes its status to $work/NAME.status
  local target=$1 name
  name=$(basename "$target")
  local corpus=$work/$name
  mkdir -p "$corpus"
  local seeds=fuzz/corpus/${name%_fuzz}
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  mkdir -p "$work/$name.run"  # crash files land in the target's own directory
  if (cd "$work/$name.run" && "$root/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" </dev/null >"$work/$name.log" 2>&1); then
    echo 0 >"$work/$name.status"
  else
    echo 1 >"$work/$name.status"
  fi
}

echo "== $count fuzz targets, ${seconds}s each, $jobs at a time =="
running=0
for target in $targets; do
  fuzzone "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
for target in $targets; do
  name=$(basename "$target")
  if [ "$(cat "$work/$name.status" 2>/dev/null || echo 1)" != 0 ]; then
    tail -n 60 "$work/$name.log"
    echo "fuzz target $name failed" >&2
    status=1
  else
    echo "$name: $(grep -E 'stat::number_of_executed_units' "$work/$name.log" | tail -n 1 || true)"
  fi
done
exit $status
