#!/usr/bin/env bash
# make dosdemo: packs the viewer's picture, assembles the DOS viewer (examples/dos) around it and
# runs it in DOSBox: in a window when there is a display (any key ends it), otherwise headless
# with the viewer's test build, whose framebuffer and DAC are saved as build/dosdemo/viewer.png.
# Prints the sizes of the picture, its packed form and the viewer.
set -euo pipefail
source "$(dirname "$0")/prelude.sh"
cd "$root"

needs dosdemo.sh cmake g++ make libpng-dev nasm dosbox
release build/release -DINCPACK_BENCH=OFF -- dospicture >/dev/null

out=$root/build/dosdemo
rm -rf "$out" && mkdir -p "$out"
cd "$out"
"$root/build/release/decoders/dospicture" comp.inc
nasm -f bin -I"$out/" -I"$root/decoders/x86/" "$root/examples/dos/viewer.asm" -o VIEWER.COM
nasm -f bin -I"$out/" -I"$root/decoders/x86/" -DTESTBUILD "$root/examples/dos/viewer.asm" -o VIEWTEST.COM
echo "VIEWER.COM: $(wc -c <VIEWER.COM) bytes, the viewer with the packed picture (the picture raw: 64000 bytes)"

conf() {  # $1: the program to run
  printf '[sdl]\nnosound=true\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[cpu]\ncycles=max\n'
  printf '[autoexec]\nmount c "%s"\nc:\n%s\nexit\n' "$out" "$1"
}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  conf VIEWER.COM >dosbox.conf
  echo "DOSBox shows the picture: press a key to end"
  dosbox -conf dosbox.conf >dosbox.log 2>&1
else
  conf VIEWTEST.COM >dosbox.conf
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1
  "$root/build/release/decoders/dospicture" --png FRAME.BIN DAC.BIN viewer.png
  echo "no display: ran the test build headless; what DOSBox showed is in $out/viewer.png"
fi
