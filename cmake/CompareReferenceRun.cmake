# Run as: cmake -DBLOCKHOST=... -DEMULATOR=a|b -DPLUGINS=DIR -DDIAGRAM=FILE -DWORK=DIR -P CompareReferenceRun.cmake
# (see ReferenceRuns.cmake). Fails when the run ends with another status than the case expects, or
# with a diff for each output that differs from its expected file.
foreach(var BLOCKHOST PLUGINS DIAGRAM WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CompareReferenceRun: -D${var}=... is missing")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
get_filename_component(folder ${DIAGRAM} DIRECTORY)
get_filename_component(case ${DIAGRAM} NAME_WLE)

# The exit status the run must end with: 0 unless <case>.expected.status holds another.
set(expected_status 0)
if(EXISTS ${folder}/${case}.expected.status)
  file(STRINGS ${folder}/${case}.expected.status expected_status LIMIT_COUNT 1)
endif()

# A fresh folder: nothing left from an earlier run can pass for this run's output.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/matrices)
execute_process(
  COMMAND ${emulator} ${BLOCKHOST} run ${DIAGRAM} -o ${WORK}/scalars.csv --matrix-dir ${WORK}/matrices --plugins ${PLUGINS}
  RESULT_VARIABLE status
  ERROR_FILE ${WORK}/stderr.txt)
if(NOT status STREQUAL expected_status)
  file(READ ${WORK}/stderr.txt errors)
  message(FATAL_ERROR "blockhost run ${DIAGRAM} ended with ${status}, not ${expected_status}:\n${errors}")
endif()

set(failures 0)
function(compare actual expected)
  if(NOT EXISTS ${expected})
    message(SEND_ERROR "no expected file ${expected} for ${actual}")
    return()
  endif()
  if(NOT EXISTS ${actual})
    message(SEND_ERROR "the run wrote no ${actual} (expected: ${expected})")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual} RESULT_VARIABLE differ)
  if(differ)
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND ${DIFF} -u ${expected} ${actual} OUTPUT_VARIABLE shown)
    else()
      file(READ ${expected} want)
      file(READ ${actual} got)
      set(shown "expected:\n${want}\nactual:\n${got}")
    endif()
    # NOTICE keeps the diff's lines as they are; an error message would re-wrap them.
    message(NOTICE "${shown}")
    message(SEND_ERROR "${actual} differs from ${expected} (diff above)")
  endif()
endfunction()

compare(${WORK}/scalars.csv ${folder}/${case}.expected.csv)
# What the run showed on standard error (messages, hints, icons), when the case says what it must be.
if(EXISTS ${folder}/${case}.expected.stderr)
  compare(${WORK}/stderr.txt ${folder}/${case}.expected.stderr)
endif()
file(GLOB written RELATIVE ${WORK}/matrices ${WORK}/matrices/*)
file(GLOB expected_matrices RELATIVE ${folder} ${folder}/${case}.*.expected.csv)
foreach(file IN LISTS expected_matrices)
  string(REGEX REPLACE "^${case}\\.(.*)\\.expected\\.csv$" "\\1" matrix "${file}")
  list(FIND written ${matrix}.csv found)
  if(found LESS 0)
    message(SEND_ERROR "the run wrote no matrix ${matrix} (expected: ${folder}/${file})")
  endif()
endforeach()
foreach(file IN LISTS written)
  string(REGEX REPLACE "\\.csv$" "" matrix "${file}")
  compare(${WORK}/matrices/${file} ${folder}/${case}.${matrix}.expected.csv)
endforeach()
