#!/usr/bin/env python3
"""Checks that g++ at -O0 with the sanitizers takes the runner's sources.

The test build is clang's and the optimised build g++'s at -O2; g++ at -O0
with the address and undefined-behaviour sanitizers treats some code
differently (an address compared in a constant expression is not constant
to it, an always-inline function may fail to inline). This configures such
a build without tests and benches in build/gcc-check, then
- compiles the interpreter's units (src/core/vm, alone or in a unity unit)
  whole, and
- checks every other unit of src/ to syntax only,
each as the build would compile it (compile_commands.json), one per core.

Usage: check_gcc.py [JOBS]   (default: the number of cores)
Prints the compiler's messages of each unit that fails and exits 1 when
any does.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "gcc-check")
SRC = os.path.join(ROOT, "src") + os.sep
INTERPRETER = os.path.join(SRC, "core", "vm") + os.sep


def configure():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                    "-DVD_SANITIZE=ON", "-DCMAKE_C_COMPILER=gcc", "-DCMAKE_CXX_COMPILER=g++",
                    "-DVD_BUILD_TESTS=OFF", "-DVD_BUILD_BENCH=OFF"],
                   check=True, stdout=subprocess.DEVNULL)


def sources(entry):
    """The source files a unit compiles: its own, or a unity unit's."""
    if "/Unity/" not in entry["file"]:
        return [entry["file"]]
    with open(entry["file"]) as unit:
        return [line.split('"')[1] for line in unit if line.startswith("#include \"")]


def command(entry):
    """The unit's command, made to write nothing (to syntax only outside the
    interpreter)."""
    args = shlex.split(entry["command"])
    out = args.index("-o")
    args[out + 1] = os.devnull
    whole = any(f.startswith(INTERPRETER) for f in sources(entry))
    if not whole:
        args.insert(1, "-fsyntax-only")
    return whole, args


def check(entry):
    whole, args = command(entry)
    done = subprocess.run(args, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return entry["file"], whole, done.returncode, done.stdout


def main():
    jobs = int(sys.argv[1]) if len(sys.argv) > 1 else os.cpu_count() or 1
    configure()
    with open(os.path.join(BUILD, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if all(s.startswith(SRC) for s in sources(e))]
    # The whole compiles take longest: they start first.
    entries.sort(key=lambda e: not command(e)[0])
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for name, whole, code, output in pool.map(check, entries):
            if code != 0:
                failed += 1
                print(f"{os.path.relpath(name, ROOT)} ({'compiled' if whole else 'syntax'}):\n{output}")
    print(f"g++ -O0 with the sanitizers: {len(entries)} units of src/, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
