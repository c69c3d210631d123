#!/usr/bin/env bash
# Checks the C++ sources: clang-format (the repository's .clang-format) over every tracked
# .cpp/.hpp, then clang-tidy (the repository's .clang-tidy) over every compiled source of ours,
# in parallel, from the build's compile_commands.json. Fails on a badly formatted file or on a
# clang-tidy finding that scripts/lint-baseline.txt does not list.
#
#   bash scripts/lint.sh                  both checks (build first: scripts/build.sh)
#   bash scripts/lint.sh --format-only    the format check alone (no build needed)
#   bash scripts/lint.sh --write-baseline record today's findings as accepted
#   bash scripts/lint.sh --changed [base] clang-tidy only over the sources changed since base
#                                         (default: the merge base with main) and the sources
#                                         beside changed headers
#   bash scripts/lint.sh --since-checked  clang-tidy only over the sources changed since the
#                                         commit in scripts/lint-checked.txt, the last one a full
#                                         pass found clean (what CI runs; the whole pass costs over
#                                         an hour of CPU); a full pass that is clean records HEAD
#
# Findings are compared without line numbers (file, check, message), so edits elsewhere in a
# file do not turn an accepted finding into a new one. DORVANT_JOBS sets the parallelism.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DORVANT_BUILD_DIR:-$root/build}"
jobs="${DORVANT_JOBS:-$(nproc)}"
baseline="$root/scripts/lint-baseline.txt"
mode="${1:-check}"
tidy="$(command -v clang-tidy-16 || true)"
format="$(command -v clang-format || true)"

cd "$root"
started=$SECONDS

# ---- format
if [ -z "$format" ]; then
  echo "[lint] clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t sources < <(git ls-files -- '*.cpp' '*.hpp' ':!:frontend/**')
if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 40 -P "$jobs" "$format" --dry-run --Werror 2>"$build.format.log"; then
  grep -E '^[^ ]+:[0-9]+:[0-9]+: error' "$build.format.log" | cut -d: -f1 | sort -u | sed 's/^/[lint] not formatted: /' >&2
  echo "[lint] run: clang-format -i <file>" >&2
  rm -f "$build.format.log"
  exit 1
fi
rm -f "$build.format.log"
echo "[lint] format: ${#sources[@]} files clean"

# ---- layer rules: cheap greps over the core's sources, run in every mode. Each rule names the
# folder its pattern belongs to and the files still allowed it (areas other work owns for now);
# a file that needs the pattern again either moves the code where it belongs or is named here.
rule_failed=0
# rule <name> <extended regex> <folders searched> <allowed path prefixes> <what to do instead>
rule() {
  local name="$1" pattern="$2" scope="$3" allowed="$4" why="$5" hits specs=()
  for d in $scope; do specs+=("$d/*.cpp" "$d/*.hpp"); done
  hits="$(git grep -nE "$pattern" -- "${specs[@]}" | while IFS= read -r hit; do
    keep=1
    for a in $allowed; do [[ "$hit" == "$a"* ]] && keep=0; done
    [ "$keep" = 1 ] && echo "$hit"
  done || true)"
  if [ -n "$hits" ]; then
    echo "[lint] $name: $why" >&2
    echo "$hits" | sed 's/^/[lint]   /' >&2
    rule_failed=1
  fi
}
core="src entity migration plugins"
rule "wall clock" 'system_clock::now' "$core" \
  "src/shared/types/clock.cpp migration/runner.cpp" \
  "read the time through types::Clock (the use case passes it on), not the system clock"
rule "hand-written error chain" '(if \(!\w+\)|; !\w+\)) return std::unexpected\(\w+\.error\(\)\);' "$core" \
  "" \
  "propagate with DORVANT_TRY(expr) (shared/types/try.hpp)"
# The migration library links spdlog but not the logging library: its lines go to spdlog's
# default logger, which init_logging makes the root target's ("dorvant_lib"), and its one console
# line (a schema step that could not be taken) to standard error.
rule "direct spdlog" '\bspdlog::(trace|debug|info|warn|error|critical|log|default_logger)\b' "$core" \
  "src/shared/logging/ migration/runner.cpp migration/seed_credentials.cpp" \
  "log through the area's logger helper (logging::logger(target) underneath)"
# src/desktop/test_hooks.cpp writes the "[TEST] ..." lines of the desktop tests' reader as they
# are (their texts escaped by one_line).
rule "raw console write" '\bstd(out|err)\b|std::c(out|err|log)\b|\b(printf|puts|putchar|perror)\(' "$core" \
  "src/shared/logging/ src/desktop/test_hooks.cpp migration/m20260826_000002_nozzle_address_globally_unique.cpp" \
  "write console lines with logging::print_out / print_line (shared/logging/console.hpp)"
rule "repository in a command module" '#include "repositories/|\brepositories::|\brepo::' src/commands \
  "" \
  "a command module calls its use case; the use case calls the repositories"
# The include arrows of docs/ARCHITECTURE.md's layer map and the header-beside-code rule.
python3 "$root/scripts/include_scan.py" || rule_failed=1
[ "$rule_failed" = 0 ] || exit 1
echo "[lint] layer rules clean"
[ "$mode" = "--format-only" ] && exit 0

# ---- clang-tidy
if [ -z "$tidy" ]; then
  echo "[lint] clang-tidy-16 is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "[lint] $build/compile_commands.json is missing: run scripts/build.sh first" >&2
  exit 2
