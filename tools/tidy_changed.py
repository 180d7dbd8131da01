#!/usr/bin/env python3
"""clang-tidy (.clang-tidy) over the lines of app/, shared/ and tests/ that differ from main.

The lines changed on this branch, committed or not, and every line of a new file: a finding there
fails; what older lines hold is left to the change that next touches them. Each changed C++
source is parsed once, in parallel, with the changed lines of every file (its headers among them)
as clang-tidy's line filter. With nothing changed (main itself, or a checkout without a main
branch) there is nothing to do, so make check stays fast.
Usage: tools/tidy_changed.py BUILD_DIR (configured, with its compile_commands.json)
"""

import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

FOLDERS = ("app", "shared", "tests")
SOURCE = re.compile(r"\.(cpp|h)$")
# What CMake adds to a command for a precompiled header.
PCH_FLAGS = re.compile(r" -Winvalid-pch| -include \S*cmake_pch\.hxx")
HUNK = re.compile(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@")


def git(*args):
    return subprocess.run(["git", *args], capture_output=True, text=True, check=True).stdout


def changed_lines(base):
    """{file: [[first, last], ...]} of the lines added or changed since base."""
    lines = {}
    name = None
    for line in git("diff", "-U0", "--no-color", "--no-renames", base, "--", *FOLDERS).splitlines():
        if line.startswith("+++ "):
            name = line[len("+++ b/"):] if line.startswith("+++ b/") else None
        elif name and SOURCE.search(name) and (hunk := HUNK.match(line)):
            first, count = int(hunk[1]), int(hunk[2] or 1)
            if count > 0:
                lines.setdefault(name, []).append([first, first + count - 1])
    for name in git("ls-files", "--others", "--exclude-standard", "--", *FOLDERS).splitlines():
        if SOURCE.search(name):
            with open(name, encoding="utf-8", errors="replace") as file:
                lines[name] = [[1, max(1, sum(1 for _ in file))]]
    return lines


def tidy(build, line_filter, source):
    run = subprocess.run(["clang-tidy", "-p", build, "--quiet", "--warnings-as-errors=*",
                          f"--line-filter={line_filter}", source],
                         capture_output=True, text=True)
    # Standard error only counts the warnings filtered out (system headers, older lines).
    return run.returncode, run.stdout.strip()


def without_precompiled_headers(build, entries):
    """A compile database for clang-tidy beside the build's, the same commands without GCC's
    precompiled headers, which clang cannot read (they hold only system headers, which every
    source includes itself)."""
    for entry in entries:
        entry["command"] = PCH_FLAGS.sub("", entry["command"])
    tidy_dir = os.path.join(build, "tidy")
    os.makedirs(tidy_dir, exist_ok=True)
    with open(os.path.join(tidy_dir, "compile_commands.json"), "w", encoding="utf-8") as out:
        json.dump(entries, out)
    return tidy_dir


def main():
    build = os.path.realpath(sys.argv[1])
    os.chdir(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    try:
        base = git("merge-base", "HEAD", "main").strip()
    except subprocess.CalledProcessError:
        return 0
    lines = changed_lines(base)
    # Only what this build compiles: the browser build's own sources, and another platform's (SAPI's
    # voice, which needs its headers), have no compile command here.
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        entries = json.load(commands)
    compiled = {os.path.realpath(entry["file"]) for entry in entries}
    sources = sorted(name for name in lines if name.endswith(".cpp") and os.path.isfile(name)
                     and os.path.realpath(name) in compiled)
    if not sources:
        return 0
    build = without_precompiled_headers(build, entries)
    line_filter = json.dumps([{"name": name, "lines": spans} for name, spans in lines.items()])
    print(f"clang-tidy over the changed lines of {' '.join(sources)}", flush=True)
    jobs = int(os.environ.get("JOBS") or os.cpu_count() or 2)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda source: tidy(build, line_filter, source), sources))
    for _, output in results:
        if output:
            print(output)
    return 1 if any(status != 0 for status, _ in results) else 0


if __name__ == "__main__":
    sys.exit(main())
