# Reads the entry points from the module-definition file, the one list of
# them: each "<name>@<bytes> == <name>" line is one entry point taking <bytes>
# bytes of arguments. Sets <names_var> and <bytes_var> to parallel lists.
function(sontra52_read_entry_points def_file names_var bytes_var)
  file(STRINGS ${def_file} lines REGEX "^[ \t]*[A-Za-z][A-Za-z0-9_]*@[0-9]+[ \t]*==")
  set(names "")
  set(bytes "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "([A-Za-z][A-Za-z0-9_]*)@([0-9]+)[ \t]*==[ \t]*([A-Za-z0-9_]+)" m "${line}")
    if(NOT m OR NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_3)
      message(FATAL_ERROR "${def_file}: unexpected export line: ${line}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND bytes ${CMAKE_MATCH_2})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${def_file}: no entry points")
  endif()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${bytes_var} ${bytes} PARENT_SCOPE)
endfunction()

# The decorated alias under which a Windows host finds an entry point.
function(sontra52_decorated_name name bytes out_var)
  set(${out_var} "_A_${name}@${bytes}" PARENT_SCOPE)
endfunction()
