# Run by ctest: compiles one probe source with the include path of a library
# and expects it to compile (EXPECT=compiles) or to fail in the probe itself
# (EXPECT=fails), so that a rule the types keep is shown to hold.
#   COMPILER   the C++ compiler
#   INCLUDES   the library's include directories, separated by "|"
#   IMPLICIT   the compiler's own include directories, left out of INCLUDES
#   PROBE      the probe source
#   EXPECT     compiles or fails
#   FLAGS      further compiler options, separated by "|" (optional)
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" implicit "${IMPLICIT}")
list(REMOVE_ITEM includes ${implicit})
list(TRANSFORM includes PREPEND "-I")
string(REPLACE "|" ";" flags "${FLAGS}")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${includes} ${PROBE}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
get_filename_component(name ${PROBE} NAME)
if(EXPECT STREQUAL "compiles")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${name} does not compile:\n${out}")
  endif()
  message(STATUS "${name} compiles")
else()
  if(code EQUAL 0)
    message(FATAL_ERROR "${name} compiles, but should be refused")
  endif()
  # The error is the probe's, not a header the probe could not find.
  if(out MATCHES "No such file or directory|file not found" OR NOT out MATCHES "${name}:[0-9]+:[0-9]+: error")
    message(FATAL_ERROR "${name} fails for another reason:\n${out}")
  endif()
  string(REGEX MATCH "${name}:[0-9]+:[0-9]+: error: [^\n]*" first "${out}")
  message(STATUS "refused: ${first}")
endif()
