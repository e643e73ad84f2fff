# The preamble of the scripts that build before they run something, sourced by each of them:
#
#   source "$(dirname "$0")/prelude.sh"
#
# It sets root (the checkout), gen (the CMake generator option: Ninja when it is installed) and
# jobs (the CPUs), and gives two functions:
#
#   needs SCRIPT PACKAGE... [-- COMMAND...]
#       installs the Debian packages that are missing (scripts/deps.sh), then stops with
#       "SCRIPT: COMMAND is missing" when a COMMAND is not on PATH.
#   release DIR [OPTION...] -- TARGET...
#       configures DIR as a Release build without the tests, with the CMake OPTIONs, and
#       builds the TARGETs.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

needs() {
  local script=$1 packages=() commands=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do packages+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  commands=("$@")
  "$root/scripts/deps.sh" "${packages[@]}"
  local c
  for c in "${commands[@]}"; do
    command -v "$c" >/dev/null 2>&1 || { echo "$script: $c is missing" >&2; exit 1; }
  done
}

release() {
  local dir=$1 options=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  cmake -S "$root" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF "${options[@]}"
  cmake --build "$dir" -j "$jobs" --target "$@"
}
