# One static library per subsystem folder, so a test of one subsystem builds only what it
# stands on. Sources are picked up from the folder; add a file and re-run the build.
#
# The folder under src/ is named by its floor (FOLDER, e.g. 3-db), so that a listing shows
# the floors; the sources include its headers by the subsystem's name ("db/..."), through
# the link below.
#
# Dependencies run one way, down. Each library is compiled against an include root of its
# own that holds its folder alone (a link into src/), and sees the folders of the libraries
# it DEPENDS on through theirs: a header of a higher floor is simply not there, so an upward
# include fails to compile.
function(quor_subsystem name)
  cmake_parse_arguments(ARG "" "FOLDER" "DEPENDS;EXTRA_DIRS" ${ARGN})
  if(NOT ARG_FOLDER)
    message(FATAL_ERROR "quor_subsystem(${name}): FOLDER names its folder under src/")
  endif()
  set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(dir IN LISTS ARG_EXTRA_DIRS)
    file(GLOB extra CONFIGURE_DEPENDS ${folder}/${dir}/*.cpp)
    list(APPEND sources ${extra})
  endforeach()
  set(root ${PROJECT_BINARY_DIR}/floors/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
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
