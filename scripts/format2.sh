#!/usr/bin/env bash
# Format 2 against the best context packers, against itself before its final form, and within
# its bounds, as issue 20 asks it measured. Prints Markdown:
# - the table of the size-coders' cells (the first 1, 2, 4, 8 and 16 KB of eight files of
#   bench/corpus; apache2.txt's 16 KB cell is the whole 11358-byte file): data bytes of
#   upkr 0.2.3 -9 (external figures, quoted from the issue, measured 2026-12-31 outside the
#   project: never run here), of format 2 before (the packer of commit 6b64d7c, built here in
#   a temporary directory) and of format 2 now, with the geometric mean over the 40 cells and
#   the cells larger than upkr's;
# - the whole files of bench/corpus, before and now;
# - data + routine for the cells: the 16-bit and the 32-bit routine's sizes as the builds
#   measure them, before and now;
# - the time of `incpack --format 2` before and now, side by side in this one run, on every
#   cell, on the 64 KB prefixes and on the whole files (the fastest of RUNS runs each);
# - memory and time on 4 MiB inputs (incpack_f2limits; F2LIMITS_SIZES overrides the sizes).
#
# Usage: scripts/format2.sh > bench/FORMAT2.md
# Builds the release binaries in $INCPACK_BUILD (default build/format2) and the packer of
# 6b64d7c in a temporary directory. Needs git, cmake, g++ and nasm.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${INCPACK_BUILD:-$root/build/format2}
runs=${RUNS:-3}
limits=${F2LIMITS_SIZES:-4194304}
before=6b64d7c
"$root/scripts/deps.sh" cmake g++ make nasm binutils git >&2
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF \
    -DINCPACK_BENCH=ON -DINCPACK_X86=ON
  cmake --build "$build" -j "$(nproc)" --target incpack incpack_f2limits incdecode_x86
  mkdir -p "$work/old"
  git -C "$root" archive "$before" | tar -x -C "$work/old"
  cmake -S "$work/old" -B "$work/old/build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF \
    -DINCPACK_BENCH=OFF -DINCPACK_X86=ON
  cmake --build "$work/old/build" -j "$(nproc)" --target incpack incdecode_x86
} >&2
new=$build/driver/incpack
old=$work/old/build/driver/incpack
r16=$(cat "$build/decoders/x86/incdecode2_16_size.txt")
r32=$(cat "$build/decoders/x86/incdecode2_size.txt")
o16=$(cat "$work/old/build/decoders/x86/incdecode2_16_size.txt")
o32=$(cat "$work/old/build/decoders/x86/incdecode2_size.txt")

# The data bytes of a format 2 include file (its db values).
databytes() { awk '/^db /{ n += split(substr($0, 4), v, ",") } END { print n + 0 }' "$1"; }
# The fastest of $runs runs of a packer on a file, in seconds; the include file in $3.
timed() {
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$1" -q --format 2 "$2" "$3"
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v c="$best" 'BEGIN { d = b - a; print (c == "" || d < c) ? d : c }')
  done
  echo "$best"
}

# file, KB, upkr -9 (issue 20, external, 2026-12-31)
cells="cat.elf 1 302|cat.elf 2 398|cat.elf 4 1054|cat.elf 8 1286|cat.elf 16 5717
grep.elf 1 336|grep.elf 2 448|grep.elf 4 626|grep.elf 8 1915|grep.elf 16 2675
sed.elf 1 293|sed.elf 2 469|sed.elf 4 641|sed.elf 8 1941|sed.elf 16 4169
apache2.txt 1 482|apache2.txt 2 885|apache2.txt 4 1486|apache2.txt 8 2698|apache2.txt 16 3804
gpl3.txt 1 493|gpl3.txt 2 885|gpl3.txt 4 1729|gpl3.txt 8 3225|gpl3.txt 16 5808
lgpl21.txt 1 524|lgpl21.txt 2 931|lgpl21.txt 4 1682|lgpl21.txt 8 3134|lgpl21.txt 16 5560
licenses.txt 1 508|licenses.txt 2 904|licenses.txt 4 1722|licenses.txt 8 3042|licenses.txt 16 5880
headers.h 1 571|headers.h 2 869|headers.h 4 1635|headers.h 8 2634|headers.h 16 4026"

