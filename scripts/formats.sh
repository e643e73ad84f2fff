#!/usr/bin/env bash
# Format 1 (the default greedy parse and --best) against format 2 and the usual compressors, on
# payloads of every kind, and prints Markdown: one row per payload, the ratios, the targets'
# figures, and data + decoder for the payloads of up to 16 KB.
#
# Usage: scripts/formats.sh > bench/FORMATS.md
#
# Payloads: the first 1, 4, 16 and 64 KB and the whole of every file of bench/corpus/ (text,
# C headers, executables) and of generated audio, an image and random bytes (incpack_formats
# --dump); a prefix is left out when the file is not longer than it. Sizes in bytes:
# format 1 is the data a consumer gets (the merged bytes plus the 2-byte start word) from the
# default run and from --best (packbest, the command line's code), format 2 its data bytes
# (R included), gzip -9 its file without a name (-n, as scripts/best.sh), xz -9e its whole
# file, zopfli its raw deflate stream (--deflate), "LZMA1" the raw stream of
# xz -9e -F raw --lzma1=preset=9e, zstd -19 its frame.
# The decoders' sizes are the ones the build measures from their symbols (decoders/x86/size.cmake
# writes them next to the objects). Builds the release binaries in $INCPACK_BUILD (default
# build/formats). Needs gzip, xz-utils, zstd, zopfli and nasm.
set -euo pipefail

