# quor.dll, the engine as a Windows host loads it: the exports named by the module definition
# file made from the export list and no others, and every runtime library linked in (the
# toolchain's plain -static), so that it needs no DLL but the system's own.
set(module_definition ${CMAKE_CURRENT_BINARY_DIR}/quor.def)
quor_write_module_definition(${module_definition})
add_library(quor SHARED ${module_definition})
set_target_properties(quor PROPERTIES LINKER_LANGUAGE CXX PREFIX "" OUTPUT_NAME quor IMPORT_PREFIX "lib")
target_link_libraries(quor PRIVATE quor_flags "$<LINK_LIBRARY:WHOLE_ARCHIVE,quor_interface>")
target_link_options(quor PRIVATE -Wl,--no-undefined)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The 32-bit exports are stdcall symbols (getmove@28, DllMain@12, ...); the module
  # definition names them undecorated, and the linker is to match the two without a warning.
  target_link_options(quor PRIVATE -Wl,--enable-stdcall-fixup)
endif()
