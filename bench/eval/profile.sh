#!/usr/bin/env bash
# The evaluation's instructions under callgrind: per call of each bench_eval benchmark, and, for
# one of them, by rule (callgrind_terms.py):
#   bench/eval/profile.sh DIR [BENCHMARK]      (BENCHMARK defaults to MiddleGameFull)
# DIR is a release build with line tables, made the way the release is, so that the counts
# are those of the shipped code:  scripts/build-release.sh DIR -DCMAKE_CXX_FLAGS=-g
# For where the cycles go rather than the instructions, perf annotate on the same benchmark:
#   perf record DIR/bench/bench_eval --benchmark_filter=BM_EvaluateMiddleGameFull
#   perf annotate --stdio -s quor::evaluate
# Instruction counts do not depend on the machine's load, so two builds compare in one run;
# the benchmark's iteration count varies a little with timing, and the sample's positions with
# it, so per-call figures move by a few tenths of an instruction between runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$here"
source scripts/setup.sh
quor_install_packages valgrind binutils python3
dir="$1"
detail="${2:-MiddleGameFull}"
bench="$dir/bench/bench_eval"
[ -x "$bench" ] || { echo "no $bench: build it with scripts/build-release.sh $dir -DCMAKE_CXX_FLAGS=-g" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for name in MiddleGameLazy MiddleGameFull EndgameLazy EndgameFull; do
  valgrind --tool=callgrind --dump-instr=yes --compress-pos=no --compress-strings=no \
    --callgrind-out-file="$scratch/$name" --toggle-collect='quor::(anonymous namespace)::run(*' \
    "$bench" --benchmark_filter="BM_Evaluate$name\$" --benchmark_min_time=0.01 >/dev/null 2>&1
  printf '%-16s ' "$name"
  python3 bench/eval/callgrind_terms.py "$scratch/$name" "$bench" 0
done
echo "-- $detail, by rule (instructions a call, share):"
python3 bench/eval/callgrind_terms.py "$scratch/$detail" "$bench" 30 | tail -n +2
