# tw_layer(<target> FOLDERS <folder>... [EXCLUDE <source>...] [SOURCES <source>...]
#          [DEPS <target>...])
#
# One layer of the library: a static library over the sources of its folders
# (relative to the calling directory), less EXCLUDE, plus SOURCES. Its headers
# are included as "<folder>/X.h" through an include root of the layer's own
# in the build tree, which holds a link to each of its folders and nothing
# else. A layer's code therefore sees its own headers and those of the layers
# it declares in DEPS (and theirs, in turn); including a header of any other
# layer fails to compile, so the build checks the direction of every edge.
#
# The shared library 'tidewell' is assembled from the layers; tests,
# benchmarks and fuzz targets of the internals link the layers directly.
#
# Symbols are hidden unless a header marks them TIDEWELL_EXPORT (from the
# generated tidewell_export.h): the library's exports are its public classes
# and functions. Code that links a layer is inside the library's build and
# gets TIDEWELL_INTERNAL, without which an internal header refuses to compile.
set(TIDEWELL_EXPORT_DIR ${PROJECT_BINARY_DIR}/export)

function(tw_layer target)
  cmake_parse_arguments(L "" "" "FOLDERS;EXCLUDE;SOURCES;DEPS" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${root})
  set(sources)
  foreach(folder ${L_FOLDERS})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(source ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  foreach(source ${L_SOURCES})
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES TW_INCLUDE_ROOT ${root})
  target_include_directories(${target} PUBLIC ${root} ${TIDEWELL_EXPORT_DIR})
  target_link_libraries(${target} PUBLIC ${L_DEPS})
  target_compile_definitions(${target} PUBLIC TIDEWELL_INTERNAL)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# tw_install_headers(<layer> <destination>) installs the layer's public
# headers, those without the internal guard, under <destination> in the
# folders they are included by ("bridges/mesh/CMeshBridge.h").
function(tw_install_headers target destination)
  get_target_property(root ${target} TW_INCLUDE_ROOT)
  file(GLOB_RECURSE headers FOLLOW_SYMLINKS LIST_DIRECTORIES false RELATIVE ${root}
       CONFIGURE_DEPENDS ${root}/*.h)
  foreach(header ${headers})
    file(STRINGS ${root}/${header} internal REGEX "^#ifndef TIDEWELL_INTERNAL$" LIMIT_COUNT 1)
    if(NOT internal)
      get_filename_component(folder ${header} DIRECTORY)
      install(FILES ${root}/${header} DESTINATION ${destination}/${folder})
    endif()
  endforeach()
endfunction()
