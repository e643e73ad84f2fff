#!/usr/bin/env bash
# make dosdemo: packs the viewer's picture, assembles the DOS viewer (examples/dos) around it,
# packs the whole viewer once more with incpack --com and runs it in DOSBox: the packed viewer in
# a window when there is a display (any key ends it), otherwise headless the viewer's test build,
# unpacked and then packed with --com, each of which writes the framebuffer and the DAC as it
# reads them back; the two must be the same, and the packed one's are drawn as
# build/dosdemo/viewer.png. Prints the sizes of the picture, its packed form and the viewers. It
# fails when DOSBox did not run the viewer to its end: the windowed viewer leaves a file behind
# it (the autoexec writes it after the viewer returned), the test builds their two each.
#
# DOSPICTURE and INCPACK (built programs: no build then), DOSBOX (default dosbox) and
# DOSDEMO_OUT (default build/dosdemo) may be set.
set -euo pipefail
source "$(dirname "$0")/prelude.sh"
cd "$root"
dosbox=${DOSBOX:-dosbox}
out=${DOSDEMO_OUT:-$root/build/dosdemo}

if [ -z "${DOSPICTURE:-}" ] || [ -z "${INCPACK:-}" ]; then
  needs dosdemo.sh cmake g++ make libpng-dev nasm dosbox
  release build/release -DINCPACK_BENCH=OFF -- dospicture incpack >/dev/null
  DOSPICTURE=${DOSPICTURE:-$root/build/release/decoders/dospicture}
  INCPACK=${INCPACK:-$root/build/release/driver/incpack}
fi

rm -rf "$out" && mkdir -p "$out"
cd "$out"
"$DOSPICTURE" comp.inc
nasm -f bin -I"$out/" -I"$root/decoders/x86/" "$root/examples/dos/viewer.asm" -o VIEWER.COM
nasm -f bin -I"$out/" -I"$root/decoders/x86/" -DTESTBUILD "$root/examples/dos/viewer.asm" -o VIEWTEST.COM
echo "VIEWER.COM: $(wc -c <VIEWER.COM) bytes, the viewer with the packed picture (the picture raw: 64000 bytes)"
"$INCPACK" --com -q VIEWER.COM PVIEWER.COM 2>/dev/null
"$INCPACK" --com -q VIEWTEST.COM PVIEWTST.COM 2>/dev/null
echo "PVIEWER.COM: $(wc -c <PVIEWER.COM) bytes, VIEWER.COM packed with incpack --com (its picture is packed already)"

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
  conf PVIEWER.COM >dosbox.conf
  echo "DOSBox runs the viewer packed with --com: press a key to end"
  "$dosbox" -conf dosbox.conf >dosbox.log 2>&1 || failed "DOSBox exited with status $?"
  [ -f DONE.TXT ] || failed "the viewer did not return"
  echo "the viewer ran in DOSBox and returned"
else
  conf "$(printf 'VIEWTEST.COM\nREN FRAME.BIN FRAME.ONE\nREN DAC.BIN DAC.ONE\nPVIEWTST.COM')" >dosbox.conf
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$dosbox" -conf dosbox.conf -noconsole >dosbox.log 2>&1 ||
    failed "DOSBox exited with status $?"
  [ "$(size FRAME.ONE)" = 64000 ] || failed "no framebuffer of 64000 bytes from VIEWTEST.COM"
  [ "$(size DAC.ONE)" = 768 ] || failed "no DAC of 768 bytes from VIEWTEST.COM"
  [ "$(size FRAME.BIN)" = 64000 ] || failed "no framebuffer of 64000 bytes from PVIEWTST.COM, packed with --com"
  [ "$(size DAC.BIN)" = 768 ] || failed "no DAC of 768 bytes from PVIEWTST.COM, packed with --com"
  if ! cmp -s FRAME.ONE FRAME.BIN || ! cmp -s DAC.ONE DAC.BIN; then
    echo "the viewer packed with --com left another framebuffer or DAC than the viewer" >&2
    exit 1
  fi
  "$DOSPICTURE" --png FRAME.BIN DAC.BIN viewer.png
  echo "no display: ran both test builds headless, the same framebuffer and DAC; ${out#"$root"/}/viewer.png is drawn from the packed one's"
fi
