#!/usr/bin/env bash
# incpack --com on the test programs (tests/com/: the nasm ones and the C ones, compiled with
# bcc -Md) and on the DOS picture viewer (examples/dos/viewer.asm with its packed picture, as
# make dosdemo builds it): for each its original size, its --com size and the stub's size; then
# the x86 routines' and the stub's sizes as the build measures them (decoders/x86/size.cmake and
# stub.cmake write them into the build tree). Prints Markdown.
#
# Usage: scripts/com.sh    (builds the release binaries in $INCPACK_BUILD, default build/com)
set -euo pipefail

source "$(dirname "$0")/prelude.sh"
build=${INCPACK_BUILD:-$root/build/com}
needs com.sh cmake g++ make libpng-dev nasm binutils bcc elks-libc >&2
release "$build" -DINCPACK_BENCH=OFF -- incpack dospicture incdecode_x86 >&2
incpack=$build/driver/incpack

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for src in "$root"/tests/com/*.asm; do
  nasm -f bin -o "$(basename "$src" .asm).com" "$src"
done
for src in "$root"/tests/com/*.c; do
  bcc -Md -o "$(basename "$src" .c).com" "$src"
done
printf '\xC3' >one.com
"$build/decoders/dospicture" comp.inc >/dev/null
nasm -f bin -I"$work/" -I"$root/decoders/x86/" -o viewer.com "$root/examples/dos/viewer.asm"

echo "| program | what | bytes | --com bytes | of which stub | data |"
echo "|---|---|---:|---:|---:|---:|"
describe() {
  case $1 in
    args) echo "C (bcc -Md): its command line, a checksum of its table, the table sorted" ;;
    hello) echo "text through int 21h, ends with function 4Ch" ;;
    image) echo "writes its own image" ;;
    mode13) echo "draws rings in mode 13h, writes the screen and the DAC" ;;
    one) echo "one byte: ret" ;;
    primes) echo "C (bcc -Md): the primes below 2000" ;;
    regdump) echo "writes the registers, flags and PSP it finds" ;;
    viewer) echo "the picture viewer with its picture packed in format 1" ;;
  esac
}
for com in *.com; do
  name=${com%.com}
  "$incpack" --com "$com" "packed-$com" >report.txt 2>/dev/null
  stub=$(sed -n 's/^   Stub size: //p' report.txt)
  data=$(sed -n 's/^   Copmressed data size: //p' report.txt)
  echo "| $name | $(describe "$name") | $(wc -c <"$com") | $(wc -c <"packed-$com") | $stub | $data |"
done
echo
echo "| routine | bytes, as the build measures it |"
echo "|---|---:|"
for f in "$build"/decoders/x86/*_size.txt; do
  echo "| $(basename "$f" _size.txt) | $(cat "$f") |"
done
echo "| comstub (--com: head and tail) | $(cat "$build/generated/comstub_size.txt") |"
