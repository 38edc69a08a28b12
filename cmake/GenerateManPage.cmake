# Writes OUTPUT from TEMPLATE: @PROJECT_VERSION@ and @CMAKE_INSTALL_FULL_DATADIR@
# are replaced, and @COMMANDS@ by one subsection per command of COMMAND,
# holding that command's own --help text. Run as
#   cmake -DCOMMAND=... -DTEMPLATE=... -DOUTPUT=... -DVERSION=... -DDATADIR=... -P GenerateManPage.cmake
execute_process(COMMAND ${COMMAND} --help OUTPUT_VARIABLE overview RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${COMMAND} --help failed")
endif()

# Text as roff shows it verbatim: backslashes escaped, leading dots and
# quotes protected, hyphens of options kept as minus signs.
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(commands "")
string(REPLACE "\n" ";" lines "${overview}")
set(in_list FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "commands:")
    set(in_list TRUE)
  elseif(in_list AND line MATCHES "^  ([a-z][a-z-]*) +(.+)$")
    set(name ${CMAKE_MATCH_1})
    set(summary ${CMAKE_MATCH_2})
    execute_process(COMMAND ${COMMAND} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${COMMAND} ${name} --help failed")
    endif()
    roff_escape("${help}" help)
    roff_escape("${summary}" summary)
    string(APPEND commands ".SS ${name}\n${summary}.\n.PP\n.nf\n${help}.fi\n")
  elseif(in_list AND line STREQUAL "")
    set(in_list FALSE)
  endif()
endforeach()
if(commands STREQUAL "")
  message(FATAL_ERROR "${COMMAND} --help lists no commands")
endif()

file(READ ${TEMPLATE} page)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@CMAKE_INSTALL_FULL_DATADIR@" "${DATADIR}" page "${page}")
string(REPLACE "@COMMANDS@\n" "${commands}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
