#!/usr/bin/env bash
# Plays more random fault schedules of one peer against the real core than the suite does.
#   bash scripts/explore.sh fuel|fuel-pair|ev|sync|integration [--schedules N] [--first-seed S]
#                           [--seed N] [--keep-going] [--shrink-plays N] [--pace MS]
# The suite plays each explorer's own few seeds; a seed that breaks an invariant prints its
# schedule, the shortest part of it that still breaks, and how to play it again (--seed N).
# fuel-pair: the fuel explorer on a pump of two nozzles, with price changes.
# --pace MS (fuel, fuel-pair): the pump reads each request MS ms after it came, the whole play.
# Needs a build (scripts/build.sh); DORVANT_BUILD_DIR chooses another.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_BUILD_DIR:-$root/build}"
usage() { sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage
case "$1" in
  fuel) suite=FuelExplorer ;;
  fuel-pair) suite=FuelPairExplorer ;;
  ev) suite=EvExplorer ;;
  sync) suite=SyncExplorer ;;
  integration) suite=IntegrationExplorer ;;
  *) usage ;;
esac
shift
while [ $# -gt 0 ]; do
  case "$1" in
    --schedules) export DORVANT_EXPLORE_SCHEDULES="$2"; shift 2 ;;
    --first-seed) export DORVANT_EXPLORE_FIRST_SEED="$2"; shift 2 ;;
    --seed) export DORVANT_EXPLORE_SEED="$2"; shift 2 ;;
    --keep-going) export DORVANT_EXPLORE_KEEP_GOING=1; shift ;;
    --shrink-plays) export DORVANT_EXPLORE_SHRINK_PLAYS="$2"; shift 2 ;;
    --pace) export DORVANT_EXPLORE_PACE_MS="$2"; shift 2 ;;
    *) usage ;;
  esac
done
for var in DORVANT_EXPLORE_SCHEDULES DORVANT_EXPLORE_FIRST_SEED DORVANT_EXPLORE_SEED DORVANT_EXPLORE_SHRINK_PLAYS \
  DORVANT_EXPLORE_PACE_MS; do
  value="${!var:-}"
  if [ -n "$value" ] && ! [[ "$value" =~ ^[0-9]+$ ]]; then
    echo "explore: $var must be a whole number, not '$value'" >&2
    exit 2
  fi
done
[ -f "$build/build.ninja" ] || { echo "explore: no build in $build (run scripts/build.sh)" >&2; exit 2; }
cmake --build "$build" --target dorvant_headless_tests dorvant-headless
exec ctest --test-dir "$build" --output-on-failure --timeout 0 -R "^${suite}\\."
