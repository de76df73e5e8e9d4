# Run as: cmake -DCOMMAND=a|b|c -DSTATUS=N -DMATCH=regex -P ExpectExit.cmake
# Runs the command (arguments separated by |) and checks its exit status and standard error.
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT "${out}${err}" MATCHES "${MATCH}")
  message(FATAL_ERROR "output does not match \"${MATCH}\"\nstdout:\n${out}\nstderr:\n${err}")
endif()
