#!/usr/bin/env bash
# Which inputs the coder can code, per kind of data: how many the plain greedy parse codes and
# how many the steered parse (the one incpack runs) codes, with the searches it needed. Prints
# a Markdown table (bench/LIMITS.md quotes it).
#
# Usage: scripts/limits.sh [--quick]   (--quick: 3 inputs per row instead of 10 or 12)
#
# It builds the release programs in $INCPACK_BUILD (default build/limits) and runs
# incpack_limits on the committed corpus (bench/corpus/); see bench/limits.cpp for the set.
set -euo pipefail

source "$(dirname "$0")/prelude.sh"
build=${INCPACK_BUILD:-$root/build/limits}
args=()
for arg in "$@"; do
  case $arg in
    --quick) args+=(--quick) ;;
    *) echo "usage: scripts/limits.sh [--quick]" >&2; exit 2 ;;
  esac
done

needs limits.sh cmake g++ make libpng-dev >&2
release "$build" -DINCPACK_BENCH=ON -DINCPACK_X86=OFF -- incpack_limits >&2

echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by scripts/limits.sh on" \
     "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)."
echo
"$build/bench/incpack_limits" "$root/bench/corpus" "${args[@]}"
