# cmake -D BUILD_DIR=... -D WORK_DIR=... -D SOURCE_DIR=... -D GENERATOR=...
#       -D CXX_COMPILER=... -D CXX_FLAGS=... -D NM=... -D MESH=... -P RunConsumer.cmake
#
# Installs the build into WORK_DIR/prefix and checks what a user of the
# installed tree gets: a package that refers to nothing in the build tree, a
# library that exports its public classes and hides the internals, a consumer
# program that builds with find_package(Tidewell) (every installed header
# compiling on its own) and runs, and the installed command.

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_in text wanted where)
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${where}: '${wanted}' missing in:\n${text}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

file(GLOB_RECURSE package_files ${prefix}/lib*/cmake/Tidewell/*.cmake)
if(NOT package_files)
  message(FATAL_ERROR "${prefix}: no CMake package installed")
endif()
foreach(file ${package_files})
  file(READ ${file} text)
  string(FIND "${text}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file}: refers to the build tree ${BUILD_DIR}")
  endif()
endforeach()

file(GLOB library ${prefix}/lib*/libtidewell.so)
run("nm" ${NM} -D -C --defined-only ${library})
expect_in("${out}" "Vorn::CTidewell::CTidewell()" "${library}")
expect_in("${out}" "Vorn::CBridgeRegistry::Instance()" "${library}")
expect_in("${out}" "qtyConvertUnit" "${library}")
foreach(internal "Vorn::CRVXReader::" "Vorn::CMeshFileParser::" "Vorn::CRVXItemFileCache::" " rvxFileOpen"
        "QtyUnitSystem")
  string(FIND "${out}" "${internal}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${library}: exports the internal '${internal}'")
  endif()
endforeach()

run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 2)

run("the consumer" ${WORK_DIR}/build/consumer ${MESH})
expect_in("${out}" "format mesh, 5 nodes, 4 elements, Bathymetry sums to -30.725" "consumer")
expect_in("${out}" "square root of -1: Floating point exception" "consumer")

run("the installed command" ${prefix}/bin/tidewell info ${MESH})
expect_in("${out}" "mesh:       5 nodes, 4 elements, 0 layers" "tidewell info")

file(REMOVE_RECURSE ${WORK_DIR})
