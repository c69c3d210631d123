#!/usr/bin/env bash
# usage: bash scripts/package.sh [BUILD_DIR]
# Makes the Debian package of a build folder (default build/): builds the desktop program and the
# headless runner there (DORVANT_PACKAGE_BUILD=0 takes them as they are), then CPack's DEB
# generator with the version, the architecture and the runtime dependencies dpkg-shlibdeps finds.
# The last line printed is the package's path. Install it with: sudo apt install ./dorvant_<version>_amd64.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "no configured build in $build (run bash scripts/build.sh first)" >&2
  exit 1
fi
if [ "${DORVANT_PACKAGE_BUILD:-1}" != 0 ]; then
  cmake --build "$build" --target dorvant dorvant-headless >&2
fi
out="$build/package"
rm -rf "$out/_CPack_Packages"
mkdir -p "$out"
(cd "$build" && cpack --config CPackConfig.cmake -B "$out" >&2)
rm -rf "$out/_CPack_Packages"
deb="$(ls -t "$out"/dorvant_*.deb | head -n 1)"
echo "$deb"
