#!/usr/bin/env bash
# Runs the fuzz targets (tests/fuzz, clang's libFuzzer with the address and undefined-behaviour
# sanitizers) for SECONDS each, from their checked-in seeds and the corpus earlier runs left
# in build-fuzz/corpus. Fails when any target finds something: the input is kept in
# build-fuzz/findings/TARGET/ and the end of the target's log is shown.
#
#   scripts/fuzz.sh                      every target for 30 seconds, all at once (CI)
#   scripts/fuzz.sh 3600                 every target for an hour
#   scripts/fuzz.sh 600 getmove pdn      two targets for ten minutes
#   QUOR_FUZZ_PARALLEL=4 scripts/fuzz.sh 14400    four at a time, for hours
#
# A finding is replayed with build-fuzz/tests/fuzz/fuzz_TARGET build-fuzz/findings/TARGET/crash-...
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh
quor_install_packages clang libclang-rt-14-dev

seconds="${1:-30}"
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_SANITIZE=ON \
  -DQUOR_FUZZ=ON -DQUOR_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel ${QUOR_JOBS:+"$QUOR_JOBS"} --target fuzz_targets

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in tests/fuzz/*.cpp; do
    name="${source##*/}"
    targets+=("${name%.cpp}")
  done
fi
parallel="${QUOR_FUZZ_PARALLEL:-${#targets[@]}}"

# One target: its own corpus folder first (new inputs go there), the seeds second.
runtarget() {
  local name="$1"
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name"
  nice "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name/" \
    "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" >"build-fuzz/findings/$name.log" 2>&1
}

failed=()
pids=()
names=()
report() {
  local i="$1"
  local name="${names[$i]}" log="build-fuzz/findings/${names[$i]}.log" runs
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz_$name: ${runs:-?} executions in ${seconds} s, nothing found"
  else
    echo "fuzz_$name: FOUND something; input in build-fuzz/findings/$name/" >&2
    tail -n 40 "$log" >&2
    failed+=("$name")
  fi
}
started=0
for name in "${targets[@]}"; do
  if [ ! -f "tests/fuzz/$name.cpp" ]; then
    echo "no fuzz target $name" >&2
    exit 2
  fi
  if [ $((${#pids[@]} - started)) -ge "$parallel" ]; then
    report "$started"
    started=$((started + 1))
  fi
  runtarget "$name" &
  pids+=("$!")
  names+=("$name")
done
while [ "$started" -lt "${#pids[@]}" ]; do
  report "$started"
  started=$((started + 1))
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}" >&2
  exit 1
fi
echo "all fuzz targets ran clean"
