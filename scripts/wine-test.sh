#!/bin/sh
# Runs one Windows test program under wine; CTest calls it for every test of a cross build.
# All the programs of a run share one wine prefix and with it the registry and the named
# objects, so every program that may reach the engine's settings key or its instance
# numbers waits for the others to finish; the ones that only compute run side by side.
case "${1##*/}" in
test_board.exe | test_longboard.exe | test_hash.exe | test_eval.exe | test_search.exe | test_longsearch.exe)
    exec wine "$@"
    ;;
esac
exec flock "${QUOR_WINE_LOCK:-${WINEPREFIX:-$HOME/.wine}/quor-tests.lock}" wine "$@"
