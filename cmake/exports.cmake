# The engine library's exports from the one list in src/7-interface/exports.txt. Editing the
# list re-runs the configuration, which rewrites the linker's files (only when they change, so
# an unrelated reconfiguration relinks nothing).
set(QUOR_EXPORT_LIST ${PROJECT_SOURCE_DIR}/src/7-interface/exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUOR_EXPORT_LIST})
file(STRINGS ${QUOR_EXPORT_LIST} QUOR_EXPORTS REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
if(NOT QUOR_EXPORTS)
  message(FATAL_ERROR "no export names in ${QUOR_EXPORT_LIST}")
endif()

# The GNU linker's version script: the listed names global, everything else local.
function(quor_write_version_script path)
  list(JOIN QUOR_EXPORTS ";\n    " names)
  file(CONFIGURE OUTPUT ${path} CONTENT "{\n  global:\n    ${names};\n  local:\n    *;\n};\n" @ONLY)
endfunction()

# The module definition file of quor.dll: the listed names, exported as they are written.
function(quor_write_module_definition path)
  list(JOIN QUOR_EXPORTS "\n    " names)
  file(CONFIGURE OUTPUT ${path} CONTENT "LIBRARY quor.dll\nEXPORTS\n    ${names}\n" @ONLY)
endfunction()
