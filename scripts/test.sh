#!/usr/bin/env bash
# The whole test suite: an optimised build with warnings as errors, then an
# AddressSanitizer + UndefinedBehaviorSanitizer build, each running every test, a short
# self-play soak and a short run of every fuzz target, and the host-interface tests under
# ThreadSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh
jobs="${QUOR_JOBS:-$(nproc)}" # QUOR_JOBS: parallel builds and tests on a shared machine

# The processor-level test runs the tool and a host under qemu's emulator of older processors.
quor_install_packages qemu-user
echo "== optimised build: the release build (link-time and profile-guided optimisation)"
scripts/build-release.sh build-ci -DQUOR_WERROR=ON
# The six-piece database check, the four-against-four file and the engine with a seven-piece set
# built before run only on request: ctest -L sixpiece, -L eightpiece, -L sevenpiece.
# The browser test of quor gui (label browser) runs here only: the sanitizer builds drive no browser.
ctest --test-dir build-ci --output-on-failure -j "$jobs" -LE "sixpiece|sevenpiece|eightpiece"

echo "== Slurm: the database build through a one-node cluster"
scripts/test-slurm.sh build-ci/tools/quor

echo "== address and undefined-behaviour sanitizers"
quor_build build-asan RelWithDebInfo -DQUOR_WERROR=ON -DQUOR_SANITIZE=ON -DQUOR_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE "long|sixpiece|sevenpiece|eightpiece|browser"

echo "== soak: 50 self-play games through getmove in the sanitizer build"
scripts/soak.sh 50

echo "== fuzz targets: 30 seconds each from their seeds, all at once"
scripts/fuzz.sh 30

echo "== thread sanitizer: a host thread setting the stop flag of a running search"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_WERROR=ON -DQUOR_TSAN=ON \
  -DQUOR_BENCH=OFF >/dev/null
cmake --build build-tsan --parallel "$jobs" --target test_interface test_gui
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^Getmove\.'
echo "== thread sanitizer: the database cache's lock, and lookups from several threads at once"
cmake --build build-tsan --parallel "$jobs" --target test_platform test_db
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -R '^PlatformLock\.|^HandMadeSlice\.ThreadsLookingUpAtOnce'
echo "== thread sanitizer: the board page's server, its engine threads and its event streams"
TSAN_OPTIONS="halt_on_error=1 suppressions=$here/tests/gui/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^GuiApi\.'

# ---- Windows stage (owned by the Windows port; see scripts/test-windows.sh) ----------------
# quor.dll cross-built for 64-bit and 32-bit Windows, its exports and imports checked, and the
# engine's tests with a host program run under wine.
echo "== Windows"
scripts/test-windows.sh
# ---- end of the Windows stage -------------------------------------------------------------

echo "all tests passed"
