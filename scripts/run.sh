#!/usr/bin/env bash
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh

usage() {
  echo "usage: ./run.sh [play] [PLAY OPTIONS...]   build, set up the book and databases, play a game"
  echo "       ./run.sh setup [SETUP OPTIONS...]   build, then only the set-up (quor setup --help)"
  echo "       ./run.sh gui [GUI OPTIONS...]       build, then the board in the browser"
  echo "       ./run.sh test [STAGES...]           build everything and run the tests"
}

mode="${1:-play}"
case "$mode" in
  play|setup) shift ;;
  -h|--help) usage; exit 0 ;;
  -*) mode=play ;; # ./run.sh --white: the options are play's
  gui) shift; scripts/build-release.sh build && exec build/tools/quor gui "$@" ;;
  test) shift; exec scripts/test.sh "$@" ;;
  *) usage >&2; exit 2 ;;
esac

scripts/build-release.sh build
if [ "$mode" = setup ]; then
  exec build/tools/quor setup "$@"
fi
# The first run builds the databases (asking first on a terminal); later runs find
# everything in place and go straight to the game.
status=0
build/tools/quor setup || status=$?
case "$status" in
  0) ;;
  130) exit 130 ;;
  *) echo "./run.sh: the set-up did not finish (status $status); the engine plays with what is in place" >&2 ;;
esac
exec build/tools/quor play "$@"
