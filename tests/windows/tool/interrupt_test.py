#!/usr/bin/env python3
"""Ctrl-C typed at quor.exe's console under wine: the command stops at once, keeps what it has
and exits with 130. Wine's console turns the key on its terminal into the console control
event that the tool's handler receives, so each run gets a terminal of its own (a pty).

Usage: interrupt_test.py QUOR_EXE FAKE_DEPTH_DLL FAKE_DEAF_DLL   (wine and its prefix from the
environment)
"""
import os
import pty
import re
import select
import signal
import sys
import tempfile
import termios
import time

CTRL_C = b"\x03"
# The tool must end this soon after the key; the engines stop at their next poll of the flag.
STOP_SECONDS = 5.0
START_SECONDS = 120.0


def squeezed(text):
    """The console draws blanks as cursor moves: compare texts without escapes and blanks."""
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", "", text)
    return re.sub(r"\s+", "", text)


def shows(output, text):
    return squeezed(text) in squeezed(output.decode(errors="replace"))


def interrupted(words, folder, ready, typed=None):
    """Runs the words under wine on a terminal, types Ctrl-C once the output shows ready (a
    text, or a number of seconds for a command that prints nothing meanwhile), and returns the
    exit status, the seconds it took to end after the key and the output. typed is a (prompt,
    line) pair: the line is typed first, once the output shows the prompt."""
    pid, fd = pty.fork()
    if pid == 0:
        # A typed Return must reach the console as a carriage return: it ends a line there,
        # where a line feed is an ordinary key.
        modes = termios.tcgetattr(0)
        modes[0] &= ~termios.ICRNL
        termios.tcsetattr(0, termios.TCSANOW, modes)
        os.chdir(folder)
        os.execvp("wine", ["wine"] + words)
    output = b""
    typed_at = 0
    started = time.time()
    sent = None
    status = None
    pending = typed
    while status is None and time.time() - started < START_SECONDS + STOP_SECONDS:
        readable, _, _ = select.select([fd], [], [], 0.05)
        if readable:
            try:
                output += os.read(fd, 1 << 16)
            except OSError:
                pass
        if pending is not None and shows(output, pending[0]):
            os.write(fd, pending[1])
            typed_at = len(output)
            pending = None
        due = time.time() - started > ready if isinstance(ready, float) else \
            shows(output[typed_at:] if typed else output, ready)
        if sent is None and pending is None and due:
            os.write(fd, CTRL_C)
            sent = time.time()
        if sent is not None and time.time() - sent > STOP_SECONDS:
            break
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done != 0:
            status = os.waitstatus_to_exitcode(raw)
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(fd)
    seconds = time.time() - sent if sent is not None else None
    return status, seconds, output.decode(errors="replace")


def main():
    quor, depth, deaf = sys.argv[1:4]
    cases = [
        (["bench", "--depth", "97"], 3.0, "interrupted in position 1"),
        (["search", "start", "--depth", "97", "--hash", "16"], "depth 9", "interrupted after depth "),
        (["match", depth, deaf, "--games", "6", "--time", "0.01", "--pdn", "m.pdn"], "game 1/6",
         "the match was interrupted after 1 of 6 games"),
        # At the prompt the line being read ends; with the engine thinking for a minute (the
        # key the moment it starts, while it may still be setting up) the search stops, and
        # the game so far is saved.
        (["play", "--time", "60"], "Black to move>", "game over: the game was interrupted (*)"),
        (["play", "--time", "60", "--pdn", "g.pdn"], "is thinking", "game over: the game was interrupted (*)",
         ("Black to move>", b"11-15\r")),
        # The engine's analysis cannot be stopped by its host: the key ends the command.
        (["analyze", "start", "--time", "60"], 3.0, "quor analyze: interrupted"),
        # Enough positions that the build is still running when the key arrives, however
        # late: a build that finishes first keeps no journal.
        (["book", "build", "--depth", "13", "--plies", "6", "--threads", "2"], "scored 1",
         "the journal engines/book.bin.journal keeps what was scored"),
    ]
    failures = 0
    for words, ready, expected, *typed in cases:
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "engines"))
            status, seconds, output = interrupted([quor] + words, folder, ready, *typed)
            ok = status == 130 and seconds is not None and seconds < STOP_SECONDS and \
                squeezed(expected) in squeezed(output)
            if words[0] == "match" and ok:
                games = open(os.path.join(folder, "m.pdn"), encoding="ascii").read()
                ok = games.count("[Event ") == 1 and "1-0" in games
            if "g.pdn" in words and ok:
                game = open(os.path.join(folder, "g.pdn"), encoding="ascii").read()
                ok = "1. 11-15 {the game was interrupted} *" in game
            if words[0] == "book" and ok:
                ok = os.path.getsize(os.path.join(folder, "engines", "book.bin.journal")) > 0
            took = f"{seconds:.2f} s" if seconds is not None else "no key sent"
            print(f"{'ok  ' if ok else 'FAIL'} quor {words[0]}: exit {status}, {took} after Ctrl-C")
            if not ok:
                failures += 1
                print(squeezed(output)[-2000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
