#!/usr/bin/env bash
# The main job on the bundled example: builds incpack, packs examples/s.s in a scratch
# directory, shows the console report and the head of comp.inc, and decodes it back.
set -euo pipefail
source "$(dirname "$0")/prelude.sh"
cd "$root"

needs demo.sh cmake g++ make nasm
release build/release -DINCPACK_BENCH=OFF -DINCPACK_X86=OFF -- incpack >/dev/null
have_unpack=0
if cmake --build build/release --target incunpack >/dev/null 2>&1; then have_unpack=1; fi

scratch=$root/build/demo
rm -rf "$scratch" && mkdir -p "$scratch"
cp examples/s.s "$scratch/"
cd "$scratch"
echo "\$ incpack        (in $scratch, with examples/s.s; the key wait ends at once without stdin)"
"$root/build/release/driver/incpack" </dev/null
echo
echo "\$ head -4 comp.inc"
head -4 comp.inc
echo
echo "($(wc -c <comp.inc) bytes of text, $(grep -o '[0-9]*' comp.inc | tail -n +2 | wc -l) data bytes, for $(( $(wc -c <s.s) - 8192 )) payload bytes)"
if [ "$have_unpack" = 1 ]; then
  "$root/build/release/decoders/incunpack" comp.inc -o decoded.bin
  tail -c +8193 s.s | cmp - decoded.bin && echo "incunpack comp.inc: the payload comes back byte for byte"
fi
