#!/usr/bin/env bash
# Self-play soak of getmove in the address and undefined-behaviour sanitizer build: GAMES games
# (default 1000) from the three-move openings with random time budgets of 1 to 50 ms, the
# all-scores flag and history resets thrown in, every move checked against the reference
# generator and every reply against its 1024 bytes. The games are shared out among WORKERS
# processes (default 8), each with a home of its own; a failing game is named with its number.
#
#   scripts/soak.sh              1000 games
#   scripts/soak.sh 50           what CI runs
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh

games="${1:-1000}"
workers="${2:-8}"
quor_build build-asan RelWithDebInfo -DQUOR_WERROR=ON -DQUOR_SANITIZE=ON -DQUOR_BENCH=OFF
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

pids=()
first=0
for ((w = 0; w < workers; w++)); do
  share=$(((games - first) / (workers - w)))
  [ "$share" -gt 0 ] || continue
  mkdir -p "$scratch/$w/config"
  HOME="$scratch/$w" XDG_CONFIG_HOME="$scratch/$w/config" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice build-asan/tests/soak_getmove "$share" "$first" data/openings/three-move.txt >"$scratch/$w.log" 2>&1 &
  pids+=("$!:$w")
  first=$((first + share))
done
status=0
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    cat "$scratch/${entry##*:}.log"
  else
    echo "soak worker ${entry##*:} failed:" >&2
    tail -n 60 "$scratch/${entry##*:}.log" >&2
    status=1
  fi
done
exit "$status"
