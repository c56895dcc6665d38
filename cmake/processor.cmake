# The processor level the tool and the library check when they start, in QUOR_CHECKED_LEVEL:
# the build's QUOR_ARCH when it is one of the named x86-64 levels, which the compiler's
# processor test knows. On a processor below it the tool says what it needs and stops, and the
# library's entry points refuse with the same words instead of faulting in the host.
#
# x86-64-v3 (2013 and later: AVX2, BMI1 and BMI2, LZCNT, MOVBE) builds and passes every test,
# but is not faster than x86-64-v2 in the release build with its profile: 0.99 of it in
# `quor bench`, pinned to one core, 21 rounds in turn.
set(QUOR_CHECKED_LEVEL "")
if(QUOR_ARCH MATCHES "^x86-64-v[234]$" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(QUOR_CHECKED_LEVEL "${QUOR_ARCH}")
endif()
