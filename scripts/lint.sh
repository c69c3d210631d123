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
#   bash scripts/lint.sh --since-checked  clang-tidy only over the sources whose content
#                                         scripts/lint-record.txt does not list as checked (what
#                                         CI runs; the whole pass costs over an hour of CPU)
#
# The record (scripts/lint_record.py): a source is listed by a hash of the content of the source
# and of every file it reads (as Ninja's dependency record of the build lists them; by its
# preprocessed text where that record cannot say), its flags, .clang-tidy and clang-tidy's
# version, with the findings of its check that the baseline accepted. The full pass and
# --since-checked write it: each source checked whose every finding the baseline accepts; a source
# with a new finding is left out, so it is checked (and fails) again. Commit the record with the
# sources it lists.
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
record="$root/scripts/lint-record.txt"
if [ "$mode" = "check" ] || [ "$mode" = "--since-checked" ]; then
  # Each source's key: a hash of the files it reads (Ninja's record of its object), its flags and
  # the clang-tidy configuration.
  python3 "$root/scripts/lint_record.py" keys "$work/compile_commands.json" "$root" "$build" "$tidy" "$jobs" \
    "$work/keys.txt"
fi
if [ "$mode" = "--since-checked" ]; then
  # Only the sources whose key the record does not list; the findings recorded for the others
  # count as found.
  python3 "$root/scripts/lint_record.py" plan "$work/keys.txt" "$record" "$work/files.txt" "$work/reused.txt"
  echo "[lint] clang-tidy record: $(wc -l <"$work/keys.txt") sources, $(wc -l <"$work/files.txt") to check"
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
rm -f "$work"/out.* "$work"/rc.*
# One clang-tidy per file: its output ("path:line:col: warning: text [check]" lines) and its exit
# status, per source.
xargs -a "$work/files.txt" -P "$jobs" -I{} sh -c \
  'n="$(echo "$2" | tr / _)"; "$0" --quiet -p "$1" "$2" >"$1/out.$n" 2>/dev/null; echo $? >"$1/rc.$n"' \
  "$tidy" "$work" "{}"
# Headers are reached through the areas' include folders (build/include/<area>/…, links to the
# sources): each finding is named by its source file.
python3 "$root/scripts/lint_record.py" findings "$root" "$work" "$work/files.txt" "$work/findings.raw"
if [ "$mode" = "--since-checked" ]; then
  cat "$work/reused.txt" >>"$work/findings.raw"
fi
LC_ALL=C sort -u "$work/findings.raw" >"$work/findings.txt"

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
  echo "[lint] $gone baseline findings are fixed: remove their lines from $(basename "$baseline") (or bash scripts/lint.sh --write-baseline after a full pass):"
  LC_ALL=C comm -13 "$work/findings.txt" <(grep -v '^#' "$baseline" | LC_ALL=C sort -u) | sed 's/^/  /'
fi
# The record (scripts/lint-record.txt): each source checked now whose every finding the baseline
# accepts, and the recorded sources whose content is unchanged; a full pass records all anew.
if [ "$mode" = "check" ]; then
  python3 "$root/scripts/lint_record.py" write "$work/keys.txt" /dev/null "$record" "$work" "$baseline" "$root"
elif [ "$mode" = "--since-checked" ]; then
  python3 "$root/scripts/lint_record.py" write "$work/keys.txt" "$record" "$record" "$work" "$baseline" "$root"
fi
rm -f "$work"/out.* "$work"/rc.*
if [ -n "$new" ]; then
  echo "[lint] new findings:" >&2
  echo "$new" >&2
  exit 1
fi
echo "[lint] clean"
