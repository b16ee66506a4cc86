# Fails when the program at PROGRAM loads any Qt library: the runner must start on a cluster node
# that has none installed.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
if(NOT libraries MATCHES "libc\\.so")
    message(FATAL_ERROR "ldd ${PROGRAM} listed no libraries:\n${libraries}")
endif()
string(REGEX MATCHALL "[^\n]*libQt[^\n]*" qt "${libraries}")
if(qt)
    message(FATAL_ERROR "${PROGRAM} loads Qt:\n${qt}")
endif()
