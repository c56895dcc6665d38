# Optimisation of the release build, beyond -O3: link-time optimisation, profile-guided
# optimisation from a training run, and the processor the code is compiled for.

# Link-time optimisation lets the compiler inline the board's generators and the evaluation's
# small terms into the search across files. On by default for a native release build; the
# sanitizer builds and the cross builds leave it off.
include(CheckIPOSupported)
set(quor_lto_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUOR_SANITIZE AND NOT QUOR_TSAN AND NOT CMAKE_CROSSCOMPILING)
  check_ipo_supported(RESULT quor_ipo_supported LANGUAGES CXX)
  if(quor_ipo_supported)
    set(quor_lto_default ON)
  endif()
endif()
option(QUOR_LTO "Link-time optimisation of the engine, its library and the tool" ${quor_lto_default})

# The engine's libraries, the shared library and the tool are built for link-time
# optimisation; the tests link against them as they are and add none of their own.
function(quor_optimise target)
  if(QUOR_LTO)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endfunction()

# Profile-guided optimisation in two stages (scripts/build-release.sh runs both): "generate"
# builds code that records where it spends its time into QUOR_PGO_DIR when it runs, and "use"
# compiles with what it recorded. Both stages must build in the same folder: the profile files
# are named after the object files' paths below it, and the headers are read through it.
set(QUOR_PGO "" CACHE STRING "Profile-guided optimisation: generate, use, or empty for none")
set(QUOR_PGO_DIR "${PROJECT_BINARY_DIR}/pgo-profile" CACHE PATH "Where the training run's profile is kept")
if(QUOR_PGO AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "QUOR_PGO is written for GCC's profile files")
endif()
if(QUOR_PGO STREQUAL "generate")
  # The search's helper threads count into the same profile.
  target_compile_options(quor_flags INTERFACE -fprofile-generate=${QUOR_PGO_DIR} -fprofile-update=prefer-atomic
    -fprofile-prefix-path=${PROJECT_BINARY_DIR})
  target_link_options(quor_flags INTERFACE -fprofile-generate=${QUOR_PGO_DIR})
elseif(QUOR_PGO STREQUAL "use")
  if(NOT IS_DIRECTORY ${QUOR_PGO_DIR})
    message(FATAL_ERROR "QUOR_PGO=use: no profile in ${QUOR_PGO_DIR}; run the training first (scripts/build-release.sh)")
  endif()
  # Code the training never ran (tests, other commands) is optimised as without a profile. A
  # source changed since the training loses its profile with a warning, which -Werror turns
  # into an error: train again (scripts/build-release.sh), or build without QUOR_PGO.
  target_compile_options(quor_flags INTERFACE -fprofile-use=${QUOR_PGO_DIR} -fprofile-partial-training
    -fprofile-prefix-path=${PROJECT_BINARY_DIR} -Wno-missing-profile -Wno-error=coverage-mismatch)
elseif(QUOR_PGO)
  message(FATAL_ERROR "QUOR_PGO must be generate, use or empty, not '${QUOR_PGO}'")
endif()
