# Manual pages (share/man/man1) and bash completion
# (share/bash-completion/completions) of the sontra52 command; included
# where the command is defined. The sontra52 page takes its COMMANDS
# section from the command's own --help texts at build time.
include(GNUInstallDirs)
set(SONTRA52_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(SONTRA52_MAN_SOURCES ${PROJECT_SOURCE_DIR}/docs/man)

if(NOT CMAKE_CROSSCOMPILING)
  add_custom_command(
    OUTPUT ${SONTRA52_MAN_DIR}/sontra52.1
    COMMAND ${CMAKE_COMMAND} -DCOMMAND=$<TARGET_FILE:sontra52> -DTEMPLATE=${SONTRA52_MAN_SOURCES}/sontra52.1.in
            -DOUTPUT=${SONTRA52_MAN_DIR}/sontra52.1 -DVERSION=${PROJECT_VERSION}
            -DDATADIR=${CMAKE_INSTALL_FULL_DATADIR} -P ${PROJECT_SOURCE_DIR}/cmake/GenerateManPage.cmake
    DEPENDS sontra52 ${SONTRA52_MAN_SOURCES}/sontra52.1.in ${PROJECT_SOURCE_DIR}/cmake/GenerateManPage.cmake
    COMMENT "Writing the sontra52 manual page"
    VERBATIM)
  configure_file(${SONTRA52_MAN_SOURCES}/rastertosontra52.1.in ${SONTRA52_MAN_DIR}/rastertosontra52.1 @ONLY)
  add_custom_target(sontra52_man_pages ALL DEPENDS ${SONTRA52_MAN_DIR}/sontra52.1)
  install(FILES ${SONTRA52_MAN_DIR}/sontra52.1 ${SONTRA52_MAN_DIR}/rastertosontra52.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/sontra52.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sontra52)
