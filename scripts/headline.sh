#!/usr/bin/env bash
# The README's table of sizes and the per-size sums of format 2 against upkr, made from the
# two committed benchmark outputs, without running anything: bench/FORMATS.md
# (scripts/formats.sh: format 1, format 2, gzip -9 and xz -9e on the corpus's prefixes) and
# bench/FORMAT2.md (scripts/format2.sh: the size-coders' cells, upkr 0.2.3 -9's figures
# quoted from outside the project beside format 2's). Prints Markdown:
# - the headline table: the corpus's five texts and three executables, cut to their first 1, 4
#   and 16 KB (apache2.txt's 16 KB cell is the whole 11358-byte file), each cell the sum over
#   the files of its kind;
# - the sums over the eight cells of each size of bench/FORMAT2.md (upkr, before, now).
# It stops when the two files disagree on format 2's size of a cell (they would then come from
# two trees).
#
# Usage: scripts/headline.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
formats=$root/bench/FORMATS.md
format2=$root/bench/FORMAT2.md

awk -v formats="$formats" -v format2="$format2" '
function trim(s) { gsub(/^ +| +$/, "", s); return s }
function fail(msg) { print "scripts/headline.sh: " msg > "/dev/stderr"; failed = 1; exit 1 }
BEGIN {
  FS = "|"
  # bench/FORMATS.md: | kind | payload | bytes | format 1 | --best | format 2 (R) | gzip -9 |
  # zopfli | xz -9e | ...
  while ((getline line < formats) > 0) {
    n = split(line, f, "|")
    if (n != 18) continue  # the main table (the data + decoder table has fewer columns)
    kind = trim(f[2]); payload = trim(f[3])
    if (kind != "text" && kind != "executable") continue
    split(payload, p, ".")
    size = p[2] == "all" ? "all" : p[2]
    key = p[1] "." size
    bytes[key] = trim(f[4]); f1[key] = trim(f[5]); best[key] = trim(f[6])
    f2 = trim(f[7]); sub(/ \(.*/, "", f2); fmt2[key] = f2
    gzip[key] = trim(f[8]); xz[key] = trim(f[10]); kindof[p[1]] = kind
  }
  # bench/FORMAT2.md: | file | KB | upkr | before | now | now/upkr | now/before |
  while ((getline line < format2) > 0) {
    n = split(line, f, "|")
    if (n != 9 || trim(f[3]) !~ /^[0-9]+$/) continue
    file = trim(f[2]); sub(/\..*/, "", file)
    kb = trim(f[3])
    upkr[file "." kb] = trim(f[4]); before[file "." kb] = trim(f[5]); now[file "." kb] = trim(f[6])
    sumupkr[kb] += trim(f[4]); sumbefore[kb] += trim(f[5]); sumnow[kb] += trim(f[6])
    if (!(kb in seenkb)) { seenkb[kb] = 1; kbs[++nkbs] = kb }
  }
  if (nkbs == 0) fail(format2 " holds no cells")

  print "| payloads | bytes | gzip -9 | xz -9e | upkr -9 | format 1 | format 1 --best | format 2 | format 2 / upkr |"
  print "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  nkinds = split("text executable", kinds, " ")
  nsizes = split("1 4 16", sizes, " ")
  for (k = 1; k <= nkinds; ++k) {
    for (s = 1; s <= nsizes; ++s) {
      kb = sizes[s]
      files = 0; sb = sg = sx = su = s1 = sbest = s2 = 0
      for (file in kindof) {
        if (kindof[file] != kinds[k]) continue
        key = file "." kb "K"
        if (!(key in bytes)) key = file ".all"  # a file not longer than the prefix: the whole file
        if (!(key in bytes)) fail("bench/FORMATS.md has no " file " cell of " kb " KB")
        if (!((file "." kb) in upkr)) fail("bench/FORMAT2.md has no " file " cell of " kb " KB")
        if (now[file "." kb] != fmt2[key])
          fail(file " " kb " KB: format 2 is " fmt2[key] " bytes in bench/FORMATS.md, " now[file "." kb] " in bench/FORMAT2.md")
        ++files
        sb += bytes[key]; sg += gzip[key]; sx += xz[key]; su += upkr[file "." kb]
        s1 += f1[key]; sbest += best[key]; s2 += fmt2[key]
      }
      name = kinds[k] == "text" ? "texts" : "executables"
      printf "| %d %s, the first %d KB | %d | %d | %d | %d | %d | %d | %d | %.3f |\n", files, name, kb, sb, sg, sx, su, s1, sbest, s2, s2 / su
    }
  }
  print ""
  print "| KB | upkr | before | now | now/upkr | now/before |"
  print "|---:|---:|---:|---:|---:|---:|"
  for (i = 1; i <= nkbs; ++i) {
    kb = kbs[i]
    printf "| %s | %d | %d | %d | %.3f | %.3f |\n", kb, sumupkr[kb], sumbefore[kb], sumnow[kb], sumnow[kb] / sumupkr[kb], sumnow[kb] / sumbefore[kb]
  }
}'
