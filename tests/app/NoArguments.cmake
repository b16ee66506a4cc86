# Runs PROGRAM with toolkit options on its command line. The window reads no command line, so
# "-platform" does not replace the offscreen platform of the environment and the program keeps
# running until it is stopped; a program that passed its arguments on would fail to load the
# named platform and end at once.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${PROGRAM} -platform no-such-platform -reverse
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    TIMEOUT 4)
if(NOT result MATCHES "timeout")
    message(FATAL_ERROR "the program ended (${result}) instead of running: ${error}")
endif()
message(STATUS "still running after 4 s, as it should: ${result}")
