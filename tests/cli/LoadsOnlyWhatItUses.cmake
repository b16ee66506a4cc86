# Fails when a plain run of the program at PROGRAM (no state, movie, render or mesh) loads the
# libraries only those need: each is loaded when first needed, and on every run they took most of
# the start-up. The dynamic linker's own log names every object it loads, dlopen's too.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files ${PROGRAM} --steps 0
                OUTPUT_QUIET ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --steps 0 failed (${status}):\n${log}")
endif()
if(NOT log MATCHES "file=libc\\.so")
    message(FATAL_ERROR "the dynamic linker logged no libraries for ${PROGRAM}:\n${log}")
endif()
foreach(library assimp hdf5 avcodec avformat embree frostbloom_meshes frostbloom_hdf5
                frostbloom-movies)
    string(REGEX MATCH "file=[^ ]*${library}[^ ]*" loaded "${log}")
    if(loaded)
        message(FATAL_ERROR "${PROGRAM} --steps 0 loads ${loaded}")
    endif()
endforeach()
