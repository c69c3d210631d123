#!/usr/bin/env bash
# Sets up, builds and runs every test of the station core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_BUILD_DIR:-$root/build}"
step_start=$SECONDS
# One line per step with its wall time, for reading a CI log.
step_done() {
  echo "[test] $1: $((SECONDS - step_start)) s"
  step_start=$SECONDS
}
# The build folders, the compiler cache and the front end's packages take about 7 GB; a disk
# that fills shows first as a compiler's "No space left on device" or a database's "database or
# disk is full", so the free space is said before anything is written, with a warning below that.
free_kb=$(df -Pk "$root" | awk 'NR == 2 { print $4 }')
echo "[test] free space: $(awk -v k="$free_kb" 'BEGIN { printf "%.1f GB", k / 1048576 }') on $root"
if [ "$free_kb" -lt $((7 * 1048576)) ]; then
  echo "[test] warning: less than the 7 GB a build and its test run take are free; the run may fail for want of space"
fi
# The compiler cache keeps a compressed copy of every object it built (about 1 GB a build of this
# tree, its sanitizer build included): on a machine that runs this again and again it would grow
# to ccache's own 5 GB limit, so it is capped here unless a limit was given.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-2G}"
bash "$root/scripts/setup.sh"
step_done setup
# Line tables only (-g1): a failing test's backtrace still names files and lines, and the build
# costs about a quarter less CPU than with full debug info (a build folder that exists keeps its
# own flags; scripts/build.sh without arguments builds with full debug info). The benchmarks are
# compiled for errors only (bench/CMakeLists.txt); `cmake --build build --target bench_<name>`
# builds one.
bash "$root/scripts/build.sh" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DDORVANT_BENCH_CHECK_ONLY=ON
step_done build
# Beside the suite, at the lowest priority, on the time its waiting tests leave the cores: the
# sanitizer build (the fuelling and serial-link tests again, under AddressSanitizer and UBSan, in
# build-asan/; they run after the suite) and the lint (format check over every file, clang-tidy
# over the sources whose content scripts/lint-record.txt does not list as checked; `bash
# scripts/lint.sh` runs the whole pass and records it). Each one's output is shown after the suite.
sanitize_log="$build/sanitize-build.log"
lint_log="$build/lint.log"
nice -n 19 bash "$root/scripts/sanitize.sh" build >"$sanitize_log" 2>&1 &
sanitize_build=$!
(cd "$root" && nice -n 19 bash "$root/scripts/lint.sh" --since-checked) >"$lint_log" 2>&1 &
lint=$!
cd "$build"
# Two test slots a core: a test that computes takes two, one that mostly waits on the child
# processes it started takes one (DORVANT_TEST_SLOTS in cmake/DorvantArea.cmake), so the cores
# stay busy while the kill and runner tests wait for pours and restarts.
suite=0
ctest --output-on-failure -j "$((2 * ${DORVANT_JOBS:-$(nproc)}))" --timeout 600 || suite=$?
step_done ctest
# The suite has ended, so what is left of the two runs at the suite's own priority from here: on a
# machine whose cores other work keeps busy, the lowest priority could hold them back far longer
# than the suite took. Raising a priority needs the right to (root, or a nice limit that allows
# it); without it they go on as they are.
descendants() {
  # The given processes and every one below them, from each process's parent in /proc.
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v roots="$*" '
    { rest = $0; sub(/.*\) /, "", rest); split(rest, field, " "); parent[$1] = field[2] }
    END {
      n = split(roots, root, " ")
      for (i = 1; i <= n; i++) kept[root[i]] = 1
      do {
        grew = 0
        for (pid in parent) if (!(pid in kept) && (parent[pid] in kept)) { kept[pid] = 1; grew = 1 }
      } while (grew)
      for (pid in kept) print pid
    }'
}
raised=0
for pid in $(descendants "$sanitize_build" "$lint"); do
  renice -n 0 -p "$pid" >/dev/null 2>&1 && raised=1
done
if [ "$raised" -eq 1 ]; then
  echo "[test] the sanitizer build and lint go on at the suite's priority"
fi
failed=0
if ! wait "$sanitize_build"; then
  cat "$sanitize_log" >&2
  echo "[test] the sanitizer build failed" >&2
  failed=1
fi
lint_status=0
wait "$lint" || lint_status=$?
cat "$lint_log"
if [ "$lint_status" -ne 0 ]; then
  echo "[test] the lint failed" >&2
  failed=1
fi
step_done "sanitizer build and lint (beside the suite)"
[ "$suite" -eq 0 ] || exit "$suite"
[ "$failed" -eq 0 ] || exit 1
bash "$root/scripts/sanitize.sh" run
step_done sanitize
