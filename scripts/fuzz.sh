#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs each one.
#   bash scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
bash "$root/scripts/setup.sh"
if ! command -v clang++-16 >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null
fi
# libstdc++ 12 offers std::expected only when the compiler announces C++20 concepts in full;
# clang 16 implements what <expected> uses but still announces the older value.
flags="-D__cpp_concepts=202002L -Wno-macro-redefined -fsanitize=address,undefined -fsanitize=fuzzer-no-link -g -O1"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DDORVANT_BUILD_FUZZ=ON -DDORVANT_BUILD_TESTS=OFF -DDORVANT_BUILD_BENCH=OFF -DDORVANT_BUILD_DESKTOP=OFF \
    -DDORVANT_WERROR=OFF
fi
targets=$(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/_fuzz.cpp$//; s/^/fuzz_/')
cmake --build "$build" --target $targets
for t in $targets; do
  corpus="$build/corpus/$t"; mkdir -p "$corpus"
  echo "== $t for ${seconds}s"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$corpus" 2>&1 | tail -n 3
done
