#!/usr/bin/env python3
"""The clang-tidy record of scripts/lint.sh: which sources clang-tidy already found clean, by content.

A source's key is a hash of what clang-tidy reads for it: the common part (clang-tidy's version,
the .clang-tidy configuration, clang's own headers), its compile flags, its path, and the path and
content of every file it reads (NOLINT comments too), taken from what the build already knows
rather than from a preprocessor run: Ninja's dependency record of its object (KeyPass says how,
and when the source's preprocessed text keys it instead). Paths of the checkout and of the build
folder are replaced by placeholders, so a key is the same in every clone. scripts/lint-record.txt
holds one line per source checked ("<key> <source>") and one per finding of that check that the
baseline accepted ("<key> <source> <finding>"); a source whose key is recorded is not checked
again, and its recorded findings count as found. Only sources whose every finding the baseline accepts are
recorded, so a failing source fails again on the next run.

  lint_record.py keys COMPILE_DB ROOT BUILD TIDY JOBS OUT       key of each source (tab-separated)
  lint_record.py plan KEYS RECORD TODO REUSED                    sources to check, findings reused
  lint_record.py findings ROOT WORK FILES OUT                    findings of the checked sources
  lint_record.py write KEYS OLD NEW WORK BASELINE ROOT           the record after a run
"""
import concurrent.futures
import glob
import hashlib
import json
import multiprocessing
import os
import re
import shlex
import subprocess
import sys

