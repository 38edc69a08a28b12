# Fails when a source file under src/ includes a header of a subsystem that
# is not below its own in LAYERS (highest first), so the subsystems can never
# include each other in a cycle.
#   cmake -DSOURCE_DIR=<src> -DLAYERS=api,cm,halftone,enhance,engines,mem -P check_layers.cmake
string(REPLACE "," ";" layers "${LAYERS}")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(failures "")
foreach(file ${files})
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  string(REGEX MATCH "^[^/]+" own "${relative}")
  list(FIND layers "${own}" ownRank)
  file(STRINGS "${file}" lines REGEX "^#include \"[a-z_]+/")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
    # Only the subsystems under src/ count; public and shared headers do not.
    if(target STREQUAL own OR NOT IS_DIRECTORY "${SOURCE_DIR}/${target}")
      continue()
    endif()
    list(FIND layers "${target}" targetRank)
    if(ownRank EQUAL -1 OR targetRank EQUAL -1 OR NOT targetRank GREATER ownRank)
      list(APPEND failures "${relative} includes ${target}/")
    endif()
  endforeach()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "includes against the layers ${LAYERS}:\n  ${text}")
endif()