: >"$work/cells.txt"
while IFS= read -r line; do
  IFS='|' read -ra row <<<"$line"
  for c in "${row[@]}"; do
    read -r f kb upkr <<<"$c"
    p=$work/$f.$kb
    head -c $((kb * 1024)) "$root/bench/corpus/$f" >"$p"
    to=$(timed "$old" "$p" "$p.old.inc")
    tn=$(timed "$new" "$p" "$p.new.inc")
    echo "$f $kb $upkr $(databytes "$p.old.inc") $(databytes "$p.new.inc") $to $tn $(stat -c %s "$p")" >>"$work/cells.txt"
  done
done <<<"$cells"

echo "# Format 2: the size-coders' table, its time and memory"
echo
echo "Produced by \`scripts/format2.sh\` on $(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores."
echo "Data bytes (the R byte included). upkr: upkr 0.2.3 -9, external figures quoted from"
echo "issue 20 (measured 2026-12-31 outside the project; upkr is never run here). Before: format 2"
echo "of commit $before, built and run in this run; now: this tree's. apache2.txt's 16 KB cell"
echo "is the whole 11358-byte file."
echo
echo "| file | KB | upkr | before | now | now/upkr | now/before |"
echo "|---|---:|---:|---:|---:|---:|---:|"
awk '{ printf "| %s | %d | %d | %d | %d | %.3f | %.3f |\n", $1, $2, $3, $4, $5, $5 / $3, $5 / $4 }' "$work/cells.txt"
echo
awk '
  { n++; lu += log($5 / $3); lb += log($4 / $3); if ($5 > $3) { over++; list = list " " $1 "." $2 "K (" $5 " > " $3 ")" }
    if ($4 > $3) bover++; tot += $5; btot += $4 }
  END {
    printf "- now against upkr, geometric mean over the %d cells: %.4f (before: %.4f)\n", n, exp(lu / n), exp(lb / n)
    printf "- cells larger than upkr'"'"'s: %d of %d%s (before: %d)\n", over, n, over ? ":" list : "", bover
    printf "- all cells: %d bytes now, %d before (%.2f%%)\n", tot, btot, 100 * (tot / btot - 1)
  }' "$work/cells.txt"

echo
echo "## Whole files"
echo
echo "| file | bytes | before | now | now/before | before s | now s | now/before time |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
: >"$work/whole.txt"
for f in apache2.txt lgpl21.txt gpl3.txt licenses.txt headers.h cat.elf sed.elf grep.elf; do
  p=$root/bench/corpus/$f
  to=$(timed "$old" "$p" "$work/$f.old.inc")
  tn=$(timed "$new" "$p" "$work/$f.new.inc")
  echo "$f $(stat -c %s "$p") $(databytes "$work/$f.old.inc") $(databytes "$work/$f.new.inc") $to $tn" >>"$work/whole.txt"
done
awk '{ printf "| %s | %d | %d | %d | %.3f | %.2f | %.2f | %.2f |\n", $1, $2, $3, $4, $4 / $3, $5, $6, $6 / $5 }' "$work/whole.txt"
echo
awk '{ if ($4 > $3) { over++; list = list " " $1 }; t += $4; b += $3 }
  END { printf "- whole files larger than before: %d%s; all of them %d bytes now, %d before (%.2f%%)\n",
          over, over ? ":" list : "", t, b, 100 * (t / b - 1) }' "$work/whole.txt"

