#!/usr/bin/env python3
"""The layout of a Quor tree in figures, for comparing two commits:

    scripts/layout.py [TREE]          (default: the tree this script sits in)
    scripts/layout.py --check [TREE]  only the rules: every folder of src/ is named by its
                                      floor (N-name) and includes only folders of a lower
                                      floor; no library file but the console sink writes to
                                      standard output (exit 1 and what breaks them,
                                      otherwise nothing)

A folder src/N-name holds the subsystem that sources include as "name/...": the number is its
floor, which the listing of src/ shows in order.

Prints which folder includes which (src/ subsystems by their floor's folder, tools/, bench/,
tests/ as one folder each), the source files over 400 lines, the engine library's files that write to standard
output themselves, and the library's files that hold host-visible texts (a string literal
handed to a reply, log or console writer, or
a named constant text).
"""
import os
import re
import sys
from collections import defaultdict

SOURCE = (".cpp", ".h", ".hpp", ".cc")
# The engine library: what libquor is built from (the generator is the tool's).
LIBRARY_EXCLUDED = ("src/6-dbgen/",)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
STDOUT = re.compile(
    r"\b(?:std::)?(?:printf|puts|putchar|vprintf)\s*\(|std::cout|"
    r"\b(?:fputs|fputc|fprintf|fwrite|vfprintf|fflush)\s*\([^;]*\bstdout\b"
)
# A writer of host-visible text whose text (its first string argument) is a literal.
# A call to a writer of host-visible text (a reply, the log, the console) and its arguments.
WRITER = re.compile(
    r"\b(?:settext|appendtext|vsettext|copytext|logline|logformat|logtext|diagnostic\w*|"
    r"logandprint|printf|puts)\s*\(([^;]*);|"
    r"\bsnprintf\s*\(\s*(?:reply|status|ctx\.reply|text|line)\b([^;]*);|"
    r"\bfputs\s*\(([^;]*\bstdout\s*\));",
    re.S,
)
# A literal with a word in it; "%i" or "%s\n" alone only lays a value out.
WORDS = re.compile(r'"(?:[^"\\]|\\.)*[A-Za-z]{2,}(?:[^"\\]|\\.)*"')


# A named text: a constant array of characters set to a literal with a word in it.
NAMED_TEXT = re.compile(r'constexpr\s+char\s+\w+\[\]\s*=\s*"[^"\n]*[A-Za-z]{2,}')


def holds_text(code):
    if NAMED_TEXT.search(code):
        return True
    for m in WRITER.finditer(code):
        arguments = "".join(g for g in m.groups() if g)
        if any(not re.fullmatch(r'"(?:%[-0-9.]*[a-zA-Z]+|\\n|\s)*"', w) for w in WORDS.findall(arguments)):
            return True
    return False


def sources(tree):
    for top in ("src", "tools", "bench", "tests", "include"):
        for root, dirs, files in os.walk(os.path.join(tree, top)):
            dirs[:] = sorted(d for d in dirs if d != "corpus")
            for name in sorted(files):
                if name.endswith(SOURCE):
                    path = os.path.join(root, name)
                    yield os.path.relpath(path, tree), path


def folder(rel):
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return parts[1]
    return parts[0]


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


# The engine library's one writer to standard output.
CONSOLE_SINK = "src/1-common/diagnostic.cpp"


FLOOR_FOLDER = re.compile(r"([0-9]+)-([a-z]+)")


def floors(tree):
    """The folders of src/ by the name sources include them by: {name: (floor, folder)}, and
    the folders whose name carries no floor."""
    named, unnamed = {}, []
    for entry in sorted(os.listdir(os.path.join(tree, "src"))):
        if not os.path.isdir(os.path.join(tree, "src", entry)):
            continue
        m = FLOOR_FOLDER.fullmatch(entry)
        if m:
            named[m.group(2)] = (int(m.group(1)), entry)
        else:
            unnamed.append(entry)
    return named, unnamed


def floor_faults(graph, named, unnamed):
    """Each include of a folder on the same or a higher floor, and each folder without one."""
    faults = [f"src/{entry} carries no floor: name it N-{entry}" for entry in unnamed]
    by_folder = {folder: floor for floor, folder in named.values()}
    for own in sorted(graph):
        if own not in by_folder:
            continue  # tools, bench, tests stand on top of every floor
        for name in sorted(graph[own]):
            floor, target = named[name]
            if floor >= by_folder[own]:
                faults.append(f"src/{own} includes src/{target}: a folder includes only lower floors")
    return faults


def main():
    arguments = sys.argv[1:]
    check = bool(arguments) and arguments[0] == "--check"
    if check:
        arguments = arguments[1:]
    tree = arguments[0] if arguments else os.path.join(os.path.dirname(__file__), "..")
    named, unnamed = floors(tree)
    graph = defaultdict(set)
    long_files, printers, texts = [], [], []
    for rel, path in sources(tree):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.count("\n")
        if lines > 400:
            long_files.append((lines, rel))
        own = folder(rel)
        for target in INCLUDE.findall(text):
            top = target.split("/")[0]
            if "/" in target and top in named and named[top][1] != own:
                graph[own].add(top)
        if not rel.startswith("src/") or rel.startswith(LIBRARY_EXCLUDED):
            continue
        code = strip_comments(text)
        if STDOUT.search(code):
            printers.append(rel)
        if holds_text(code):
            texts.append(rel)

    if check:
        faults = floor_faults(graph, named, unnamed)
        faults += [f"{rel} writes to standard output; library output goes through {CONSOLE_SINK}"
                   for rel in printers if rel != CONSOLE_SINK]
        for fault in faults:
            print(fault)
        sys.exit(1 if faults else 0)

    print("include graph (folder -> folders it includes):")
    for own in sorted(graph):
        targets = sorted(named[name][1] for name in graph[own])
        print(f"  {own:11} -> {' '.join(targets)}")
    print(f"files over 400 lines: {len(long_files)}")
    for lines, rel in sorted(long_files, reverse=True):
        print(f"  {lines:5} {rel}")
    print(f"library files that print to standard output: {len(printers)}")
    for rel in printers:
        print(f"  {rel}")
    print(f"library files that hold host-visible texts: {len(texts)}")
    for rel in texts:
        print(f"  {rel}")


if __name__ == "__main__":
    main()
