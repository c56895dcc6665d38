#!/usr/bin/env python3
"""The tool and the library on a processor below the build's level, and on one at it, each run
under qemu's user-mode emulator with that processor model: below it the tool says what it needs
and stops, and every entry point of the library refuses with a reply instead of faulting in the
host (the emulator raises the illegal-instruction fault a real processor would); at the level
both work as they do natively.

Usage: processor_test.py LEVEL QUOR LIBRARY   (LEVEL: x86-64-v2, x86-64-v3 or x86-64-v4)
"""
import ctypes
import os
import shutil
import subprocess
import sys

# A processor model of the emulator just below each level, and one that has every level.
BELOW = {"x86-64-v2": "core2duo", "x86-64-v3": "Nehalem", "x86-64-v4": "Haswell"}
AT_LEVEL = "max"
START_SECONDS = 300
NEEDS = "this build needs an {} processor"

# The host side, run inside the emulator: loads the library and calls each entry point once.
# The engine's console output shares the stream, so each answer starts a line of its own.
HOST = r"""
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
class Position(ctypes.Structure):
    _fields_ = [("bm", ctypes.c_uint32), ("bk", ctypes.c_uint32), ("wm", ctypes.c_uint32),
                ("wk", ctypes.c_uint32), ("side", ctypes.c_int32)]
reply = ctypes.create_string_buffer(1024)
print("\n@enginecommand", lib.enginecommand(b"name", reply), reply.value.decode())
board = ((ctypes.c_int * 8) * 8)()
for x in range(8):
    for y in range(8):
        if (x + y) % 2 == 0 and y < 3:
            board[x][y] = 2 + 4   # a black man
        elif (x + y) % 2 == 0 and y > 4:
            board[x][y] = 1 + 4   # a white man
before = [list(column) for column in board]
reply = ctypes.create_string_buffer(1024)
result = lib.getmove(board, 2, ctypes.c_double(0.05), reply, None, 0)
print("\n@getmove", result, "moved" if [list(column) for column in board] != before else "unmoved",
      reply.value.decode())
start = Position(0x00000FFF, 0, 0xFFF00000, 0, 2)
static_eval = ctypes.c_int(12345)
print("\n@analyze", lib.analyze(start, 0, 1, 3, ctypes.c_double(1.0), ctypes.byref(static_eval)), static_eval.value)
count = ctypes.c_int(-1)
values = (ctypes.c_int * 64)()
print("\n@bookgen", lib.bookgen(start, 2, ctypes.byref(count), values, 1, 3, ctypes.c_double(1.0)), count.value)
print("\n@DllMain", lib.DllMain(None, 0, None))
"""


def emulated(cpu, *command):
    return subprocess.run(["qemu-x86_64", "-cpu", cpu, *command], capture_output=True, text=True,
                          timeout=START_SECONDS)


def answers(run):
    """The host's lines, by entry point: the engine's console output goes to the same stream,
    so each line of the host's starts a line of its own with an @."""
    found = {}
    for line in run.stdout.splitlines():
        if line.startswith("@"):
            name, _, rest = line[1:].partition(" ")
            found[name] = rest
    return found


def main():
    level, quor, library = sys.argv[1:4]
    failures = []

    def check(ok, what, run=None):
        if not ok:
            detail = f"\n  status {run.returncode}\n  out: {run.stdout!r}\n  err: {run.stderr!r}" if run else ""
            failures.append(what + detail)

    if shutil.which("qemu-x86_64") is None:
        print("qemu-x86_64 is missing (scripts/test.sh installs qemu-user)")
        return 1
    needs = NEEDS.format(level)
    python = sys.executable

    # Below the level.
    tool = emulated(BELOW[level], quor, "perft", "start", "4")
    check(tool.returncode == 1 and tool.stderr.startswith("quor: " + needs) and tool.stdout == "",
          "the tool below the level", tool)
    host = emulated(BELOW[level], python, "-c", HOST, library)
    got = answers(host)
    check(host.returncode == 0, "the host below the level ended with a fault", host)
    check(got.get("enginecommand", "").startswith("0 " + needs), "enginecommand below the level", host)
    check(got.get("getmove", "").startswith("3 unmoved " + needs), "getmove below the level", host)
    check(got.get("analyze") == "0 12345", "analyze below the level", host)
    check(got.get("bookgen") == "0 0", "bookgen below the level", host)
    check(got.get("DllMain") == "1", "DllMain below the level", host)

    # At the level: the same calls play and count.
    tool = emulated(AT_LEVEL, quor, "perft", "start", "4")
    check(tool.returncode == 0 and "1469 leaves" in tool.stdout, "the tool at the level", tool)
    host = emulated(AT_LEVEL, python, "-c", HOST, library)
    got = answers(host)
    check(host.returncode == 0, "the host at the level", host)
    check(got.get("enginecommand", "").startswith("1 Quor "), "enginecommand at the level", host)
    check(got.get("getmove", "").startswith("3 moved "), "getmove at the level", host)
    check(got.get("bookgen", "").endswith(" 7"), "bookgen at the level: seven opening moves", host)

    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
