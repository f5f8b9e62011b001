#!/usr/bin/env python3
"""Extracts every sample archive with zamx and compares the result with its
case.json: exit code, each entry (type, size, sha256, mtime as local time)
and that nothing else was written. Run with TZ=UTC.

usage: check_samples.py ZAMX SAMPLES_DIR WORK_DIR
"""
import datetime
import hashlib
import json
import os
import shutil
import subprocess
import sys


def local_mtime(path):
    ns = os.stat(path).st_mtime_ns
    seconds, rest = divmod(ns, 10**9)
    stamp = datetime.datetime.fromtimestamp(seconds)
    return "%s.%07d" % (stamp.strftime("%Y-%m-%d %H:%M:%S"), rest // 100)


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def written_paths(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def check_case(zamx, case_dir, work):
    with open(os.path.join(case_dir, "case.json"), encoding="utf-8") as f:
        case = json.load(f)
    dest = os.path.join(work, case["name"])
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    args = [zamx, "-d" + dest]
    if case.get("password"):
        args.append("-p" + case["password"])
    args.append(os.path.join(case_dir, case["archive"]))
    run = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    problems = []
    if run.returncode != case["exit_code"]:
        problems.append("exit code %d, expected %d" % (run.returncode, case["exit_code"]))
    expected = set()
    for entry in case["entries"]:
        rel = entry["path"]
        expected.add(rel)
        # Parent folders of an entry are written too.
        parent = os.path.dirname(rel)
        while parent:
            expected.add(parent)
            parent = os.path.dirname(parent)
        path = os.path.join(dest, rel)
        if entry["type"] == "dir":
            if not os.path.isdir(path):
                problems.append("%s: folder missing" % rel)
                continue
        else:
            if not os.path.isfile(path):
                problems.append("%s: file missing" % rel)
                continue
            if "size" in entry and os.path.getsize(path) != entry["size"]:
                problems.append("%s: size %d, expected %d" % (rel, os.path.getsize(path), entry["size"]))
            if "sha256" in entry and sha256(path) != entry["sha256"]:
                problems.append("%s: content differs" % rel)
        if "mtime" in entry and local_mtime(path) != entry["mtime"]:
            problems.append("%s: mtime %s, expected %s" % (rel, local_mtime(path), entry["mtime"]))
    for extra in sorted(written_paths(dest) - expected):
        problems.append("%s: not expected" % extra)
    if problems:
        sys.stdout.write("FAIL %s\n" % case["name"])
        for p in problems:
            sys.stdout.write("  %s\n" % p)
        sys.stdout.write("  zamx output:\n%s%s" % (run.stdout.decode("utf-8", "replace"),
                                                   run.stderr.decode("utf-8", "replace")))
        return False
    sys.stdout.write("ok   %s\n" % case["name"])
    return True


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    zamx, samples, work = sys.argv[1:]
    cases = sorted(d for d in os.listdir(samples) if os.path.isfile(os.path.join(samples, d, "case.json")))
    if not cases:
        sys.stderr.write("no samples in %s\n" % samples)
        return 1
    failed = [c for c in cases if not check_case(zamx, os.path.join(samples, c), work)]
    sys.stdout.write("%d of %d samples pass\n" % (len(cases) - len(failed), len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
