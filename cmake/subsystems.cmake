# One static library per subsystem folder, so a test of one subsystem builds only what it
# stands on. Sources are picked up from the folder; add a file and re-run the build.
#
# Dependencies run one way, down. Each library is compiled against an include root of its
# own that holds its folder alone (a link into src/), and sees the folders of the libraries
# it DEPENDS on through theirs: a header of a higher floor is simply not there, so an upward
# include fails to compile.
function(quor_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXTRA_DIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  foreach(dir IN LISTS ARG_EXTRA_DIRS)
    file(GLOB extra CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${dir}/*.cpp)
    list(APPEND sources ${extra})
  endforeach()
  set(root ${PROJECT_BINARY_DIR}/floors/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  if(sources)
    add_library(quor_${name} STATIC ${sources})
    quor_optimise(quor_${name})
    set(scope PUBLIC)
  else()
    add_library(quor_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(quor_${name} ${scope} ${root} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(quor_${name} ${scope} quor_flags ${ARG_DEPENDS})
endfunction()
