# The training run of the profile-guided build (cmake/pgo.cmake), run as
# cmake -P with SOURCE, ROOT, GENERATOR, CC, CXX, CFLAGS, CXXFLAGS, JOBS and
# STAMP set (the flags those of the build it trains for): builds
# an instrumented trellin in ROOT/build and runs it, on one thread, on the
# default job and on a short network sample of the example data; the
# counts land in ROOT/profile.
foreach(variable SOURCE ROOT GENERATOR CC CXX JOBS STAMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "pgo-train.cmake: ${variable} is not set")
  endif()
endforeach()

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "trellin training build: '${ARGN}' failed (${result}):\n${out}")
  endif()
endfunction()

set(build "${ROOT}/build")
set(profile "${ROOT}/profile")
set(run "${ROOT}/run")
file(REMOVE "${STAMP}")
step(${CMAKE_COMMAND} -S "${SOURCE}" -B "${build}" -G "${GENERATOR}"
     -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
     "-DCMAKE_C_FLAGS=${CFLAGS}" "-DCMAKE_CXX_FLAGS=${CXXFLAGS}"
     -DTRELLIN_PGO=OFF -DTRELLIN_PGO_STAGE=generate -DTRELLIN_PGO_DIR=${profile}
     -DBUILD_TESTING=OFF -DTRELLIN_BENCHMARKS=OFF -DTRELLIN_PYTHON=OFF)
step(${CMAKE_COMMAND} --build "${build}" --parallel ${JOBS} --target trellin example_data)
# Counts of an earlier build would not match this one's code.
file(REMOVE_RECURSE "${profile}" "${run}")
file(MAKE_DIRECTORY "${run}")
set(trellin "${build}/trellin")
set(data "${build}/data/trellin.txt")
# The default job, then the network's per-response searches.
step(${trellin} ${data} --quiet --threads 1 --output-prefix ${run}/default)
step(${trellin} ${data} --quiet --threads 1 --responses 1,2310,5364,9237 --stream per-run
     --max-cycles 3 --output-prefix ${run}/network)
file(REMOVE_RECURSE "${run}")
file(TOUCH "${STAMP}")
