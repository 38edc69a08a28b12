# Platform specifics: the 32-bit Windows DLL and a GoogleTest built from
# source for targets that have no packaged one (mingw, -m32).

option(SONTRA52_GTEST_FROM_SOURCE "Build GoogleTest from SONTRA52_GTEST_SOURCE_DIR" OFF)
set(SONTRA52_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: package googletest)")

if(WIN32)
  # Sontra52.dll, no lib prefix. Its exports come from the module-definition
  # file alone: the plain names and the _A_<name>@<bytes> aliases. The header
  # leaves SONTRA52_API empty while building, so no dllexport adds names.
  set_target_properties(Sontra52 PROPERTIES PREFIX "" OUTPUT_NAME Sontra52)
  target_sources(Sontra52 PRIVATE ${PROJECT_SOURCE_DIR}/src/api/Sontra52.def)
  # Test programs link the library statically and call the entry points
  # directly, so they must not see them declared dllimport.
  target_compile_definitions(sontra52_testable PUBLIC SONTRA52_STATIC)

  # Cross-built test programs run under wine, in a prefix private to this
  # build directory (scripts/wine-run creates it on first use).
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR})
  endif()
endif()

if(SONTRA52_GTEST_FROM_SOURCE AND SONTRA52_BUILD_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SONTRA52_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # find_package(GTest) then finds these targets instead of a host build.
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
    "# GoogleTest is built from source in this tree (targets GTest::gtest, GTest::gtest_main).\n")
endif()
