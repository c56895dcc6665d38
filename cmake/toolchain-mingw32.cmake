# Cross build for 32-bit Windows, for hosts that are themselves 32-bit programs:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(QUOR_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# A 32-bit host may well run on a machine older than the 64-bit baseline, so the 32-bit
# engine keeps to the plain i686 instruction set unless asked otherwise.
set(QUOR_ARCH "" CACHE STRING "Value for -march (empty: compiler default)")
