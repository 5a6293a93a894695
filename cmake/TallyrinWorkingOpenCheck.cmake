cmake_minimum_required(VERSION 3.21)
# Run by ctest: every connection that may write the working database goes
# through database::openWorking, which holds the drill-down index build off.
# No source outside src/database/ and src/platform/ opens a database
# read-write itself: each call of sqlite::Database::open (up to the end of its
# statement) names OpenMode::ReadOnly, and no source calls sqlite3_open.
#   SOURCE_DIR   the project's src/ folder
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
# Below the database area: the settings database, and the opener the core's
# own connections to the working database go through.
set(allowed core/settings_store.cpp core/working_connection.cpp)
set(failures "")
set(opens 0)
foreach(source ${sources})
  if(source MATCHES "^(database|platform)/")
    continue()
  endif()
  file(READ ${SOURCE_DIR}/${source} text)
  string(REGEX MATCHALL "Database::open\\([^;]*;" calls "${text}")
  list(LENGTH calls count)
  math(EXPR opens "${opens} + ${count}")
  if(source IN_LIST allowed)
    continue()
  endif()
  foreach(call ${calls})
    if(NOT call MATCHES "OpenMode::ReadOnly")
      string(REGEX REPLACE "[ \t\r\n]+" " " call "${call}")
      string(APPEND failures "  src/${source}: ${call}\n")
    endif()
  endforeach()
  if(text MATCHES "sqlite3_open")
    string(APPEND failures "  src/${source}: sqlite3_open\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "A database is opened read-write outside database::openWorking:\n${failures}")
endif()
if(opens EQUAL 0)
  message(FATAL_ERROR "No call of sqlite::Database::open found under ${SOURCE_DIR}")
endif()
message(STATUS "${opens} opens outside the database area and the platform read; none writes")
