# Run by ctest: no source of an engine library (src/<area>/ outside ui/)
# includes a window header, by any path: the include roots keep ui/ out of
# sight, and this check catches the includes relative to the source itself.
# No source at all includes a header by a path with "..", which would reach
# past the include roots into a higher area. The shared state is the GUI
# thread's: no engine source of the areas whose work runs on a worker (every
# area but the core, which holds it, and the app) includes it.
#   SOURCE_DIR   the project's src/ folder (or a probe folder of that shape)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(failures "")
foreach(source ${sources})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    if(line MATCHES "[\"<]([^\">]*[/\\\\])?\\.\\.[/\\\\]")
      string(APPEND failures "  src/${source}: ${line} (a relative upward path)\n")
    endif()
  endforeach()
  # The program's main.cpp sits above every area.
  if(source MATCHES "(^|/)ui/" OR NOT source MATCHES "/")
    continue()
  endif()
  foreach(line ${includes})
    if(line MATCHES "[\"<]([^\">]*/)?ui/[^\">]*[\">]")
      string(APPEND failures "  src/${source}: ${line} (a window header)\n")
    endif()
    if(line MATCHES "[\"<]core/shared_state\\.h[\">]" AND NOT source MATCHES "^(core|app)/")
      string(APPEND failures "  src/${source}: ${line} (the shared state)\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "A source includes a header it may not reach:\n${failures}")
endif()
list(LENGTH sources count)
message(STATUS "${count} engine and window sources read; no engine source includes a window header "
  "or, outside the core and the app, the shared state, and no source includes by a relative upward path")
