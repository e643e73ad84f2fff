#!/usr/bin/env bash
# make dosdemo: packs the viewer's picture, assembles the DOS viewer (examples/dos) around it and
# runs it in DOSBox: in a window when there is a display (any key ends it), otherwise headless
# with the viewer's test build, which writes the framebuffer and the DAC as it reads them back;
# they are drawn as build/dosdemo/viewer.png. Prints the sizes of the picture, its packed form and
# the viewer. It fails when DOSBox did not run the viewer to its end: the windowed viewer leaves
# a file behind it (the autoexec writes it after the viewer returned), the test build its two.
#
# DOSPICTURE (a built dospicture: no build then), DOSBOX (default dosbox) and DOSDEMO_OUT (default
# build/dosdemo) may be set.
set -euo pipefail
source "$(dirname "$0")/prelude.sh"
cd "$root"
dosbox=${DOSBOX:-dosbox}
out=${DOSDEMO_OUT:-$root/build/dosdemo}

if [ -z "${DOSPICTURE:-}" ]; then
  needs dosdemo.sh cmake g++ make libpng-dev nasm dosbox
  release build/release -DINCPACK_BENCH=OFF -- dospicture >/dev/null
  DOSPICTURE=$root/build/release/decoders/dospicture
fi

rm -rf "$out" && mkdir -p "$out"
cd "$out"
"$DOSPICTURE" comp.inc
nasm -f bin -I"$out/" -I"$root/decoders/x86/" "$root/examples/dos/viewer.asm" -o VIEWER.COM
nasm -f bin -I"$out/" -I"$root/decoders/x86/" -DTESTBUILD "$root/examples/dos/viewer.asm" -o VIEWTEST.COM
echo "VIEWER.COM: $(wc -c <VIEWER.COM) bytes, the viewer with the packed picture (the picture raw: 64000 bytes)"

conf() {  # $1: the program to run, then a line that marks its end
  printf '[sdl]\nnosound=true\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[cpu]\ncycles=max\n'
  printf '[autoexec]\nmount c "%s"\nc:\n%s\necho done>DONE.TXT\nexit\n' "$out" "$1"
}
failed() {  # $1: what is missing
  echo "DOSBox did not run the viewer to its end ($1); its log, $out/dosbox.log, ends:" >&2
  tail -n 5 dosbox.log >&2 || true
  exit 1
}
size() { [ -f "$1" ] && wc -c <"$1" || echo 0; }
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  conf VIEWER.COM >dosbox.conf
  echo "DOSBox runs the viewer: press a key to end"
  "$dosbox" -conf dosbox.conf >dosbox.log 2>&1 || failed "DOSBox exited with status $?"
  [ -f DONE.TXT ] || failed "the viewer did not return"
  echo "the viewer ran in DOSBox and returned"
else
  conf VIEWTEST.COM >dosbox.conf
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$dosbox" -conf dosbox.conf -noconsole >dosbox.log 2>&1 ||
    failed "DOSBox exited with status $?"
  [ "$(size FRAME.BIN)" = 64000 ] || failed "no framebuffer of 64000 bytes in FRAME.BIN"
  [ "$(size DAC.BIN)" = 768 ] || failed "no DAC of 768 bytes in DAC.BIN"
  "$DOSPICTURE" --png FRAME.BIN DAC.BIN viewer.png
  echo "no display: ran the test build headless; ${out#"$root"/}/viewer.png is drawn from the framebuffer and the DAC it read back"
fi