echo
echo "## Data + routine"
echo
echo "The cells' data with the 16-bit routine \`incdecode2_16\` ($r16 bytes now, $o16 before) and"
echo "with the 32-bit routine \`incdecode2\` ($r32 bytes now, $o32 before), as the builds measure"
echo "them; the means are over the eight cells of each size."
echo
echo "| KB | before + $o16 | now + $r16 | now/before | before + $o32 | now + $r32 | now/before |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
awk -v o16="$o16" -v r16="$r16" -v o32="$o32" -v r32="$r32" '
  { k = $2; n[k]++; b[k] += $4; w[k] += $5 }
  END {
    for (i = 1; i <= 16; i *= 2) {
      bb = b[i] / n[i]; ww = w[i] / n[i]
      printf "| %d | %.1f | %.1f | %.3f | %.1f | %.1f | %.3f |\n", i, bb + o16, ww + r16, (ww + r16) / (bb + o16),
        bb + o32, ww + r32, (ww + r32) / (bb + o32)
    }
  }' "$work/cells.txt"

echo
echo "## Time"
echo
echo "\`incpack -q --format 2 FILE OUT\`, before and now, side by side in this run (the fastest of"
echo "$runs runs each, seconds): every cell, the 64 KB prefixes, the whole files, and 1 to 64 KB of"
echo "the inputs of the memory table below (repeated text, random a/b, random bytes, period-7 with"
echo "0.2% noise). The bounds: now at most 10 times before on every payload up to 64 KB, at most 3"
echo "times beyond."
echo
echo "| payload | bytes | before s | now s | now/before |"
echo "|---|---:|---:|---:|---:|"
: >"$work/times.txt"
awk '{ printf "%s.%dK %d %s %s\n", $1, $2, $8, $6, $7 }' "$work/cells.txt" >>"$work/times.txt"
for f in apache2.txt lgpl21.txt gpl3.txt licenses.txt headers.h cat.elf sed.elf grep.elf; do
  size=$(stat -c %s "$root/bench/corpus/$f")
  [ "$size" -gt 65536 ] || continue
  p=$work/$f.64
  head -c 65536 "$root/bench/corpus/$f" >"$p"
  echo "$f.64K 65536 $(timed "$old" "$p" "$p.old.inc") $(timed "$new" "$p" "$p.new.inc")" >>"$work/times.txt"
done
awk '{ printf "%s.all %d %s %s\n", $1, $2, $5, $6 }' "$work/whole.txt" >>"$work/times.txt"
# The kinds that stress the search most (incpack_f2limits' inputs), up to 64 KB.
mkdir -p "$work/gen"
"$build/bench/incpack_f2limits" --dump "$work/gen" 65536
for g in "$work"/gen/*; do
  for kb in 1 4 16 64; do
    p=$work/$(basename "$g").$kb
    head -c $((kb * 1024)) "$g" >"$p"
    echo "$(basename "$g").${kb}K $((kb * 1024)) $(timed "$old" "$p" "$p.old.inc") $(timed "$new" "$p" "$p.new.inc")" >>"$work/times.txt"
  done
done
awk '{ printf "| %s | %d | %.3f | %.3f | %.1f |\n", $1, $2, $3, $4, $4 / $3 }' "$work/times.txt"
echo
awk '
  { r = $4 / $3; if ($2 <= 65536) { if (r > small) { small = r; sw = $1 } } else { if (r > big) { big = r; bw = $1 } } }
  END {
    printf "- up to 64 KB: now at most %.1f times before (%s; the bound is 10)\n", small, sw
    printf "- beyond 64 KB: now at most %.1f times before (%s; the bound is 3)\n", big, bw
  }' "$work/times.txt"

echo
echo "## Memory and time on 4 MiB"
echo
echo "\`incpack_f2limits $limits\`: each input packed by pack2 in a child of its own, which reads"
echo "its own peak resident memory; \"peak B/byte\" is the whole process over the input's size (the"
echo "input included), \"added\" what the packing added to the process at rest with its input. The"
echo "bound: at most 16 bytes per input byte, and each input in at most 3 times the time of the text."
echo
# shellcheck disable=SC2086
"$build/bench/incpack_f2limits" $limits