RECORD_HEAD = """\
# Sources clang-tidy found clean at their content (bash scripts/lint.sh writes this file): the key
# is a hash of the source and of every file it reads (as the build's dependency record lists them;
# its preprocessed text where that record cannot say), its flags, .clang-tidy and clang-tidy's
# version; a line with a third field is a finding of that check the baseline accepts. A source
# whose key is listed is not checked again. Merges keep the lines of both sides (see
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


INCLUDE_LINE = re.compile(rb"^[ \t]*#[ \t]*(include\w*|import)\b(.*)$", re.M)
INCLUDE_NAME = re.compile(rb'^[ \t]*(?:"([^"]+)"|<([^>]+)>)')
DEPS_HEAD = re.compile(r"^(\S.*): #deps [0-9]+, deps mtime ([0-9]+) \((VALID|STALE)\)$")


def split_command(command):
    """A compile command's arguments (the shell's quoting read only where there is any)."""
    return shlex.split(command) if any(c in command for c in "\"'\\") else command.split()


def option_values(args, flag):
    return [args[i + 1] for i, a in enumerate(args[:-1]) if a == flag]


def search_dirs(args, directory):
    """The include folders of a compile command: (for quoted names only, for all) in the order the
    compiler searches them (after the includer's own folder, for a quoted name)."""
    found = {"-iquote": [], "-I": [], "-isystem": [], "-idirafter": []}
    i = 0
    while i < len(args):
        for flag, into in found.items():
            if args[i] == flag and i + 1 < len(args):
                into.append(os.path.normpath(os.path.join(directory, args[i + 1])))
                i += 1
                break
            if args[i].startswith(flag) and args[i] != flag:
                into.append(os.path.normpath(os.path.join(directory, args[i][len(flag):])))
                break
        i += 1
    return tuple(found["-iquote"]), tuple(found["-I"] + found["-isystem"] + found["-idirafter"])


def start(command):
    """A tool started, its output read later by output() (None where the tool is missing)."""
    try:
        return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    except OSError:
        return None


def output(run, failed_too=False):
    """What a started tool printed: empty when it is missing, or failed (unless failed_too)."""
    if run is None:
        return ""
    text = run.communicate()[0]
    return text if run.returncode == 0 or failed_too else ""


def read_deps(text, build):
    """Ninja's dependency record of the build (`ninja -t deps`): {object: (valid, deps mtime in
    ns, [files read])}."""
    deps, current, named = {}, None, {}
    for line in text.splitlines():
        if line.startswith("    ") and current is not None:
            path = named.get(line)
            if path is None:
                path = named[line] = os.path.normpath(os.path.join(build, line.strip()))
            current[2].append(path)
            continue
        m = DEPS_HEAD.match(line)
        current = None
        if m:
            current = (m.group(3) == "VALID", int(m.group(2)), [])
            deps[os.path.normpath(os.path.join(build, m.group(1)))] = current
    return deps


class Files:
    """What the key pass reads of the file tree, each file once: content hashes and include lines."""

    def __init__(self):
        self.reals = {}
        self.digests = {}
        self.scans = {}

    def real(self, path):
        if path not in self.reals:
            self.reals[path] = os.path.realpath(path)
        return self.reals[path]

    def digest(self, path):
        """The hash of a file's content (through links), or None when it is not there."""
        real = self.real(path)
        if real not in self.digests:
            try:
                with open(real, "rb") as f:
                    self.digests[real] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.digests[real] = None
        return self.digests[real]

    def scan(self, path):
        """A file's include lines ([(quoted, name)]) and what a scan of them cannot follow."""
        real = self.real(path)
        if real not in self.scans:
            includes, odd = [], set()
            with open(real, "rb") as f:
                text = f.read()
            for m in INCLUDE_LINE.finditer(text):
                name = INCLUDE_NAME.match(m.group(2))
                if m.group(1) != b"include":
                    odd.add("#" + m.group(1).decode())
                elif name is None:
                    odd.add("computed #include")
                else:
                    quoted = name.group(1) is not None
                    includes.append((quoted, (name.group(1) or name.group(2)).decode("utf-8", "surrogateescape")))
            for word in (b"__has_include", b"__clang__"):
                if word in text:
                    odd.add(word.decode())
            self.scans[real] = (includes, odd)
        return self.scans[real]


def package_headers(paths, text):
    """The Debian packages that installed these files: ({path: [package]}, {package: a hash of the
    headers it installs}), from `dpkg-query -S` (its output: the text) and dpkg's md5 sums of each
    package's files (empty where dpkg is missing). The hash covers every header of a package, the
    ones no build read too; other files of the package (its changelog) are left out."""
    owners, digests = {}, {}
    for line in text.splitlines():
        names, _, path = line.partition(": ")
        if path in paths and not names.startswith("diversion by"):
            owners[path] = sorted(n.strip() for n in names.split(","))
    info = "/var/lib/dpkg/info"
    for name in sorted({n for ns in owners.values() for n in ns}):
        h = hashlib.sha256()
        for listing in (f"{info}/{name}.md5sums", f"{info}/{name.split(':')[0]}.md5sums"):
            if os.path.exists(listing):
                with open(listing, "rb") as f:
                    h.update(b"".join(sorted(line for line in f if b"/include/" in line)))
                break
        else:
            h.update(b"no sums")
        digests[name] = h.hexdigest()
    return owners, digests


class KeyPass:
    """The keys of one run, each file read and hashed once.

    A source's key comes from `ninja -t deps`: its object's VALID list of every file GCC read (a
    unity batch's list, with the list of its precompiled header). Our own files in it (the
    checkout's and the build folder's) are narrowed to the ones this source reaches: a scan of the
    #include lines from the source on, resolved through its include folders in the compiler's order,
    every branch taken. The key hashes the common part, the flags, the source's path, the path and
    content of each file of ours it reaches and of every file outside ours in the list, and the
    headers of each Debian package those came from: clang reads some that GCC did not (Boost's
    configuration picks its clang.hpp, it probes libstdc++ headers with __has_include, and a
    source alone sets other macros than its batch did), all of them in those packages.

    A source the record cannot key soundly is keyed by its preprocessed text, as clang-tidy reads
    it: an object without an entry or with a STALE one, a listed file gone, a file of ours in the list
    that no scan from the batch reaches, an include from outside ours that the list does not name
    (added after the build, or in a branch GCC skipped), a computed include in a file newer than the
    object, or #include_next, __has_include or __clang__ in a file of ours."""

    def __init__(self, root, build, tidy, entries):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build)
        # The tools run beside the reading of the build's commands and clang's headers.
        version = start([tidy, "--version"])
        listing = start(["ninja", "-C", self.build, "-t", "deps"])
        self.clang = os.path.join(os.path.dirname(os.path.realpath(tidy)), "clang")
        if not os.path.exists(self.clang):
            self.clang = tidy.replace("clang-tidy", "clang")
        self.inside = (self.root + os.sep, self.build + os.sep)
        self.mine = {}
        # Longer paths first: the build folder may lie inside the checkout.
        self.places = sorted({(self.build, "@BUILD@"), (self.root, "@ROOT@")}, key=lambda p: -len(p[0]))
        self.files = Files()
        self.units = {}
        self.outside = {}
        self.edges = {}
        self.found = {}
        self.beside = {}
        self.tails = {}
        self.folders = {}
        # The build's own commands: the object of each and the headers it was built with ahead of
        # its source (-include, the precompiled header, which clang-tidy's commands leave out).
        self.built = {}
        build_db = os.path.join(self.build, "compile_commands.json")
        for e in json.load(open(build_db)) if os.path.exists(build_db) else []:
            args = e["arguments"] if "arguments" in e else split_command(e["command"])
            objects = option_values(args, "-o")
            if objects:
                forced = [os.path.normpath(os.path.join(e["directory"], p)) for p in option_values(args, "-include")]
                self.built[os.path.normpath(os.path.join(e["directory"], objects[0]))] = (e, args, forced)
        self.deps = read_deps(output(listing), self.build)
        # The files outside ours that the sources' objects read, by the package they came with.
        objects = {os.path.normpath(os.path.join(e["directory"], o)) for e in entries
                   for o in option_values(e["arguments"], "-o")}
        objects |= {f + ".gch" for o in objects if o in self.built for f in self.built[o][2]}
        read = {p for o in objects if o in self.deps for p in self.deps[o][2] if not self.ours(p)}
        owners = start(["dpkg-query", "-S", *sorted(read)]) if read else None
        # clang's own headers (stddef.h and the like), which stand in for GCC's: none of them is in
        # the build's record, and every source may read some.
        own_headers = []
        tool_root = os.path.dirname(os.path.dirname(os.path.realpath(tidy)))
        for top in sorted(glob.glob(os.path.join(tool_root, "lib", "clang", "*", "include"))):
            for folder, subfolders, names in os.walk(top):
                subfolders.sort()
                for name in sorted(names):
                    path = os.path.join(folder, name)
                    own_headers.append(f"{os.path.relpath(path, top)}\0{self.files.digest(path)}\0".encode())
        self.common = hashlib.sha256()
        self.common.update(output(version).encode())
        with open(os.path.join(self.root, ".clang-tidy"), "rb") as f:
            self.common.update(f.read())
        self.deps_common = self.common.copy()
        self.deps_common.update(b"\0deps\0" + b"".join(own_headers))
        # dpkg-query fails when one file is no package's (a header under /usr/local), naming the others.
        self.owners, self.packages = package_headers(read, output(owners, failed_too=True))

    def normal(self, text):
        for path, mark in self.places:
            text = text.replace(path, mark)
        return text

    def ours(self, path):
        """Whether a file is the checkout's or the build folder's (through links)."""
        mine = self.mine.get(path)
        if mine is None:
            real = self.files.real(path)
            mine = self.mine[path] = real.startswith(self.inside) or real in (self.root, self.build)
        return mine

    def preprocessed_key(self, entry):
        source = entry["file"]
        rel = os.path.relpath(source, self.root)
        args = preprocess_args(entry["arguments"], source)
        run = subprocess.run([self.clang, *args, "-E", "-C", "-o", "-", source], cwd=entry["directory"],
                             capture_output=True)
        if run.returncode != 0:
            return ""  # checked every time (clang-tidy reports what is wrong)
        h = self.common.copy()
        h.update(self.normal("\0".join(args)).encode())
        h.update(b"\0" + rel.encode() + b"\0")
        h.update(self.normal(run.stdout.decode("utf-8", "surrogateescape")).encode("utf-8", "surrogateescape"))
        return h.hexdigest()[:40]

    def search_dirs(self, args, directory):
        flags = (directory,) + tuple(a for i, a in enumerate(args) if a[:2] in ("-i", "-I") or i and args[i - 1][:2] in ("-i", "-I"))
        if flags not in self.folders:
            self.folders[flags] = search_dirs(flags[1:], directory)
        return self.folders[flags]

    def resolve(self, name, quoted, includer, dirs):
        """The file an include names (the first folder that has it), or None."""
        if quoted:
            here = (os.path.dirname(includer), name)
            if here not in self.beside:
                candidate = os.path.normpath(os.path.join(*here))
                self.beside[here] = candidate if os.path.isfile(candidate) else None
            if self.beside[here] is not None:
                return self.beside[here]
        folders = dirs[0] + dirs[1] if quoted else dirs[1]
        if (name, folders) not in self.found:
            self.found[(name, folders)] = None
            for d in folders:
                candidate = os.path.normpath(os.path.join(d, name))
                if os.path.isfile(candidate):
                    self.found[(name, folders)] = candidate
                    break
        return self.found[(name, folders)]

    def includes(self, path, dirs):
        """One file's includes: (our files, names from outside ours, what the scan cannot follow)."""
        if (path, dirs) not in self.edges:
            names, why = self.files.scan(path)
            inside, outside = [], []
            for quoted, name in names:
                found = self.resolve(name, quoted, path, dirs)
                if found is not None and self.ours(found):
                    inside.append(found)
                else:
                    outside.append(name)
            self.edges[(path, dirs)] = (inside, outside, [(w, path) for w in why])
        return self.edges[(path, dirs)]

    def reach(self, starts, dirs):
        """Our files a translation unit can read from these on ({path as opened: real path}), the
        names it includes from outside ours, and (what, file) the scan cannot follow."""
        seen, outside, odd, todo = {}, set(), set(), list(starts)
        while todo:
            path = todo.pop()
            if path in seen:
                continue
            seen[path] = self.files.real(path)
            inside, names, why = self.includes(path, dirs)
            todo.extend(inside)
            outside.update(names)
            odd.update(why)
        return seen, outside, odd

    def unit(self, obj):
        """(why not, a hash of the files outside ours the object's compile read, their include names,
        deps mtime)."""
        if obj not in self.units:
            self.units[obj] = self._unit(obj)
        return self.units[obj]

    def _unit(self, obj):
        listed = self.deps.get(obj)
        if obj not in self.built or listed is None:
            return "no deps entry", None, None, None
        if not listed[0]:
            return "a STALE deps entry", None, None, None
        e, args, forced = self.built[obj]
        paths = list(listed[2])
        starts = [os.path.normpath(os.path.join(e["directory"], e["file"]))] + forced
        for header in forced:
            pch = self.deps.get(header + ".gch")
            if pch is None:
                continue
            if not pch[0]:
                return "a STALE deps entry of its precompiled header", None, None, None
            if header + ".gch" not in self.built:
                return "no compile command of its precompiled header", None, None, None
            paths += pch[2]
            p = self.built[header + ".gch"][0]
            starts.append(os.path.normpath(os.path.join(p["directory"], p["file"])))
        missing = [p for p in paths if self.files.digest(p) is None]
        if missing:
            return f"{self.normal(missing[0])}, which it lists, is gone", None, None, None
        seen, _, _ = self.reach(starts, self.search_dirs(args, e["directory"]))
        reached = set(seen.values())
        unseen = [p for p in paths if self.ours(p) and self.files.real(p) not in reached and not p.endswith(".gch")]
        if unseen:
            return f"{self.normal(unseen[0])} is read beyond the include scan", None, None, None
        outside = sorted({p for p in paths if not self.ours(p)})
        self.outside[obj] = outside
        tails = set()
        h = hashlib.sha256()
        for p in outside:
            if p not in self.tails:
                parts = p.split(os.sep)
                self.tails[p] = ["/".join(parts[i:]) for i in range(1, len(parts))]
            tails.update(self.tails[p])
            h.update(f"{p}\0{self.files.digest(p)}\0".encode())
        # clang may read other files than GCC did where a header tells the two apart (Boost's
        # configuration reads its clang.hpp, not gcc.hpp), or where a unity batch or precompiled
        # header left other macros set: all the headers of each package the compile read from.
        for name in sorted({n for p in outside for n in self.owners.get(p, [])}):
            h.update(f"{name}\0{self.packages[name]}\0".encode())
        return None, h.digest(), tails, listed[1]

    def read_set(self, entry):
        """(our files the source reaches, a hash of the files outside ours) that key it, or the
        reason the record cannot key it."""
        objects = option_values(entry["arguments"], "-o")
        if not objects:
            return None, None, "no object"
        why, outside, tails, deps_mtime = self.unit(os.path.normpath(os.path.join(entry["directory"], objects[0])))
        if why:
            return None, None, why
        dirs = self.search_dirs(entry["arguments"], entry["directory"])
        seen, names, odd = self.reach([os.path.normpath(os.path.join(entry["directory"], entry["file"]))], dirs)
        for what, path in sorted(odd):
            if what != "computed #include":
                return None, None, f"{what} in {self.normal(path)}"
            # A computed include named in the build what it names now if no file of ours it can
            # see (the macro's definition among them) changed since.
            newer = [p for p in seen if os.stat(p).st_mtime_ns > deps_mtime]
            if newer:
                return None, None, f"{what} in {self.normal(path)}, and {self.normal(newer[0])} is newer than the object"
        for name in sorted(names):
            if name not in tails:
                return None, None, f"<{name}> is not in the deps entry"
        return seen, outside, None

    def deps_key(self, entry):
        """The key from the build's dependency record, or (None, why not)."""
        seen, outside, why = self.read_set(entry)
        if why:
            return None, why
        source = entry["file"]
        h = self.deps_common.copy()
        h.update(self.normal("\0".join(preprocess_args(entry["arguments"], source))).encode())
        h.update(b"\0" + os.path.relpath(source, self.root).encode() + b"\0")
        for path in sorted(seen, key=self.normal):
            h.update(f"{self.normal(path)}\0{self.files.digest(path)}\0".encode())
        h.update(outside)
        return h.hexdigest()[:40], None


