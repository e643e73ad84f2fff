#!/usr/bin/env bash
# Compares incpack with gzip -9, xz -9e and zstd -19 on the same payloads and prints Markdown:
# the machine, a table of compressed size and time for the committed corpus (bench/corpus/: the
# same bytes on every machine), and a table of whole-run times on the benchmark's inputs. With
# --bench it also runs incpack_bench and adds its table.
#
# Usage: scripts/compare.sh [--bench] > bench/RESULTS.md
#
# It builds the release binaries in $INCPACK_BUILD (default build/compare) and works in a
# temporary directory of its own. incpack packs "s.s" without its first 8192 bytes, so each
# payload is written after 8192 zero bytes; the other tools compress the payload itself.
# incpack's size is the data a consumer gets: the merged stream plus the 2-byte start word.
# Times are wall-clock seconds of the whole program (incpack: load, both phases, comp.inc), the
# fastest of three runs, measured by the shell. Needs the Debian packages gzip, xz-utils and zstd.
set -euo pipefail

source "$(dirname "$0")/prelude.sh"
build=${INCPACK_BUILD:-$root/build/compare}
withbench=0
for arg in "$@"; do
  case $arg in
    --bench) withbench=1 ;;
    *) echo "usage: scripts/compare.sh [--bench]" >&2; exit 2 ;;
  esac
done

needs compare.sh gzip xz-utils zstd cmake g++ make libpng-dev -- gzip xz zstd cmake >&2
release "$build" -DINCPACK_BENCH=ON -DINCPACK_X86=OFF -- incpack incpack_bench >&2
incpack=$build/driver/incpack
bench=$build/bench/incpack_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs "$@" three times with stdin from /dev/null, its output kept in $work/out and $work/err;
# sets $secs to the fastest run's seconds and $rc to the last exit status.
timed() {
  local start end t best=
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    set +e
    "$@" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    set -e
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best=$t
    fi
  done
  secs=$best
}

# One table row for the payload file $1 named $2: size and time of each tool.
row() {
  local payload=$1 name=$2 bytes incsize inctime
  bytes=$(stat -c %s "$payload")
  mkdir -p "$work/run"
  rm -f "$work/run/comp.inc"
  { head -c 8192 /dev/zero; cat "$payload"; } >"$work/run/s.s"
  cd "$work/run"
  timed "$incpack"
  cd "$root"
  inctime=$secs
  if [ "$rc" -eq 0 ]; then
    incsize=$(awk '/Copmressed data size:/ { print $NF + 2 }' "$work/out")
  elif grep -q "nothing written" "$work/err"; then
    incsize="refused"
  else
    incsize="failed ($rc)"
  fi
  local cells="| $name | $bytes | $incsize | $inctime"
  local tool
  for tool in "gzip -9" "xz -9e" "zstd -19"; do
    timed sh -c "$tool -c -- \"\$1\" > \"\$2\"" sh "$payload" "$work/packed"
    if [ "$rc" -ne 0 ]; then
      cells="$cells | failed | $secs"
    else
      cells="$cells | $(stat -c %s "$work/packed") | $secs"
    fi
  done
  echo "$cells |"
}

header() {
  echo "| $1 | bytes | incpack bytes | incpack s | gzip -9 bytes | gzip -9 s | xz -9e bytes | xz -9e s | zstd -19 bytes | zstd -19 s |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
}

echo "# incpack against gzip, xz and zstd"
echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by scripts/compare.sh on $(nproc) CPUs" \
     "($(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)), $(uname -sm);" \
     "$(gzip --version | head -n 1), $(xz --version | head -n 1), $(zstd --version | head -n 1 | tr -d "*" | sed "s/^ *//; s/ *$//")."
echo
echo "## The corpus"
echo
echo "The files of bench/corpus/ (see its README), each whole file the payload. \"refused\":" \
     "incpack found no parse the format can code (its message names why) and wrote nothing."
echo
header file
for f in "$root"/bench/corpus/*; do
  case $f in *.md) continue ;; esac
  row "$f" "$(basename "$f")"
done
echo
echo "## The benchmark's inputs"
echo
echo "Each input cut to the largest length the format accepts, at most 4 MiB (as incpack_bench" \
     "measures it); the payloads come from incpack_bench --dump."
echo
mkdir -p "$work/inputs"
"$bench" --dump "$work/inputs" >/dev/null
header input
for name in text executable audio random all-equal two-letter period-3 near-runs; do
  [ -f "$work/inputs/$name.bin" ] && row "$work/inputs/$name.bin" "$name"
done
if [ "$withbench" -eq 1 ]; then
  echo
  echo "## incpack_bench"
  echo
  "$bench" | sed '1,2d'
fi
