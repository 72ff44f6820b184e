# Installs BUILD_DIR into a fresh PREFIX, builds examples/ against it with
# find_package(trellin) (and examples/fit.cpp once more with pkg-config
# trellin), runs the example on the bundled data and checks that it prints
# the program's pip.tsv digit for digit. WORK is a fresh directory for the
# example's build and the program's run; both are removed after.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DWORK=... -P library_check.cmake
file(REMOVE_RECURSE "${PREFIX}" "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE "${PREFIX}" "${WORK}")
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()
run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
run("configuring the example" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples" -B "${WORK}/build"
    "-DCMAKE_PREFIX_PATH=${PREFIX}" -DCMAKE_BUILD_TYPE=Release)
run("building the example" "${CMAKE_COMMAND}" --build "${WORK}/build")

set(data "${BUILD_DIR}/data/expression.csv")
execute_process(COMMAND "${WORK}/build/fit" "${data}" y RESULT_VARIABLE status
                OUTPUT_VARIABLE fit ERROR_VARIABLE error)
run("the program" "${BUILD_DIR}/trellin" "${data}" --row-names --response y
    --output-prefix "${WORK}/run" --quiet)
file(GLOB pip "${WORK}/run.201.*.pip.tsv")
file(READ "${pip}" expected)
set(failures "")
if(NOT status EQUAL 0 OR NOT fit STREQUAL expected)
  string(APPEND failures "the example (status ${status}, ${error}) printed\n${fit}\nnot ${pip}:\n${expected}\n")
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
  execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs trellin OUTPUT_VARIABLE flags
                  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("c++ with pkg-config trellin" c++ -std=c++17 "${SOURCE_DIR}/examples/fit.cpp" ${flags}
      "-Wl,-rpath,${PREFIX}/lib" -o "${WORK}/fit-pc")
  execute_process(COMMAND "${WORK}/fit-pc" "${data}" y OUTPUT_VARIABLE fit RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT fit STREQUAL expected)
    string(APPEND failures "the example built with pkg-config printed\n${fit}\n")
  endif()
endif()

file(REMOVE_RECURSE "${PREFIX}" "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the installed library's example prints the program's pip.tsv")
