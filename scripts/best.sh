#!/usr/bin/env bash
# The table of the best parse in bench/BEST.md: on the fixed corpus
# (bench/corpus: text, C headers, executables) and on generated audio and an image, the sizes
# and times of the greedy parse, the best parse (bestplan, coded), gzip -9, zopfli, xz -9e and
# zstd -19, and the ratios; then the targets' figures; then the best parse on long repeats
# (incpack_bestbench --repeats). Prints Markdown on standard output.
#
# Usage: scripts/best.sh [--runs N]   (times: the fastest of N runs, default 3)
#
# It builds the release benchmark in $INCPACK_BUILD (default build/best) and works in a
# temporary directory of its own. incpack's sizes are what a consumer gets: the merged bytes
# plus the 2-byte start word, greedy being the default run's code and --best the smallest plan
# of the best parse that the coder takes (packbest); a star marks an input where the coder
# takes no plan of the search (an empty interval late in a long stream), whose size is then
# the adaptive model's ideal length of the plan. The other tools' sizes are their files (gzip
# and zopfli: the gzip container without a name). Times are wall-clock seconds: incpack's from
# incpack_bestbench (data in memory to merged bytes: parse, coding, self-check), the others
# measured by the shell around the whole program.
# Memory: the peak resident memory of a process running the best parse above that of the same
# process doing nothing (both hold the inputs), and above that of one running the default run
# on the same input (what --best adds to it).
set -euo pipefail

source "$(dirname "$0")/prelude.sh"
build=${INCPACK_BUILD:-$root/build/best}
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: scripts/best.sh [--runs N]" >&2; exit 2 ;;
  esac
done

needs best.sh gzip zopfli xz-utils zstd cmake g++ make libpng-dev -- gzip zopfli xz zstd cmake >&2
release "$build" -DINCPACK_BENCH=ON -DINCPACK_X86=OFF -- incpack_bestbench >&2
bench=$build/bench/incpack_bestbench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
for f in "$root"/bench/corpus/*.txt "$root"/bench/corpus/*.h "$root"/bench/corpus/*.elf; do
  files+=("$f")
done
mkdir -p "$work/in"
"$bench" --dump "$work/in" "${files[@]}"
"$bench" --runs "$runs" "${files[@]}" >"$work/bench.tsv"

# Runs the shell command $1 on file $2 $runs times, output to $work/packed; sets $secs to the
# fastest run's seconds and $size to the output's bytes.
timed() {
  local start end t best=
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    sh -c "$1" sh "$2" "$work/packed" </dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best=$t
    fi
  done
  secs=$best
  size=$(stat -c %s "$work/packed")
}

kind() {
  case $1 in
    *.txt) echo text ;;
    *.h) echo "C headers" ;;
    *.elf) echo executable ;;
    *.wav) echo audio ;;
    *.pgm) echo image ;;
    *) echo other ;;
  esac
}

echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by scripts/best.sh on $(nproc) CPUs" \
     "($(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)), $(uname -sm)."
echo
echo "| input | kind | bytes | greedy | --best | best/greedy | gzip -9 | zopfli | xz -9e | zstd -19 | --best s | xz -9e s | zopfli s | best/xz time | --best MiB | default MiB | added B/byte |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
summary=$work/summary
: >"$summary"
tail -n +2 "$work/bench.tsv" | while IFS=$'\t' read -r name bytes greedy greedys best bests peak perbyte defpeak added; do
  file=$work/in/$name
  timed 'gzip -9 -n -c <"$1" >"$2"' "$file"; gz=$size
  timed 'zopfli -c "$1" >"$2"' "$file"; zo=$size; zos=$secs
  timed 'xz -9e -c <"$1" >"$2"' "$file"; xzb=$size; xzs=$secs
  timed 'zstd -19 -q -c <"$1" >"$2"' "$file"; zs=$size
  k=$(kind "$name")
  g=${greedy%\*}; b=${best%\*}
  ratio=$(awk -v b="$b" -v g="$g" 'BEGIN { printf "%.3f", b / g }')
  tratio=$(awk -v b="$bests" -v x="$xzs" 'BEGIN { printf "%.1f", (x > 0 ? b / x : 0) }')
  echo "| $name | $k | $bytes | $greedy | $best | $ratio | $gz | $zo | $xzb | $zs | $bests | $xzs | $zos | $tratio | $peak | $defpeak | $added |"
  echo "$k $bytes $g $b $gz $bests $xzs $perbyte $peak $added" >>"$summary"
done
echo
awk '
  { kind = $1 == "C" ? "headers" : $1; off = $1 == "C" ? 1 : 0
    bytes = $(2 + off); g = $(3 + off); b = $(4 + off); gz = $(5 + off); s = $(6 + off); x = $(7 + off); pb = $(8 + off)
    if (kind == "text" || kind == "headers" || kind == "executable") {
      n++; sum += 1 - b / g
      if (b > gz) overgz++
    }
    if (b > g) overgreedy++
    if (bytes >= 100000) { per = s * 200000 / bytes; if (per > maxper) maxper = per }
    if (x > 0 && s / x > maxx) maxx = s / x
    if (bytes >= 100000 && pb > maxpb) maxpb = pb
    if (bytes >= 100000 && $(9 + off) > maxmb) maxmb = $(9 + off)
    if (bytes >= 100000 && $(10 + off) > maxadd) maxadd = $(10 + off)
  }
  END {
    printf "- text, C headers and executables (%d inputs): --best is %.1f%% smaller than greedy on average;", n, 100 * sum / n
    printf " larger than gzip -9 on %d of them\n", overgz
    printf "- inputs where --best is larger than greedy: %d\n", overgreedy
    printf "- time on inputs of 100 KB or more: at most %.2f s per 200 KB; on every input at most %.1f times the time of xz -9e\n", maxper, maxx
    printf "- memory on inputs of 100 KB or more: at most %.1f MiB above the process at rest, %.1f bytes per input byte;", maxmb, maxpb
    printf " above the default run on the same input at most %.1f bytes per input byte\n", maxadd
  }' "$summary"
# Long repeats: the best parse's time per byte on periodic data and a Fibonacci word against
# its time per byte on 512 KiB of the corpus's text.
echo
"$bench" --repeats --runs "$runs" "$root"/bench/corpus/*.txt "$root"/bench/corpus/*.h
