#!/usr/bin/env bash
# Sets up, builds and runs every test of the station core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "${DORVANT_JOBS:-$(nproc)}" --timeout 600
# The fuelling and serial-link tests again, under AddressSanitizer and UBSan (build-asan/).
bash "$root/scripts/sanitize.sh"
# Format and static checks (scripts/lint.sh); clang-tidy takes part once its baseline of
# accepted findings is recorded (bash scripts/lint.sh --write-baseline).
cd "$root"
if [ -f "$root/scripts/lint-baseline.txt" ]; then
  bash "$root/scripts/lint.sh"
else
  bash "$root/scripts/lint.sh" --format-only
fi
