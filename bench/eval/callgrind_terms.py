#!/usr/bin/env python3
"""Instructions per call of evaluate, and by rule, from a callgrind run of bench_eval.

    callgrind_terms.py CALLGRIND_OUT BENCH_EVAL [ROWS]      (ROWS 0: the figure a call alone)

CALLGRIND_OUT must be recorded with --dump-instr=yes --compress-pos=no --compress-strings=no and
collection toggled on bench_eval's loop (see profile.sh). The calls into evaluate from the loop
and their inclusive cost give the instructions per call. Every instruction the evaluation runs
is then charged, through its inline frames (addr2line -i), to the innermost frame that is a
rule of the evaluation rather than a step, a mask test or a library function, so that inlined
helpers count for the rule that uses them.
"""
import collections
import re
import subprocess
import sys

# Frames charged to their caller: the square-set steps and tests, the side-view plumbing, and
# the standard library.
HELPERS = re.compile(
    r"^(upleft|upright|downleft|downright|up|down|neighbours|pairof|both|blackhalf|whitehalf|all|any|none"
    r"|square|squares|forsidetomove|turnedsets|turnedboards|turnedmask|matches|roadopen|ViewedFree<.*>::.*"
    r"|popcount|occupied|lowestbit|row_mask)$")


def rulename(frame):
    name = re.sub(r"\(anonymous namespace\)::", "", frame)
    name = re.sub(r"\(.*", "", name)
    name = re.sub(r"^[\w:<>,&*\s]+?\s(?=quor::|std::)", "", name)  # a template's return type
    if "lambda" in frame or name.startswith(("std::", "__", "_mm", "operator")):
        return None
    # Inlined constant expressions may be named without their namespace.
    name = re.sub(r"^quor::(evalbits::)?", "", name)
    return None if HELPERS.match(name) else name


def main():
    path, binary = sys.argv[1], sys.argv[2]
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    fn = cfn = None
    calls = inclusive = 0
    after_call = False
    costs = collections.Counter()
    for line in open(path):
        if line.startswith("fn="):
            fn = line[3:].strip()
        elif line.startswith("cfn="):
            cfn = line[4:].strip()
        elif line.startswith("calls="):
            after_call = True
            if cfn.startswith("quor::evaluate(") and not fn.startswith("quor::evaluate("):
                calls += int(line.split()[0][6:])
                inclusive_next = True
            else:
                inclusive_next = False
        elif line.startswith("0x"):
            fields = line.split()
            if after_call:  # the inclusive cost of the call just named
                after_call = False
                if inclusive_next:
                    inclusive += int(fields[-1])
            elif "quor::" in fn and "benchmark" not in fn and "evalsample" not in fn:
                costs[fields[0]] += int(fields[-1])
    if calls == 0:
        sys.exit("no calls of evaluate recorded")
    print(f"evaluate: {calls} calls, {inclusive / calls:.1f} instructions a call")
    if rows == 0:
        return

    addresses = list(costs)
    out = subprocess.run(["addr2line", "-a", "-i", "-f", "-C", "-e", binary] + addresses,
                         capture_output=True, text=True, check=True).stdout.split("\n")
    frames, current, i = {}, None, 0
    while i < len(out):
        if out[i].startswith("0x"):
            current = int(out[i], 16)
            frames[current] = []
            i += 1
        elif out[i] and current is not None:
            frames[current].append(out[i])  # the function; its file:line follows
            i += 2
        else:
            i += 1
    by_rule = collections.Counter()
    for address, cost in costs.items():
        names = [rulename(f) for f in frames.get(int(address, 16), [])]
        by_rule[next((n for n in names if n), "?")] += cost
    total = sum(by_rule.values())
    for name, cost in by_rule.most_common(rows):
        print(f"{cost / calls:7.1f}  {100 * cost / total:5.1f} %  {name}")
    print(f"{total / calls:7.1f}  instructions a call charged to the rules above and the rest")


if __name__ == "__main__":
    main()
