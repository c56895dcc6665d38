#!/usr/bin/env bash
# The Windows builds, cross-compiled with mingw-w64:
#   build-win64  quor.dll for 64-bit Windows with the engine's tests and a host program, all
#                run under wine through CTest;
#   build-win32  quor.dll for 32-bit hosts, whose exports and imports are checked (32-bit
#                Windows programs cannot run on this machine).
# Usage: scripts/test-windows.sh [ctest options...]   (QUOR_JOBS: parallel jobs, default all cores)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh
# Only the -posix compilers: the plain metapackage would make the win32 thread model the
# default, which has no std::thread.
quor_install_packages g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine

jobs="${QUOR_JOBS:-$(nproc)}"

# The exports a host looks up, and the DLLs every Windows installation has. Anything else in
# the import table (a compiler runtime DLL above all) would make LoadLibrary fail on a machine
# without a compiler.
expected_exports="DllMain analyze bookgen enginecommand getmove"
system_dlls=" kernel32.dll advapi32.dll shell32.dll user32.dll msvcrt.dll ntdll.dll "

checkdll() {
  local dll="$1" objdump="$2" exports imports name bad=0
  exports="$("$objdump" -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
                                         table && /^$/ { table = 0 }
                                         table { print $NF }' | sort | tr '\n' ' ')"
  exports="${exports% }"
  if [ "$exports" != "$expected_exports" ]; then
    echo "$dll exports: ${exports:-nothing}; expected: $expected_exports" >&2
    bad=1
  fi
  imports="$("$objdump" -p "$dll" | awk '/DLL Name:/ { print tolower($3) }')"
  for name in $imports; do
    case "$system_dlls" in
      *" $name "*) ;;
      *) echo "$dll imports $name, which is not part of Windows" >&2; bad=1 ;;
    esac
  done
  [ "$bad" -eq 0 ] && echo "$dll: exports $exports; imports $(echo $imports)"
  return "$bad"
}

echo "== Windows 64-bit build"
cmake -S . -B build-win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DQUOR_BENCH=OFF >/dev/null
# Every test program is built and run here, except the slow ones. (The interface tests, built
# on dlopen and fork, have their Windows counterpart in tests/windows/host.)
targets=(quor)
skipped=()
for target in $(ninja -C build-win64 -t targets all | sed -n 's/^\(test_[a-z0-9]*\): phony$/\1/p'); do
  # The slow programs run in the Linux optimised build only; here they are not even built.
  case "$target" in
    test_long*) skipped+=("$target") ;;
    *) targets+=("$target") ;;
  esac
done
cmake --build build-win64 --parallel "$jobs" --target "${targets[@]}"
checkdll build-win64/src/quor.dll x86_64-w64-mingw32-objdump

echo "== Windows 32-bit build (exports only: 32-bit code does not run here)"
cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DQUOR_BENCH=OFF -DQUOR_TESTS=OFF >/dev/null
cmake --build build-win32 --parallel "$jobs" --target quor
checkdll build-win32/src/quor.dll i686-w64-mingw32-objdump

echo "== Windows tests under wine"
# A prefix of its own for every run, made in a temporary folder: the registry, the named
# objects and the documents folder (a link to $HOME) start empty, and nothing of the user's
# own wine setup is touched.
scratch="$(mktemp -d)"
export HOME="$scratch/home" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export QUOR_WINE_LOCK="$scratch/tests.lock"
unset DISPLAY
mkdir -p "$HOME" "$WINEPREFIX"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# A wine process that inherits a pipe keeps it open long after the test ends, so the server
# and the prefix's start-up get no pipes at all.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
skip_pattern=""
for target in "${skipped[@]}"; do
  skip_pattern="${skip_pattern:+$skip_pattern|}^${target}_NOT_BUILT\$"
done
ctest --test-dir build-win64 --output-on-failure -j "$jobs" ${skip_pattern:+-E "$skip_pattern"} "$@"
