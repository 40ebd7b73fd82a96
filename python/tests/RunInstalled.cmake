# cmake -D BUILD_DIR=... -D WORK_DIR=... -D PYTHON=... -D PYTHON_DIR=... -D MESH=... -P RunInstalled.cmake
#
# Installs the build into WORK_DIR/prefix and checks that the installed
# package imports from PREFIX/PYTHON_DIR alone, away from the build tree: the
# module finds the installed library, and xarray finds the engine through the
# installed metadata.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${err}")
endif()
set(script [=[
import sys, tidewell, xarray as xr
assert tidewell.__file__.startswith(sys.argv[1]), tidewell.__file__
with xr.open_dataset(sys.argv[2], engine="tidewell") as ds:
    print(tidewell.__file__, ds.sizes["mesh2d_nNodes"], "nodes")
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/${PYTHON_DIR} PYTHONDONTWRITEBYTECODE=1
                        ${PYTHON} -c "${script}" ${prefix} ${MESH}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES " 5 nodes")
  message(FATAL_ERROR "the installed package (${status}):\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
