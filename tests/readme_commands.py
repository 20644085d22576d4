#!/usr/bin/env python3
"""Runs every command of the README that is shown with its output (an indented
./build/... line followed by a fenced block) and checks that the output is the
block, byte for byte, so that the README stays true when columns are added.

usage: readme_commands.py SOURCE_DIR BUILD_DIR
"""
import os
import subprocess
import sys


def shown_commands(lines):
    """(line number, command, expected output) for each command shown with its output."""
    for n, line in enumerate(lines):
        if not line.startswith("    ./build/"):
            continue
        k = n + 1
        while k < len(lines) and not lines[k].strip():
            k += 1
        if k == len(lines) or not lines[k].startswith("```"):
            continue
        end = next(e for e in range(k + 1, len(lines)) if lines[e].startswith("```"))
        yield n + 1, line.strip(), "".join(l + "\n" for l in lines[k + 1:end])


def main(source, build):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        lines = readme.read().split("\n")
    failures, count = [], 0
    for number, command, expected in shown_commands(lines):
        count += 1
        run = "cd " + source + " && " + command.replace("./build/", os.path.abspath(build) + "/")
        got = subprocess.run(["sh", "-c", run], capture_output=True, text=True, timeout=120)
        if got.stdout != expected:
            failures.append("README.md, line %d: `%s` writes\n%s\ninstead of\n%s\n%s" %
                            (number, command, got.stdout, expected, got.stderr))
    if count == 0:
        failures.append("README.md shows no command with its output: the test reads nothing")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
