# Installs BUILD_DIR into PREFIX (emptied first, removed after) and checks
# what lands there: each program in bin/, runnable and of its own name; its
# manual page in share/man/man1/ when MANUAL_PAGES, with the input formats,
# the output names and the exit statuses of --help; the licence in
# share/doc/trellin/.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DMANUAL_PAGES=0|1 -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(failures "")
foreach(program trellin trellin-unbounded trellin-ix trellin-ix-unbounded trellin-report)
  set(binary "${PREFIX}/bin/${program}")
  if(NOT EXISTS "${binary}")
    string(APPEND failures "missing ${binary}\n")
    continue()
  endif()
  execute_process(COMMAND "${binary}" --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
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
    set(expected "\\.SH NAME\n${program} " "Exit status")
    if(NOT program STREQUAL "trellin-report")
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

file(REMOVE_RECURSE "${PREFIX}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "installed and checked in ${PREFIX}")
