# Runs PROGRAM with a display that cannot be opened: it must fail with one line of its own naming
# the display and the runner, not with the toolkit's abort.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM DISPLAY=:55555
            ${PROGRAM}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    TIMEOUT 30)
if(NOT result EQUAL 1)
    message(FATAL_ERROR "expected exit code 1 for an unreachable display, got ${result}: ${error}")
endif()
if(NOT output STREQUAL "")
    message(FATAL_ERROR "unexpected standard output: ${output}")
endif()
string(REGEX MATCHALL "\n" newlines "${error}")
list(LENGTH newlines lines)
if(NOT lines EQUAL 1 OR NOT error MATCHES "^frostbloom: cannot open display ':55555'.*frostbloom-run")
    message(FATAL_ERROR "expected one line naming the display and frostbloom-run, got: ${error}")
endif()
message(STATUS "exit ${result}: ${error}")
