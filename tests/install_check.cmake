# Installs BUILD_DIR into PREFIX (emptied first, removed after) and checks
# what lands there: each program in bin/ (trellin-mpi when it was built),
# runnable and of its own name; its manual page in share/man/man1/ when
# MANUAL_PAGES, with the input formats, the output names and the exit
# statuses of --help, and neither the build directory's path nor this
# machine's processor count; the licence and docs/ in share/doc/trellin/.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DMANUAL_PAGES=0|1 -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(failures "")
set(programs trellin trellin-unbounded trellin-ix trellin-ix-unbounded trellin-report trellin-merge)
if(EXISTS "${BUILD_DIR}/trellin-mpi")
  list(APPEND programs trellin-mpi)
endif()
foreach(program ${programs})
  set(binary "${PREFIX}/bin/${program}")
  if(NOT EXISTS "${binary}")
    string(APPEND failures "missing ${binary}\n")
    continue()
  endif()
  # LeakSanitizer reports what the MPI library keeps at exit (a sanitizer
  # build): not this program's, so not checked here.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 "${binary}"
                          --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^${program} [0-9]")
    string(APPEND failures "${binary} --version gave ${status}: ${version}\n")
  endif()
  if(MANUAL_PAGES)
    set(page "${PREFIX}/share/man/man1/${program}.1")
    if(NOT EXISTS "${page}")
      string(APPEND failures "missing ${page}\n")
      continue()
    endif()
    file(READ "${page}" text)
    string(FIND "${text}" "${BUILD_DIR}" buildPath)
    if(NOT buildPath EQUAL -1)
      string(APPEND failures "${page} holds the build directory's path ${BUILD_DIR}\n")
    endif()
    if(text MATCHES "[0-9]+ here")
      string(APPEND failures "${page} holds this machine's processor count\n")
    endif()
    set(expected "\\.SH NAME\n${program} " "Exit status" "EXAMPLES" "See also")
    if(NOT program MATCHES "^trellin-(report|merge)$")
      list(APPEND expected "Input:" "csv, tsv or ws" "Output:" "P\\.R\\.M\\.pip\\.tsv"
           "maximum model size")
    endif()
    foreach(pattern ${expected})
      if(NOT text MATCHES "${pattern}")
        string(APPEND failures "${page} lacks ${pattern}\n")
      endif()
    endforeach()
  endif()
endforeach()

file(READ "${SOURCE_DIR}/LICENSE" licence)
set(installed "${PREFIX}/share/doc/trellin/LICENSE")
if(NOT EXISTS "${installed}")
  string(APPEND failures "missing ${installed}\n")
else()
  file(READ "${installed}" copy)
  if(NOT copy STREQUAL licence)
    string(APPEND failures "${installed} differs from LICENSE\n")
  endif()
endif()

foreach(doc README.md docs/user-guide.md docs/ARCHITECTURE.md)
  if(EXISTS "${SOURCE_DIR}/${doc}" AND NOT EXISTS "${PREFIX}/share/doc/trellin/${doc}")
    string(APPEND failures "missing ${PREFIX}/share/doc/trellin/${doc}\n")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "installed and checked in ${PREFIX}")
