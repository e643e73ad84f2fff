#!/usr/bin/env bash
# make dosdemo: packs the viewer's picture, assembles the DOS viewer (examples/dos) around it,
# packs the whole viewer once more with incpack --com and runs it in DOSBox: the packed viewer in
# a window when there is a display (any key ends it), otherwise headless the viewer's test build,
# unpacked and packed, whose framebuffers and DACs must be the same; the packed one's is saved as
# build/dosdemo/viewer.png. Prints the sizes of the picture, its packed form and the viewers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh cmake g++ make libpng-dev nasm dosbox
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$root" -B build/release "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF \
      -DINCPACK_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target dospicture incpack >/dev/null

out=$root/build/dosdemo
rm -rf "$out" && mkdir -p "$out"
cd "$out"
"$root/build/release/decoders/dospicture" comp.inc
nasm -f bin -I"$out/" -I"$root/decoders/x86/" "$root/examples/dos/viewer.asm" -o VIEWER.COM
nasm -f bin -I"$out/" -I"$root/decoders/x86/" -DTESTBUILD "$root/examples/dos/viewer.asm" -o VIEWTEST.COM
echo "VIEWER.COM: $(wc -c <VIEWER.COM) bytes, the viewer with the packed picture (the picture raw: 64000 bytes)"
"$root/build/release/driver/incpack" --com -q VIEWER.COM PVIEWER.COM 2>/dev/null
"$root/build/release/driver/incpack" --com -q VIEWTEST.COM PVIEWTST.COM 2>/dev/null
echo "PVIEWER.COM: $(wc -c <PVIEWER.COM) bytes, VIEWER.COM packed with incpack --com (its picture is packed already)"

conf() {  # $1: the program to run
  printf '[sdl]\nnosound=true\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[cpu]\ncycles=max\n'
  printf '[autoexec]\nmount c "%s"\nc:\n%s\nexit\n' "$out" "$1"
}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  conf PVIEWER.COM >dosbox.conf
  echo "DOSBox shows the picture through the packed viewer: press a key to end"
  dosbox -conf dosbox.conf >dosbox.log 2>&1
else
  conf "$(printf 'VIEWTEST.COM\nREN FRAME.BIN FRAME.ONE\nREN DAC.BIN DAC.ONE\nPVIEWTST.COM')" >dosbox.conf
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1
  for f in FRAME.ONE DAC.ONE FRAME.BIN DAC.BIN; do
    [ -f "$f" ] || { echo "dosdemo: DOSBox did not write $f (its log: $out/dosbox.log)" >&2; exit 1; }
  done
  cmp -s FRAME.ONE FRAME.BIN && cmp -s DAC.ONE DAC.BIN ||
    { echo "dosdemo: the packed viewer's framebuffer or DAC is not the viewer's" >&2; exit 1; }
  "$root/build/release/decoders/dospicture" --png FRAME.BIN DAC.BIN viewer.png
  echo "no display: ran both test builds headless, the same framebuffer and DAC; the packed one's is $out/viewer.png"
fi
