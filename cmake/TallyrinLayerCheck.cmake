# Run by ctest: compiles small sources with the include path of one area's
# library. A source including a header of that area or of an area below it must
# compile; one including a header of any other area must fail for want of that
# header.
#   COMPILER   the C++ compiler
#   INCLUDES   the library's include directories, separated by "|"
#   IMPLICIT   the compiler's own include directories, left out of INCLUDES
#   ALLOWED    headers it may include, separated by "|"
#   FORBIDDEN  headers it must not find, separated by "|"
#   WORK       a scratch folder
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" implicit "${IMPLICIT}")
list(REMOVE_ITEM includes ${implicit})
string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
list(TRANSFORM includes PREPEND "-I")
file(MAKE_DIRECTORY ${WORK})

function(compile name text result output)
  file(WRITE ${WORK}/${name}.cpp "${text}")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${includes} ${WORK}/${name}.cpp
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(text "")
foreach(header ${allowed})
  string(APPEND text "#include \"${header}\"\n")
endforeach()
compile(allowed "${text}" code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "Headers this area may use do not compile:\n${text}\n${out}")
endif()

set(failures "")
set(index 0)
foreach(header ${forbidden})
  math(EXPR index "${index} + 1")
  compile(upward_${index} "#include \"${header}\"\n" code out)
  string(FIND "${out}" "${header}" named)
  if(code EQUAL 0 OR named EQUAL -1 OR NOT out MATCHES "No such file or directory|file not found")
    string(APPEND failures "  ${header}: ${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "A higher area's header is reachable:\n${failures}")
endif()
message(STATUS "${index} higher areas unreachable, ${ALLOWED} reachable")
