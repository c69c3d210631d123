#!/usr/bin/env bash
# usage: bash tests/package/package_test.sh BUILD_DIR
# The Debian package of a build: scripts/package.sh makes it; dpkg-deb shows its name, version,
# architecture, dependencies and files (both programs, the front end for the headless runner,
# the desktop entry and its icon, the copyright file, the changelog and a manual page for each
# program); Debian's package checker, lintian, finds no error and no warning in it; installed
# into a scratch root with dpkg -x, every library of each installed program resolves, and each
# one the program names comes from a package the package depends on.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

deb="$(DORVANT_PACKAGE_BUILD="${DORVANT_PACKAGE_BUILD:-0}" bash "$src/scripts/package.sh" "$build" | tail -n 1)"
[ -f "$deb" ] || { echo "FAIL: package.sh named no package: $deb" >&2; exit 1; }
echo "package: $deb"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "dorvant_${version}_${arch}.deb" ] || fail "the file is named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dorvant ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the build's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends="$(field Depends)"
echo "depends: $depends"
depends_names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d')"
for needed in libc6 libstdc++6 libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 libargon2-1 libcurl4 libsqlite3-0 libcups2; do
  grep -qxF "$needed" <<<"$depends_names" || fail "Depends lacks $needed"
done
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"

contents="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for file in ./usr/bin/dorvant ./usr/bin/dorvant-headless ./usr/share/applications/com.dorvant.station.desktop \
  ./usr/share/icons/hicolor/96x96/apps/com.dorvant.station.png ./usr/share/dorvant/frontend/index.html; do
  grep -qxF "$file" <<<"$contents" || fail "the package holds no $file"
done
for file in ./usr/share/doc/dorvant/copyright ./usr/share/doc/dorvant/changelog.gz \
  ./usr/share/man/man1/dorvant.1.gz ./usr/share/man/man1/dorvant-headless.1.gz; do
  grep -qxF "$file" <<<"$contents" || fail "the package holds no $file"
done
if grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$'; then
  fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$' | head -n 3 | tr '\n' ' ')"
fi

# Debian's own checker: every error and warning it finds fails the test (its notes and
# informational tags are shown, not counted).
if command -v lintian >/dev/null 2>&1; then
  if ! found="$(lintian --fail-on error,warning --display-info "$deb" 2>&1)"; then
    fail "lintian finds errors or warnings:"$'\n'"$found"
  elif [ -n "$found" ]; then
    echo "lintian notes:"$'\n'"$found"
  fi
else
  fail "no lintian here (bash scripts/setup.sh installs it)"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
entry="$scratch/usr/share/applications/com.dorvant.station.desktop"
grep -qx 'Exec=dorvant' "$entry" || fail "the desktop entry starts no dorvant"
grep -qx 'Icon=com.dorvant.station' "$entry" || fail "the desktop entry names another icon"
top="$(zcat "$scratch/usr/share/doc/dorvant/changelog.gz" | head -n 1)"
[[ "$top" == "dorvant ($version) "* ]] || fail "the changelog's latest entry is not the package's version: $top"
for page in dorvant dorvant-headless; do
  man -l "$scratch/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" || fail "the manual page of $page does not read"
done
file -b "$scratch/usr/share/icons/hicolor/96x96/apps/com.dorvant.station.png" | grep -q '^PNG image data, 96 x 96' ||
  fail "the icon is no 96 x 96 picture"

# The package that holds a library file, whether dpkg knows it under /lib or /usr/lib.
owner() {
  local path="$1" real
  real="$(readlink -f "$path")"
  for p in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
    if out="$(dpkg -S "$p" 2>/dev/null)"; then
      cut -d: -f1 <<<"$out" | head -n 1
      return
    fi
  done
}

# True when the package `$1` is named in Depends, itself or by a name it provides.
depended_on() {
  local name
  for name in "$1" $(dpkg-query -W -f='${Provides}' "$1" 2>/dev/null | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g'); do
    grep -qxF "$name" <<<"$depends_names" && return 0
  done
  return 1
}

for program in usr/bin/dorvant usr/bin/dorvant-headless; do
  listed="$(ldd "$scratch/$program")"
  if grep -q 'not found' <<<"$listed"; then fail "$program: $(grep 'not found' <<<"$listed" | tr '\n' ' ')"; fi
  for lib in $(readelf -d "$scratch/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path="$(awk -v lib="$lib" '$1 == lib && $2 == "=>" {print $3}' <<<"$listed")"
    [ -n "$path" ] || { fail "$program: $lib does not resolve"; continue; }
    pkg="$(owner "$path")"
    [ -n "$pkg" ] || { fail "$program: $lib ($path) belongs to no installed package"; continue; }
    depended_on "$pkg" || fail "$program needs $lib from $pkg, which the package does not depend on"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the package installs and every library of its programs resolves"
