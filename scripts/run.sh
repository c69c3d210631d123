#!/usr/bin/env bash
# Sets up, builds and starts the station core's desktop program. On a machine without a display
# (neither DISPLAY nor WAYLAND_DISPLAY set) it starts the core without a window instead, serving
# the front end to a browser on 127.0.0.1:${DORVANT_WS_PORT:-8765}, and says which address to open.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/dorvant" "$@"
fi
port="${DORVANT_WS_PORT:-8765}"
token="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
data="${XDG_DATA_HOME:-$HOME/.local/share}/com.dorvant.station"
cat >&2 <<EOF
No display here, so the core runs without a window (the same data folder as the desktop program).
Open the front end in a browser on this machine:
    http://127.0.0.1:$port/?bridge_token=$token
From another machine, forward the port first: ssh -L $port:127.0.0.1:$port $(hostname)
For the desktop window itself, run it in a virtual display: xvfb-run -a $build/dorvant
EOF
exec "$build/tools/dorvant-headless" --data-dir "$data" --ws "127.0.0.1:$port" --token "$token" \
  --assets "$build/frontend/dist"
