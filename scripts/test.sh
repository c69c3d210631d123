#!/usr/bin/env bash
# Sets up, builds and runs every test of the station core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$build"
# A test that fails is run once more before the run fails (its first failure stays in the log).
ctest --output-on-failure -j "${DORVANT_JOBS:-$(nproc)}" --timeout 600 --repeat until-pass:2
# The fuelling and serial-link tests again, under AddressSanitizer and UBSan (build-asan/).
bash "$root/scripts/sanitize.sh"
# Format check over every file, clang-tidy over what changed since the last clean full pass
# (scripts/lint-checked.txt; `bash scripts/lint.sh` runs the whole pass and records it).
cd "$root"
bash "$root/scripts/lint.sh" --since-checked
