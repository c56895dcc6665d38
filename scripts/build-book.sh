#!/usr/bin/env bash
# Rebuilds the opening book shipped in data/book/book.bin with the project's own builder:
# every three-move opening of the deck and the initial position as roots, each followed six
# plies (the moves within the default margin of the best), every position scored by a
# 15-ply search. The engine runs on its built-in settings (a scratch settings folder: no
# endgame databases), so the book does not depend on what the builder has set up. The
# scoring threads share no table, so a rebuild with another thread count can differ in a few
# values.
#   scripts/build-book.sh [THREADS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh
threads="${1:-6}"

quor_build build Release
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
XDG_CONFIG_HOME="$scratch" nice build/tools/quor book build --depth 15 --plies 6 --positions 0 --threads "$threads" \
  --root start --openings data/openings/three-move.txt --output "$scratch/book.bin"
mkdir -p data/book
cp "$scratch/book.bin" data/book/book.bin
echo "data/book/book.bin rebuilt"