RUN = None  # the KeyPass the forked workers of keys() inherit


def deps_keys(batch):
    return [(i, *RUN.deps_key(RUN.entries[i])) for i in batch]


def keys(db_path, root, build, tidy, jobs, out_path):
    global RUN
    entries = json.load(open(db_path))
    RUN = run = KeyPass(root, build, tidy, entries)
    run.entries = entries
    # Whole objects to each worker (the files of one are read by one worker), the largest first.
    jobs = max(1, int(jobs))
    by_object = {}
    for i, entry in enumerate(entries):
        by_object.setdefault(tuple(option_values(entry["arguments"], "-o")), []).append(i)
    batches, loads = [[] for _ in range(jobs)], [0] * jobs

    def weight(group):
        """About the work of one object's sources: the sources and the files its deps entry lists."""
        entry = entries[group[0]]
        objects = option_values(entry["arguments"], "-o")
        listed = run.deps.get(os.path.normpath(os.path.join(entry["directory"], objects[0]))) if objects else None
        return len(group) + (len(listed[2]) // 10 if listed else 0)

    for group in sorted(by_object.values(), key=weight, reverse=True):
        least = loads.index(min(loads))
        batches[least] += group
        loads[least] += weight(group)
    if jobs > 1 and "fork" in multiprocessing.get_all_start_methods():
        with multiprocessing.get_context("fork").Pool(jobs) as pool:
            results = [r for part in pool.map(deps_keys, batches) for r in part]
    else:
        results = deps_keys(range(len(entries)))
    found, fallback = {}, []
    for i, k, why in sorted(results):
        found[i] = k
        if k is None:
            fallback.append((i, why))
    if fallback:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, int(jobs))) as pool:
            for (i, _), k in zip(fallback, pool.map(run.preprocessed_key, [entries[i] for i, _ in fallback])):
                found[i] = k
        print(f"[lint] keyed by the preprocessor: {len(fallback)} sources")
        for i, why in fallback[:10]:
            print(f"[lint]   {os.path.relpath(entries[i]['file'], run.root)}: {why}")
    with open(out_path, "w") as f:
        for i, entry in enumerate(entries):
            f.write(f"{os.path.relpath(entry['file'], run.root)}\t{found[i]}\n")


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