fi
work="$build/lint"
mkdir -p "$work"
# Our own translation units (tests and generated files aside), with the compile commands
# clang can read: GCC's precompiled headers dropped, and the feature macro that lets clang 16
# see libstdc++ 12's <expected>.
python3 - "$build/compile_commands.json" "$root" "$work/compile_commands.json" "$work/files.txt" <<'EOF'
import json, os, re, shlex, sys
db, root, out, listing = sys.argv[1:5]
keep = re.compile(r"^(src|entity|migration|plugins|tools)/")
def units(db):
    """Each source file with its command: a unity batch stands for the files it includes."""
    for e in json.load(open(db)):
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        if "/Unity/" not in e["file"]:
            yield e, e["file"], args
            continue
        for source in re.findall(r'^#include "([^"]+)"', open(e["file"]).read(), re.M):
            yield e, source, [source if a == e["file"] else a for a in args]

entries, files = [], []
for e, source, args in units(db):
    rel = os.path.relpath(source, root)
    if not keep.match(rel) or rel in files:
        continue
    clean, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-include":
            skip = True  # the next argument is cmake_pch.hxx
            continue
        if a.startswith("-Winvalid-pch") or a.startswith("-fdiagnostics-color") or a.startswith("-fpch"):
            continue
        clean.append(re.sub(r"^-std=(c|gnu)\+\+23$", r"-std=\1++2b", a))
    # Warnings are the compiler's business in the build; here only the checks count.
    clean[1:1] = ["-D__cpp_concepts=202002L", "-Wno-macro-redefined", "-Wno-unknown-warning-option"]
    clean += ["-Wno-error", "-Wno-unused-value"]
    entries.append({"directory": e["directory"], "file": source, "arguments": clean})
    files.append(rel)
json.dump(entries, open(out, "w"))
open(listing, "w").write("\n".join(files) + "\n")
EOF
checked_file="$root/scripts/lint-checked.txt"
if [ "$mode" = "--since-checked" ]; then
  mark="$(grep -v '^#' "$checked_file" 2>/dev/null | head -n1 || true)"
  if [ -n "$mark" ] && git merge-base --is-ancestor "$mark" HEAD 2>/dev/null; then
    mode="--changed"
    set -- --changed "$mark"
  else
    echo "[lint] no clean full pass is recorded for an ancestor of HEAD: checking everything"
    mode="check"
  fi
fi
if [ "$mode" = "--changed" ]; then
  base="$(git merge-base HEAD "${2:-main}")"
  git diff --name-only "$base" -- '*.cpp' '*.hpp' | sed -E 's/[.](c|h)pp$//' | sort -u >"$work/changed.txt"
  python3 - "$work/files.txt" "$work/changed.txt" <<'EOF'
import sys
files, changed = sys.argv[1:3]
stems = set(open(changed).read().split())
kept = [f for f in open(files).read().split() if f.rsplit(".", 1)[0] in stems]
open(files, "w").write("".join(k + "\n" for k in kept))
EOF
fi
count=$(wc -l <"$work/files.txt")
: >"$work/findings.raw"
# One clang-tidy per file; each prints "path:line:col: warning: text [check]" lines.
xargs -a "$work/files.txt" -P "$jobs" -I{} sh -c \
  '"$0" --quiet -p "$1" "$2" 2>/dev/null | grep -E "^/.*: (warning|error): " >"$1/out.$(echo "$2" | tr / _)" || true' \
  "$tidy" "$work" "{}"
# Headers are reached through the areas' include folders (build/include/<area>/…, links to the
# sources): each finding is named by its source file.
cat "$work"/out.* 2>/dev/null | python3 -c '
import os, re, sys
root = os.path.realpath(sys.argv[1])
line_re = re.compile(r"^([^:]+):[0-9]+:[0-9]+: (?:warning|error): (.*) \[([^]]+)\]$")
for line in sys.stdin:
    m = line_re.match(line.rstrip("\n"))
    if not m:
        continue
    path = os.path.relpath(os.path.realpath(m.group(1)), root)
    if re.match(r"^(src|entity|migration|plugins|tools|tests)/", path):
        print(f"{path}: [{m.group(3)}] {m.group(2)}")
' "$root" | LC_ALL=C sort -u >"$work/findings.txt" || true
rm -f "$work"/out.*

if [ "$mode" = "--write-baseline" ]; then
  {
    echo "# clang-tidy findings accepted for now (file: [check] message), written by"
    echo "# scripts/lint.sh --write-baseline. Fix them and remove their lines; never add by hand."
    cat "$work/findings.txt"
  } >"$baseline"
  echo "[lint] baseline written: $(wc -l <"$work/findings.txt") findings"
  exit 0
fi

touch "$baseline"
new=$(LC_ALL=C comm -23 "$work/findings.txt" <(grep -v '^#' "$baseline" | LC_ALL=C sort -u) || true)
gone=$(LC_ALL=C comm -13 "$work/findings.txt" <(grep -v '^#' "$baseline" | LC_ALL=C sort -u) | wc -l)
echo "[lint] clang-tidy: $count files in $((SECONDS - started)) s; $(wc -l <"$work/findings.txt") findings, baseline $(grep -vc '^#' "$baseline" || true)"
if [ "$gone" -gt 0 ] && [ "$mode" != "--changed" ]; then
  echo "[lint] $gone baseline findings are fixed: remove them (bash scripts/lint.sh --write-baseline)"
fi
if [ -n "$new" ]; then
  echo "[lint] new findings:" >&2
  echo "$new" >&2
  exit 1
fi
if [ "$mode" = "check" ] && [ -z "$(git status --porcelain -- '*.cpp' '*.hpp' 2>/dev/null)" ]; then
  {
    echo "# The last commit whose every source a full clang-tidy pass found clean (bash scripts/lint.sh"
    echo "# writes it); CI checks only what changed since (bash scripts/lint.sh --since-checked)."
    git rev-parse HEAD
  } >"$checked_file"
fi
echo "[lint] clean"
