# Runs PROGRAM without a display it can use: none in its environment, or DISPLAY_NAME, one that
# cannot be opened. It must fail (with exit code RESULT, when given) with one line of its own that
# matches LINE and names the runner, not with the toolkit's abort.
if(DEFINED DISPLAY_NAME)
    set(display DISPLAY=${DISPLAY_NAME})
else()
    set(display --unset=DISPLAY)
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM ${display}
            ${PROGRAM}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    TIMEOUT 30)
if(result EQUAL 0)
    message(FATAL_ERROR "exit code 0 without a display it can use")
endif()
if(DEFINED RESULT AND NOT result EQUAL RESULT)
    message(FATAL_ERROR "expected exit code ${RESULT}, got ${result}: ${error}")
endif()
if(NOT output STREQUAL "")
    message(FATAL_ERROR "unexpected standard output: ${output}")
endif()
string(REGEX MATCHALL "\n" newlines "${error}")
list(LENGTH newlines lines)
if(NOT lines EQUAL 1 OR NOT error MATCHES "${LINE}")
    message(FATAL_ERROR "expected one line matching '${LINE}', got: ${error}")
endif()
message(STATUS "exit ${result}: ${error}")
