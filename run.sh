#!/usr/bin/env bash
# Quor's one entry point: installs what is missing, builds, then plays or tests.
#   ./run.sh          build everything and start a game against the engine
#   ./run.sh test     build everything and run the whole test suite
set -euo pipefail
cd "$(dirname "$0")"
exec scripts/run.sh "$@"
