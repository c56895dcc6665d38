#!/usr/bin/env bash
# The release build with profile-guided optimisation, in two stages in one folder:
#   scripts/build-release.sh [DIR [CMAKE OPTIONS...]]      (DIR defaults to build)
# 1. the quor tool built instrumented (QUOR_PGO=generate), and trained by `quor bench`: the
#    fixed bench positions (data/bench/positions.txt) searched to the bench depth, which runs
#    the generators, the evaluation, the table and the search as games do;
# 2. everything rebuilt with that profile (QUOR_PGO=use), link-time optimised.
# The profile lands in DIR/pgo-profile and is made afresh every time, so the build is the
# same from the same sources. Without GCC the build is made without a profile.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
dir="${1:-build}"
[ $# -gt 0 ] && shift
jobs="${QUOR_JOBS:-$(nproc)}"

if ! c++ --version 2>/dev/null | head -1 | grep -qE '^(c\+\+|g\+\+)'; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_PGO= "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
  exit 0
fi

profile="$(cd "$here" && mkdir -p "$dir" && cd "$dir" && pwd)/pgo-profile"
rm -rf "$profile"
echo "== release build, stage 1: instrumented tool, trained on the bench positions"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_PGO=generate -DQUOR_PGO_DIR="$profile" "$@" >/dev/null
cmake --build "$dir" --parallel "$jobs" --target quor_tool
"$dir/tools/quor" bench >/dev/null
echo "== release build, stage 2: built with the profile"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_PGO=use -DQUOR_PGO_DIR="$profile" "$@" >/dev/null
cmake --build "$dir" --parallel "$jobs"
