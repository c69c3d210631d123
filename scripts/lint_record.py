#!/usr/bin/env python3
"""The clang-tidy record of scripts/lint.sh: which sources clang-tidy already found clean, by content.

A source's key is a hash of what clang-tidy reads for it: its preprocessed text with comments (the
source and every header it includes, NOLINT comments too), its compile flags, the .clang-tidy
configuration and clang-tidy's version. Paths of the checkout and of the build folder are replaced
by placeholders, so a key is the same in every clone. scripts/lint-record.txt holds one line per
source checked ("<key> <source>") and one per finding of that check that the baseline accepted
("<key> <source> <finding>"); a source whose key is recorded is not checked again, and its
recorded findings count as found. Only sources whose every finding the baseline accepts are
recorded, so a failing source fails again on the next run.

  lint_record.py keys COMPILE_DB ROOT BUILD TIDY JOBS OUT       key of each source (tab-separated)
  lint_record.py plan KEYS RECORD TODO REUSED                    sources to check, findings reused
  lint_record.py findings ROOT WORK FILES OUT                    findings of the checked sources
  lint_record.py write KEYS OLD NEW WORK BASELINE ROOT           the record after a run
"""
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys

RECORD_HEAD = """\
# Sources clang-tidy found clean at their content (bash scripts/lint.sh writes this file): the key
# is a hash of the preprocessed source with its headers and comments, its flags, .clang-tidy and
# clang-tidy's version; a line with a third field is a finding of that check the baseline accepts.
# A source whose key is listed is not checked again. Merges keep the lines of both sides (see
# .gitattributes); a line whose key no longer matches is dropped by the next run.
"""

FINDING_RE = re.compile(r"^([^:]+):[0-9]+:[0-9]+: (?:warning|error): (.*) \[([^]]+)\]$")
OURS_RE = re.compile(r"^(src|entity|migration|plugins|tools|tests)/")


def out_name(source):
    return source.replace("/", "_")


def preprocess_args(args, source):
    """The compile command turned into a preprocessor run printing to standard output."""
    out, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a == source:
            continue
        out.append(a)
    return out


def keys(db_path, root, build, tidy, jobs, out_path):
    root = os.path.realpath(root)
    build = os.path.realpath(build)
    clang = os.path.join(os.path.dirname(os.path.realpath(tidy)), "clang")
    if not os.path.exists(clang):
        clang = tidy.replace("clang-tidy", "clang")
    common = hashlib.sha256()
    common.update(subprocess.run([tidy, "--version"], capture_output=True, text=True).stdout.encode())
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        common.update(f.read())
    # Longer paths first: the build folder may lie inside the checkout.
    places = sorted({(build, "@BUILD@"), (root, "@ROOT@")}, key=lambda p: -len(p[0]))

    def normal(text):
        for path, mark in places:
            text = text.replace(path, mark)
        return text

    def key(entry):
        source = entry["file"]
        rel = os.path.relpath(source, root)
        args = preprocess_args(entry["arguments"], source)
        run = subprocess.run([clang, *args, "-E", "-C", "-o", "-", source], cwd=entry["directory"],
                             capture_output=True)
        if run.returncode != 0:
            return rel, ""  # checked every time (clang-tidy reports what is wrong)
        h = common.copy()
        h.update(normal("\0".join(args)).encode())
        h.update(b"\0" + rel.encode() + b"\0")
        h.update(normal(run.stdout.decode("utf-8", "surrogateescape")).encode("utf-8", "surrogateescape"))
        return rel, h.hexdigest()[:40]

    entries = json.load(open(db_path))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, int(jobs))) as pool:
        results = list(pool.map(key, entries))
    with open(out_path, "w") as f:
        for rel, k in results:
            f.write(f"{rel}\t{k}\n")


def read_keys(path):
    result = {}
    for line in open(path):
        rel, k = line.rstrip("\n").split("\t")
        result[rel] = k
    return result


def read_record(path):
    """{(key, source): [finding, ...]} of the record file (missing: empty)."""
    record = {}
    if not os.path.exists(path):
        return record
    for line in open(path):
        if line.startswith("#") or not line.strip():
            continue
        parts = line.rstrip("\n").split(" ", 2)
        if len(parts) < 2:
            continue
        findings = record.setdefault((parts[0], parts[1]), [])
        if len(parts) == 3 and parts[2] not in findings:
            findings.append(parts[2])
    return record


def plan(keys_path, record_path, todo_path, reused_path):
    current = read_keys(keys_path)
    record = read_record(record_path)
    todo, reused = [], []
    for rel, k in current.items():
        if k and (k, rel) in record:
            reused.extend(record[(k, rel)])
        else:
            todo.append(rel)
    open(todo_path, "w").write("".join(t + "\n" for t in todo))
    open(reused_path, "w").write("".join(r + "\n" for r in reused))


def source_findings(root, work, rel):
    """The findings of one checked source, as the baseline writes them, and clang-tidy's status."""
    raw = os.path.join(work, "out." + out_name(rel))
    status_path = os.path.join(work, "rc." + out_name(rel))
    found = []
    if os.path.exists(raw):
        for line in open(raw, errors="replace"):
            if not line.startswith("/"):
                continue
            m = FINDING_RE.match(line.rstrip("\n"))
            if not m:
                continue
            path = os.path.relpath(os.path.realpath(m.group(1)), root)
            if OURS_RE.match(path):
                finding = f"{path}: [{m.group(3)}] {m.group(2)}"
                if finding not in found:
                    found.append(finding)
    try:
        status = int(open(status_path).read().strip() or "1")
    except (OSError, ValueError):
        status = 1
    return found, status


def findings(root, work, files_path, out_path):
    root = os.path.realpath(root)
    with open(out_path, "w") as out:
        for rel in open(files_path).read().split():
            found, _ = source_findings(root, work, rel)
            out.write("".join(f + "\n" for f in found))


def write(keys_path, old_record_path, record_path, work, baseline_path, root):
    root = os.path.realpath(root)
    current = read_keys(keys_path)
    record = read_record(old_record_path)
    accepted = set()
    if os.path.exists(baseline_path):
        accepted = {line.rstrip("\n") for line in open(baseline_path) if not line.startswith("#")}
    lines, failed = [], []
    for rel, k in sorted(current.items()):
        if not k:
            continue
        if os.path.exists(os.path.join(work, "rc." + out_name(rel))):
            found, status = source_findings(root, work, rel)
            # Status 1: a compile error, which counts as a finding when it is in our code (Beast's
            # TLS teardown is ambiguous to clang in Boost's own headers); anything else ended the
            # check early.
            if status not in (0, 1):
                failed.append(f"{rel} (clang-tidy status {status})")
                continue
            if any(f not in accepted for f in found):
                continue
        elif (k, rel) in record:
            found = record[(k, rel)]
        else:
            continue
        lines.append(f"{k} {rel}")
        lines.extend(f"{k} {rel} {f}" for f in sorted(found))
    with open(record_path, "w") as f:
        f.write(RECORD_HEAD)
        f.write("".join(line + "\n" for line in lines))
    for what in failed:
        print(f"[lint] not recorded: {what}")


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "keys":
        keys(*args)
    elif cmd == "plan":
        plan(*args)
    elif cmd == "findings":
        findings(*args)
    elif cmd == "write":
        write(*args)
    else:
        sys.exit(f"unknown command {cmd}")


if __name__ == "__main__":
    main()
