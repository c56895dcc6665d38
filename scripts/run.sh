#!/usr/bin/env bash
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh

mode="${1:-play}"
shift || true
case "$mode" in
  play)
    quor_build build Release
    exec build/tools/quor play "$@"
    ;;
  gui) quor_build build Release && exec build/tools/quor gui "$@" ;;
  test)
    exec scripts/test.sh "$@"
    ;;
  *)
    echo "usage: ./run.sh [play|test]" >&2
    exit 2
    ;;
esac
