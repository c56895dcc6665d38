#!/usr/bin/env bash
# Quor's one entry point: installs what is missing, builds, then plays or tests.
#   ./run.sh          build everything, set up the book and databases, start a game
#   ./run.sh --white  the same; options are the game's (build/tools/quor play --help)
#   ./run.sh test     build everything and run the whole test suite
set -euo pipefail
cd "$(dirname "$0")"
exec scripts/run.sh "$@"
