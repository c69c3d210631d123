#!/usr/bin/env bash
# Installs every system package the station core needs to build, run and test.
# Idempotent: quiet when everything is present; `apt-get update` only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3 lld
  clang-format clang-tidy-16
  libboost1.81-dev libboost-url1.81-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libspdlog-dev libfmt-dev
  libhowardhinnant-date-dev tzdata
  libssl-dev libargon2-dev libbrotli-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev rapidjson-dev
  xvfb xauth x11-utils imagemagick
  nodejs chromium fonts-dejavu-core fonts-noto-color-emoji
  libqrencode-dev libpng-dev
  libcurl4-openssl-dev
  libcairo2-dev libfreetype-dev zbar-tools
  libpango1.0-dev
  cups-daemon cups-client cups-bsd libcups2-dev poppler-utils
  lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm: a machine whose Node.js came with its own npm keeps it; otherwise Debian's npm.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Front-end packages, once the front end exists (installed from the committed lock file).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -f "$root/frontend/package-lock.json" ]; then
  if [ ! -d "$root/frontend/node_modules" ] || [ "$root/frontend/package-lock.json" -nt "$root/frontend/node_modules/.package-lock.json" ]; then
    (cd "$root/frontend" && npm ci --no-audit --no-fund)
  fi
fi
