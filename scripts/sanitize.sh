#!/usr/bin/env bash
# The sanitizer job: the fuelling and serial-link tests built with AddressSanitizer and UBSan in
# build-asan/, then run. A memory fault or undefined behaviour ends the run with an error.
# Instrumented (at -O1 with line tables): the code those tests exercise, the serial layer and the
# use cases (the fuelling rules live there), and the two test programs. Every other area is linked
# uninstrumented from the main build (build/, built there first if needed; the same sources), so
# the job compiles nothing else; without a main build those areas are compiled here, plain.
# DORVANT_ASAN_BUILD_DIR moves the build folder, DORVANT_BUILD_DIR names the main build.
# usage: bash scripts/sanitize.sh [build|run]   (both by default: `build` compiles, `run` runs)
set -euo pipefail
step="${1:-all}"
case "$step" in
  all | build | run) ;;
  *)
    echo "usage: bash scripts/sanitize.sh [build|run]" >&2
    exit 2
    ;;
esac
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_ASAN_BUILD_DIR:-$root/build-asan}"
main="${DORVANT_BUILD_DIR:-$root/build}"
jobs="${DORVANT_JOBS:-$(nproc)}"
programs=(dorvant_usecases_tests dorvant_dispenser_serial_tests)
# Configures build-asan/ and compiles the two programs.
build_instrumented() {
  prebuilt=(-DDORVANT_PREBUILT_DIR=)
  if [ -f "$main/build.ninja" ]; then
    # The uninstrumented libraries these programs link (already there after scripts/build.sh).
    cmake --build "$main" -j "$jobs" --target "${programs[@]}"
    prebuilt=(-DDORVANT_PREBUILT_DIR="$main")
  fi
  launcher=()
  if command -v ccslot >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccslot -DCMAKE_CXX_COMPILER_LAUNCHER=ccslot)
  fi
  # The instrumented code at -O1 draws false "may be used uninitialized" warnings from GCC: warnings
  # stay warnings in this tree (the main build keeps them errors).
  cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DDORVANT_SANITIZE=address,undefined -DDORVANT_WERROR=OFF \
    -DDORVANT_SANITIZE_AREAS='dispenser_serial;usecases' "${prebuilt[@]}" \
    -DDORVANT_TEST_FILES='/(fueling_[a-z_]*_test|dispenser_serial/.*_test)\.cpp$' \
    -DDORVANT_BUILD_BENCH=OFF -DDORVANT_BUILD_DESKTOP=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target "${programs[@]}"
}

if [ "$step" != run ]; then
  build_instrumented
fi
[ "$step" = build ] && exit 0
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export DORVANT_SOURCE_DIR="$root" DORVANT_BINARY_DIR="$build"
for program in "${programs[@]}"; do
  echo "[sanitize] $program"
  "$build/$program" --gtest_brief=1
done
