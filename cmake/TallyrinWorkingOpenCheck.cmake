cmake_minimum_required(VERSION 3.21)
# Run by ctest: every connection goes through the platform's SQLite wrapper,
# whose read-write opens need a sqlite::WriteAccess that only the database
# area's writers, the core's settings store and the tests' support can make;
# above the database area the read-write connection to the working database
# comes from database::openWorking. The compiler keeps that rule; what it cannot
# see is SQLite's own open called past the wrapper, which no source but the
# platform does.
#   SOURCE_DIR   the project's src/ folder (or a probe folder of that shape)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(failures "")
set(read 0)
foreach(source ${sources})
  if(source MATCHES "^platform/")
    continue()
  endif()
  math(EXPR read "${read} + 1")
  file(READ ${SOURCE_DIR}/${source} text)
  string(REGEX MATCHALL "sqlite3_open[A-Za-z0-9_]*" calls "${text}")
  list(REMOVE_DUPLICATES calls)
  foreach(call ${calls})
    string(APPEND failures "  src/${source}: ${call}\n")
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "A database is opened past the platform's SQLite wrapper:\n${failures}")
endif()
if(read EQUAL 0)
  message(FATAL_ERROR "No source found under ${SOURCE_DIR}")
endif()
message(STATUS "${read} sources outside the platform read; none calls SQLite's own open")
