# Runs PROGRAM with no display in its environment: it must fail with one line naming the runner.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            ${PROGRAM}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    TIMEOUT 30)
if(result EQUAL 0)
    message(FATAL_ERROR "exit code 0 without a display")
endif()
if(NOT output STREQUAL "")
    message(FATAL_ERROR "unexpected standard output: ${output}")
endif()
string(REGEX MATCHALL "\n" newlines "${error}")
list(LENGTH newlines lines)
if(NOT lines EQUAL 1 OR NOT error MATCHES "^frostbloom: no display found.*frostbloom-run")
    message(FATAL_ERROR "expected one line naming frostbloom-run, got: ${error}")
endif()
message(STATUS "exit ${result}: ${error}")
