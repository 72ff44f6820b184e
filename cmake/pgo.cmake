# Profile-guided optimisation of the release build (GCC 11 or later).
#
# Before it compiles the programs, the build builds an instrumented trellin
# in pgo/build, runs it on the example data (cmake/pgo-train.cmake) and
# then compiles the library, the command line and the programs with the
# profile that run wrote: the compiler lays out branches and inlines by
# what the searches actually do. The profile changes no arithmetic: no
# operation is reordered, contracted or vectorised across terms
# (-ffp-contract=off, no -ffast-math), so every file keeps its bits, as
# tools/compare-builds checks against a plain build.
#
# Any change to a source of the programs trains again and then recompiles
# everything the profile reaches; configure with -DTRELLIN_PGO=OFF for
# quick incremental builds while developing.
option(TRELLIN_PGO "Optimise the release build with the profile of a training run (GCC 11+)" ON)
# Internal: the training build configures itself with "generate".
set(TRELLIN_PGO_STAGE "" CACHE INTERNAL "")
set(TRELLIN_PGO_DIR "" CACHE INTERNAL "")

# The targets that the training run exercises.
set(TRELLIN_PGO_TARGETS trellin_objects trellin_cli trellin trellin-unbounded trellin-ix
    trellin-ix-unbounded trellin-merge)
if(TARGET trellin-mpi)
  list(APPEND TRELLIN_PGO_TARGETS trellin-mpi)
endif()

if(TRELLIN_PGO_STAGE STREQUAL "generate")
  foreach(target ${TRELLIN_PGO_TARGETS})
    target_compile_options(${target} PRIVATE -fprofile-generate=${TRELLIN_PGO_DIR}
                           -fprofile-update=single -fprofile-prefix-path=${CMAKE_BINARY_DIR})
    target_link_options(${target} PRIVATE -fprofile-generate=${TRELLIN_PGO_DIR})
  endforeach()
  # It links the instrumented library.
  target_link_options(make_example_data PRIVATE -fprofile-generate=${TRELLIN_PGO_DIR})
  return()
endif()

set(TRELLIN_PGO_ACTIVE OFF)
if(TRELLIN_PGO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 11)
    message(STATUS "trellin: no profile-guided build (it needs GCC 11 or later)")
  elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR TRELLIN_SANITIZE OR TRELLIN_FUZZ
         OR TRELLIN_PYTHON)
    message(STATUS "trellin: no profile-guided build (release builds only, without sanitizers, fuzzers or the Python module)")
  else()
    set(TRELLIN_PGO_ACTIVE ON)
  endif()
endif()
if(NOT TRELLIN_PGO_ACTIVE)
  return()
endif()

set(TRELLIN_PGO_ROOT "${CMAKE_BINARY_DIR}/pgo")
set(TRELLIN_PGO_PROFILE "${TRELLIN_PGO_ROOT}/profile")
set(TRELLIN_PGO_STAMP "${TRELLIN_PGO_ROOT}/profile.stamp")
file(GLOB_RECURSE TRELLIN_PGO_INPUTS CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/core/*.cpp" "${CMAKE_SOURCE_DIR}/core/*.h"
  "${CMAKE_SOURCE_DIR}/cli/*.cpp" "${CMAKE_SOURCE_DIR}/cli/*.h"
  "${CMAKE_SOURCE_DIR}/apps/*.cpp" "${CMAKE_SOURCE_DIR}/include/*.h"
  "${CMAKE_SOURCE_DIR}/rng/*.cpp" "${CMAKE_SOURCE_DIR}/rng/*.h"
  "${CMAKE_SOURCE_DIR}/tools/make_example_data.cpp")
cmake_host_system_information(RESULT TRELLIN_PGO_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
add_custom_command(
  OUTPUT "${TRELLIN_PGO_STAMP}"
  COMMAND ${CMAKE_COMMAND}
          "-DSOURCE=${CMAKE_SOURCE_DIR}" "-DROOT=${TRELLIN_PGO_ROOT}"
          "-DGENERATOR=${CMAKE_GENERATOR}" "-DCC=${CMAKE_C_COMPILER}"
          "-DCXX=${CMAKE_CXX_COMPILER}" "-DCFLAGS=${CMAKE_C_FLAGS}"
          "-DCXXFLAGS=${CMAKE_CXX_FLAGS}" "-DJOBS=${TRELLIN_PGO_JOBS}"
          "-DSTAMP=${TRELLIN_PGO_STAMP}"
          -P "${CMAKE_SOURCE_DIR}/cmake/pgo-train.cmake"
  DEPENDS ${TRELLIN_PGO_INPUTS} "${CMAKE_SOURCE_DIR}/CMakeLists.txt"
          "${CMAKE_SOURCE_DIR}/cmake/pgo.cmake" "${CMAKE_SOURCE_DIR}/cmake/pgo-train.cmake"
  COMMENT "Training run of an instrumented trellin (the profile of the optimised build)"
  VERBATIM)
add_custom_target(trellin_pgo_profile DEPENDS "${TRELLIN_PGO_STAMP}")
foreach(target ${TRELLIN_PGO_TARGETS})
  # Code the training run did not reach is optimised as without a profile;
  # a function whose code differs from the trained one's (other build-time
  # settings, say) loses its profile with a warning, not the build.
  target_compile_options(${target} PRIVATE -fprofile-use=${TRELLIN_PGO_PROFILE}
                         -fprofile-partial-training -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                         -Wno-missing-profile -Wno-error=coverage-mismatch)
  # A new profile recompiles every source it reaches.
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    set_property(SOURCE "${source}" APPEND PROPERTY OBJECT_DEPENDS "${TRELLIN_PGO_STAMP}")
  endforeach()
endforeach()
# Every target of this directory builds after the training: those that
# share a source with the ones above see its dependence on the profile, and
# one training must not run beside another.
get_property(TRELLIN_PGO_ALL DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(target ${TRELLIN_PGO_ALL})
  if(NOT target STREQUAL "trellin_pgo_profile")
    add_dependencies(${target} trellin_pgo_profile)
  endif()
endforeach()
message(STATUS "trellin: profile-guided build (a training run first; -DTRELLIN_PGO=OFF for none)")