source "$(dirname "$0")/prelude.sh"
build=${INCPACK_BUILD:-$root/build/formats}
needs formats.sh gzip xz-utils zstd zopfli cmake g++ make nasm binutils libpng-dev -- gzip xz zstd zopfli cmake nasm >&2
release "$build" -DINCPACK_BENCH=ON -DINCPACK_X86=ON -- incpack_formats incdecode_x86 >&2
formats=$build/bench/incpack_formats
x86=$build/decoders/x86
dec1=$(cat "$x86/incdecode_size.txt")
dec1_16=$(cat "$x86/incdecode16_size.txt")
dec2=$(cat "$x86/incdecode2_size.txt")
dec2_16=$(cat "$x86/incdecode2_16_size.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/gen" "$work/p"
"$formats" --dump "$work/gen"

# kind, name, file
sources=(
  "text:apache2:$root/bench/corpus/apache2.txt"
  "text:lgpl21:$root/bench/corpus/lgpl21.txt"
  "text:gpl3:$root/bench/corpus/gpl3.txt"
  "text:licenses:$root/bench/corpus/licenses.txt"
  "text:headers:$root/bench/corpus/headers.h"
  "executable:cat:$root/bench/corpus/cat.elf"
  "executable:sed:$root/bench/corpus/sed.elf"
  "executable:grep:$root/bench/corpus/grep.elf"
  "audio:audio:$work/gen/audio.wav"
  "image:image:$work/gen/image.pgm"
  "random:random:$work/gen/random.bin"
)
payloads=()
for s in "${sources[@]}"; do
  IFS=: read -r kind name file <<<"$s"
  size=$(stat -c %s "$file")
  for k in 1 4 16 64; do
    n=$((k * 1024))
    [ "$size" -gt "$n" ] || continue
    head -c "$n" "$file" >"$work/p/$kind.$name.${k}K"
    payloads+=("$work/p/$kind.$name.${k}K")
  done
  cp "$file" "$work/p/$kind.$name.all"
  payloads+=("$work/p/$kind.$name.all")
done

"$formats" "${payloads[@]}" >"$work/ours.txt"

echo "# Format 1 and format 2 against other compressors"
echo
echo "Produced by \`scripts/formats.sh\` on $(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores."
echo "Sizes in bytes; format 1 is the default (greedy) run and \`--best\`, \`best/f1\` and"
echo "\`f2/f1\` are --best's and format 2's size over the default run's; times are the whole"
echo "packing in seconds (format 2: optimal parse, both R, the self-check; --best: the greedy"
echo "parse, the optimal parse, coding and the self-check)."
echo
echo "| kind | payload | bytes | format 1 | --best | format 2 (R) | gzip -9 | zopfli | xz -9e | LZMA1 | zstd -19 | best/f1 | f2/f1 | f2/best | --best s | f2 s |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
ratio() { { [ "$1" = refused ] || [ "$2" = refused ]; } && echo "-" || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
: >"$work/rows.txt"
while read -r path bytes f1 best f2 r secs bsecs; do
  base=$(basename "$path")
  kind=${base%%.*}
  rest=${base#*.}
  gz=$(gzip -9 -n -c <"$path" | wc -c)
  zo=$(zopfli --deflate -c "$path" | wc -c)
  xzs=$(xz -9e -c "$path" | wc -c)
  raw=$(xz -9e -F raw --lzma1=preset=9e -c "$path" | wc -c)
  zs=$(zstd -19 -q -c "$path" | wc -c)
  echo "| $kind | $rest | $bytes | $f1 | $best | $f2 ($r) | $gz | $zo | $xzs | $raw | $zs | $(ratio "$best" "$f1") | $(ratio "$f2" "$f1") | $(ratio "$f2" "$best") | $bsecs | $secs |"
  echo "$kind $rest $bytes $f1 $f2 $raw $best $gz" >>"$work/rows.txt"
done <"$work/ours.txt"

echo
echo "## Summary"
echo
awk '
  $3 >= 1024 && $3 <= 65536 && $4 != "refused" { l = log($5 / $4); all += l; n++ }
  END {
    printf "- format 2 / format 1 (default run), geometric mean over the %d payloads of 1 to 64 KB that format 1 codes: %.3f (%.1f%% smaller)\n",
      n, exp(all / n), 100 * (1 - exp(all / n))
  }' "$work/rows.txt"
awk '
  $3 >= 1024 && $3 <= 65536 && $4 != "refused" { kl[$1] += log($5 / $4); kn[$1]++ }
  END { for (k in kl) printf "  - %s: %.3f over %d payloads\n", k, exp(kl[k] / kn[k]), kn[k] }
' "$work/rows.txt" | sort
awk '
  $3 >= 1024 && $3 <= 65536 && $7 != "refused" { l = log($5 / $7); all += l; n++ }
  END {
    printf "- format 2 / format 1 --best, geometric mean over the %d payloads of 1 to 64 KB that --best codes: %.3f (%.1f%% smaller)\n",
      n, exp(all / n), 100 * (1 - exp(all / n))
  }' "$work/rows.txt"
awk '
  $4 != "refused" && $7 != "refused" {
    n++; if ($7 > $4) { over++; list = list " " $1 "." $2 " (" $7 " > " $4 ")" }
    if ($1 == "text" || $1 == "executable") { m++; sum += 1 - $7 / $4; if ($7 > $8) { overgz++; gzlist = gzlist " " $1 "." $2 " (" $7 " > " $8 ")" } }
  }
  $4 == "refused" && $7 != "refused" { extra++ }
  END {
    printf "- --best against the default run on the %d payloads both code: %.1f%% smaller on average over the %d text and executable payloads; larger than the default run on %d%s\n",
      n, 100 * sum / m, m, over, over ? ":" list : ""
    printf "  (--best larger than gzip -9 on %d of those text and executable payloads%s; --best codes %d payloads the default run refuses)\n",
      overgz, overgz ? ":" gzlist : "", extra
  }' "$work/rows.txt"
awk '
  ($1 == "text" || $1 == "executable") && $3 <= 16384 {
    n++; if ($5 > $6) { over++; list = list " " $1 "." $2 " (" $5 " > " $6 ")" }
    d = 100 * ($5 - $6) / $6; if (n == 1 || d < lo) lo = d; if (n == 1 || d > hi) hi = d
  }
  END {
    printf "- text and executable payloads up to 16 KB: %d; format 2 larger than the raw LZMA1 stream on %d%s\n",
      n, over, over ? ":" list : ""
    printf "  (format 2 against LZMA1: %+.1f%% to %+.1f%%)\n", lo, hi
  }' "$work/rows.txt"

echo
echo "## Long runs and periodic data"
echo
echo "1 MB of one byte value and 1 MB of \"abc\" repeated with 1% of the bytes random, where the"
echo "match search is bounded (format 2: 48 nodes, a 192-byte match ends it, matches of at most"
echo "4096 bytes). The last two columns are the time per byte over the largest time per byte of the"
echo "text payloads of 64 KB or more in the table above."
echo
# The slowest text time per byte (--best, format 2) of the payloads of 64 KB or more.
read -r textbest textf2 < <(awk '
  { n = split($1, p, "/"); if (p[n] ~ /^text\./ && $2 >= 65536) {
      b = $8 / $2; f = $7 / $2; if (b > mb) mb = b; if (f > mf) mf = f } }
  END { printf "%.9g %.9g\n", mb, mf }' "$work/ours.txt")
echo "| payload | bytes | format 1 | --best | format 2 (R) | xz -9e | --best s | f2 s | --best s/B over text | f2 s/B over text |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
"$formats" "$work/gen/equal.bin" "$work/gen/period3.bin" | while read -r path bytes f1 best f2 r secs bsecs; do
  rb=$(awk -v s="$bsecs" -v n="$bytes" -v t="$textbest" 'BEGIN { printf "%.1f", s / n / t }')
  rf=$(awk -v s="$secs" -v n="$bytes" -v t="$textf2" 'BEGIN { printf "%.1f", s / n / t }')
  echo "| $(basename "$path") | $bytes | $f1 | $best | $f2 ($r) | $(xz -9e -c "$path" | wc -c) | $bsecs | $secs | $rb | $rf |"
done
echo
echo "## Data + decoder, payloads up to 16 KB"
echo
echo "Format 1 (the default run and --best) with its 32-bit routine \`incdecode\` ($dec1 bytes) and its"
echo "16-bit routine \`incdecode16\` ($dec1_16 bytes), format 2 with \`incdecode2\` ($dec2 bytes) and"
echo "\`incdecode2_16\` ($dec2_16 bytes), the routines' sizes as the build measured them. The ratios"
echo "are format 2's total over format 1's with the routine of the same width."
echo
echo "| kind | payload | bytes | f1 + $dec1 | best + $dec1 | f2 + $dec2 | f2/f1 | f2/best | f1 + $dec1_16 | best + $dec1_16 | f2 + $dec2_16 | f2/f1 | f2/best |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
awk -v d1="$dec1" -v d2="$dec2" -v e1="$dec1_16" -v e2="$dec2_16" '
  $3 <= 16384 && $4 != "refused" && $7 != "refused" {
    a = $4 + d1; b = $7 + d1; c = $5 + d2; x = $4 + e1; y = $7 + e1; z = $5 + e2
    printf "| %s | %s | %d | %d | %d | %d | %.3f | %.3f | %d | %d | %d | %.3f | %.3f |\n",
      $1, $2, $3, a, b, c, c / a, c / b, x, y, z, z / x, z / y
  }' "$work/rows.txt"
awk -v d1="$dec1" -v d2="$dec2" -v e1="$dec1_16" -v e2="$dec2_16" '
  $3 <= 16384 && $4 != "refused" && $7 != "refused" && ($1 == "text" || $1 == "executable") {
    r = ($5 + d2) / ($4 + d1); s = ($5 + e2) / ($4 + e1); t = ($5 + d2) / ($7 + d1); u = ($5 + e2) / ($7 + e1)
    if (n == 0 || r < rl) rl = r; if (n == 0 || r > rh) rh = r
    if (n == 0 || s < sl) sl = s; if (n == 0 || s > sh) sh = s
    if (n == 0 || t < tl) tl = t; if (n == 0 || t > th) th = t
    if (n == 0 || u < ul) ul = u; if (n == 0 || u > uh) uh = u
    n++
  }
  END {
    printf "\nOn the %d text and executable payloads: format 2 + routine is %.1f%% to %.1f%% smaller than format 1 (default run) + routine with the 32-bit routines, %.1f%% to %.1f%% with the 16-bit ones;",
      n, 100 * (1 - rh), 100 * (1 - rl), 100 * (1 - sh), 100 * (1 - sl)
    printf " against --best + routine %.1f%% to %.1f%% (32-bit) and %.1f%% to %.1f%% (16-bit).\n",
      100 * (1 - th), 100 * (1 - tl), 100 * (1 - uh), 100 * (1 - ul)
  }' "$work/rows.txt"
