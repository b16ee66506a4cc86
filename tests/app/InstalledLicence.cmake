# Installs the build into a fresh folder under WORK and checks that the Debian copyright file and
# the licence text name GPL-3.0-or-later.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/usr
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install failed: ${error}")
endif()
set(copyright ${WORK}/usr/share/doc/frostbloom/copyright)
if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "no ${copyright}")
endif()
file(READ ${copyright} text)
if(NOT text MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
   OR NOT text MATCHES "\nLicense: GPL-3.0-or-later\n"
   OR NOT text MATCHES "/usr/share/common-licenses/GPL-3")
    message(FATAL_ERROR "copyright file does not state GPL-3.0-or-later: ${text}")
endif()
file(READ ${SOURCE}/LICENSE licence)
if(NOT licence MATCHES "GNU GENERAL PUBLIC LICENSE\n +Version 3, 29 June 2007")
    message(FATAL_ERROR "LICENSE is not the GPL version 3")
endif()
file(REMOVE_RECURSE ${WORK})
