# Installation as a C library: the header, the shared library (with its
# SONAME link on ELF systems, the DLL and import library on Windows), a CMake
# package giving Sontra52::Sontra52 and a pkg-config file. Both package files
# locate the prefix relative to themselves, so an installed tree can move.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SONTRA52_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Sontra52)

# Installed programs (the sontra52 command) find the library beside them in
# whatever prefix the tree lands; targets defined after this point get it.
if(NOT WIN32 AND NOT APPLE)
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

install(TARGETS Sontra52 EXPORT Sontra52Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/sontra52.h ${PROJECT_SOURCE_DIR}/include/sontra52_result_text.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(EXPORT Sontra52Targets NAMESPACE Sontra52:: FILE Sontra52Targets.cmake
  DESTINATION ${SONTRA52_CMAKE_DIR} COMPONENT Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Sontra52Config.cmake.in
  ${PROJECT_BINARY_DIR}/Sontra52Config.cmake INSTALL_DESTINATION ${SONTRA52_CMAKE_DIR})
# The SONAME changes with the major version, so only that must match.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Sontra52ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/Sontra52Config.cmake ${PROJECT_BINARY_DIR}/Sontra52ConfigVersion.cmake
  DESTINATION ${SONTRA52_CMAKE_DIR} COMPONENT Development)

# pkg-config: prefix relative to the .pc file's own directory.
set(SONTRA52_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(SONTRA52_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(SONTRA52_PC_PREFIX "\${pcfiledir}/${to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(SONTRA52_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(SONTRA52_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/sontra52.pc.in ${PROJECT_BINARY_DIR}/sontra52.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sontra52.pc DESTINATION ${SONTRA52_PKGCONFIG_DIR} COMPONENT Development)
