#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where they are missing.
# Usage: scripts/deps.sh [package...]   (no arguments: everything the test suite needs)
set -euo pipefail

want=("$@")
if [ ${#want[@]} -eq 0 ]; then
  # The build (cmake, a generator, the compiler, libpng for the screen's PNG writer), the
  # tests (GoogleTest; nasm and binutils for the x86 routines, yasm and fasm to assemble a
  # format 2 file) and the fuzz targets (clang with its sanitizer runtimes).
  want=(cmake ninja-build g++ make libpng-dev libgtest-dev nasm yasm fasm binutils clang libclang-rt-14-dev)
  want+=(dosbox)  # the DOS tests of the 16-bit routine, the viewer and --com
  want+=(dpkg-dev lintian)  # the Debian package's test: made with dpkg-shlibdeps, checked by lintian
  want+=(gcc-multilib)  # the C decoder built for a 32-bit target too
  want+=(bcc elks-libc)  # C programs compiled to .COM for the tests of --com
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y "${missing[@]}" </dev/null; then
  "${sudo[@]}" apt-get update </dev/null
  "${sudo[@]}" apt-get install -y "${missing[@]}" </dev/null
fi
