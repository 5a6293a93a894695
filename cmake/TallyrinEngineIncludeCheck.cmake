# Run by ctest: no source of an engine library (src/<area>/ outside ui/)
# includes a window header, by any path: the include roots keep ui/ out of
# sight, and this check catches the includes relative to the source itself.
#   SOURCE_DIR   the project's src/ folder
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(failures "")
foreach(source ${sources})
  # The program's main.cpp sits above every area.
  if(source MATCHES "(^|/)ui/" OR NOT source MATCHES "/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    if(line MATCHES "[\"<]([^\">]*/)?ui/[^\">]*[\">]")
      string(APPEND failures "  src/${source}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "An engine source includes a window header:\n${failures}")
endif()
list(LENGTH sources count)
message(STATUS "${count} engine and window sources read; no engine source includes a window header")
