# Compiler flags shared by every target of the project.
add_library(quor_flags INTERFACE)
target_compile_options(quor_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(QUOR_WERROR)
  target_compile_options(quor_flags INTERFACE -Werror)
endif()
if(QUOR_ARCH AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i686|i386")
  target_compile_options(quor_flags INTERFACE -march=${QUOR_ARCH})
endif()
if(QUOR_SANITIZE)
  target_compile_options(quor_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quor_flags INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz targets steer by the coverage of the engine's own code.
if(QUOR_FUZZ)
  target_compile_options(quor_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(QUOR_TSAN)
  target_compile_options(quor_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quor_flags INTERFACE -fsanitize=thread)
endif()
