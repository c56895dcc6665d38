#!/usr/bin/env bash
# The Windows builds, cross-compiled with mingw-w64, each with the engine's tests, a host
# program, the check of the DLL's exports and imports, and quor.exe with the tool's tests, all
# run through CTest:
#   build-win64  quor.dll and quor.exe for 64-bit Windows, tested under 64-bit wine;
#   build-win32  the same for 32-bit Windows, tested under 32-bit wine (Debian's wine32 from
#                the i386 architecture, which this script adds when it is missing).
# Each architecture runs in a wine prefix of its own, made fresh for the run. The 64-bit
# quor.exe also takes Ctrl-C typed at its console, and builds the same database and book
# files as the Linux tool (build-ci's, built here when missing).
# Usage: scripts/test-windows.sh [ctest options...]   (QUOR_JOBS: parallel jobs, default all cores)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh
# Only the -posix compilers: the plain metapackage would make the win32 thread model the
# default, which has no std::thread.
quor_install_packages g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine wine32:i386 python3

jobs="${QUOR_JOBS:-$(nproc)}"
# A test that hangs (a host and an engine that disagree about the stack can loop for ever)
# fails after this many seconds rather than holding up the run.
test_timeout=600

# Configures and builds build-winBITS: the DLL and every test program except the slow ones,
# which run in the Linux optimised build only and are not even built here. (The interface
# tests, built on dlopen and fork, have their Windows counterpart in tests/windows/host.)
# Sets $skip_pattern to the CTest placeholders of the programs left out.
build_windows() {
  local bits="$1" dir="build-win$1" target targets=(quor) skipped=()
  echo "== Windows $bits-bit build"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw$bits.cmake" -DQUOR_BENCH=OFF -DQUOR_TESTS=ON >/dev/null
  for target in $(ninja -C "$dir" -t targets all | sed -n 's/^\(test_[a-z0-9]*\): phony$/\1/p'); do
    case "$target" in
      test_long*) skipped+=("$target") ;;
      *) targets+=("$target") ;;
    esac
  done
  cmake --build "$dir" --parallel "$jobs" --target "${targets[@]}"
  skip_pattern=""
  for target in "${skipped[@]}"; do
    skip_pattern="${skip_pattern:+$skip_pattern|}^${target}_NOT_BUILT\$"
  done
}

# Runs build-winBITS's tests under wine in a fresh prefix of the architecture: the registry,
# the named objects and the documents folder (a link to $HOME) start empty, and nothing of
# the user's own wine setup is touched.
test_windows() {
  local bits="$1" pattern="$2"
  shift 2
  echo "== Windows $bits-bit tests under wine"
  local base="$scratch/win$bits"
  mkdir -p "$base/home" "$base/prefix"
  (
    export HOME="$base/home" WINEPREFIX="$base/prefix" WINEARCH="win$bits"
    export QUOR_WINE_LOCK="$base/tests.lock"
    # A wine process that inherits a pipe keeps it open long after the test ends, so the
    # server and the prefix's start-up get no pipes at all.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    status=0
    ctest --test-dir "build-win$bits" --output-on-failure -j "$jobs" --timeout "$test_timeout" \
      ${pattern:+-E "$pattern"} "$@" || status=$?
    if [ "$bits" = 64 ] && [ "$status" = 0 ]; then
      tool_checks "build-win$bits" || status=$?
    fi
    wineserver -k >/dev/null 2>&1 || true
    exit "$status"
  )
}

# What quor.exe is checked for beyond its tests: Ctrl-C at its console, and the same files as
# the Linux tool's. Runs inside test_windows's wine prefix.
tool_checks() {
  local dir="$here/$1"
  echo "== quor.exe: Ctrl-C at the console"
  python3 tests/windows/tool/interrupt_test.py "$dir/tools/quor.exe" "$dir/tests/libquor_fake_depth.dll" \
    "$dir/tests/libquor_fake_deaf.dll" || return 1
  echo "== quor.exe: the databases and a book, the same bytes as the Linux tool's"
  tests/windows/tool/same-files.sh "$here/build-ci/tools/quor" "$here/build-ci/src/libquor.so" "$dir/tools/quor.exe" \
    "$dir/src/quor.dll"
}

scratch="$(mktemp -d)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
  local prefix
  for prefix in "$scratch"/win*/prefix; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

# The Linux tool to compare with: the optimised build's, as ./run.sh test has made it. That
# build is trained on its own sources; when they have changed since (this script run alone
# after a pull), the stale profile fails the -Werror build, and the build is made again with
# a fresh training run.
echo "== Linux tool for the comparison"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_WERROR=ON >/dev/null
if ! cmake --build build-ci --parallel "$jobs" --target quor_tool quor >/dev/null 2>&1; then
  if grep -q '^QUOR_PGO:STRING=use$' build-ci/CMakeCache.txt; then
    echo "build-ci's profile is older than its sources: training it again"
    QUOR_JOBS="$jobs" scripts/build-release.sh build-ci -DQUOR_WERROR=ON >/dev/null
  else
    cmake --build build-ci --parallel "$jobs" --target quor_tool quor
  fi
fi
build_windows 64
skip64="$skip_pattern"
build_windows 32
skip32="$skip_pattern"
# One architecture after the other: the database tests play against the clock and run alone.
test_windows 64 "$skip64" "$@"
test_windows 32 "$skip32" "$@"
