# One helper per target kind: standard, warnings and dependencies in one place.
set(TALLYRIN_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# A function of namespace scope that no header declares is file-local (static
# or in an unnamed namespace), so an unused one fails as an unused static does.
list(APPEND TALLYRIN_WARNINGS -Wmissing-declarations)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND TALLYRIN_WARNINGS -Wmissing-prototypes)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 takes the copy inside std::string, inlined where a C string or a
  # temporary is joined to a string with + or a string is moved into a vector,
  # for a copy of up to 2^63 bytes, past its buffer or onto itself (GCC bug
  # 105329 and its kin); in this code these warnings report nothing else. The
  # clang builds keep them, and AddressSanitizer checks the copies when run.
  list(APPEND TALLYRIN_WARNINGS -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
endif()
# The project's own sources build without warnings; CI keeps them so.
option(TALLYRIN_WERROR "Fail the build of the project's own sources on a warning" OFF)
if(TALLYRIN_WERROR)
  list(APPEND TALLYRIN_WARNINGS -Werror)
endif()

# Precompiled headers: the standard library for every library, Qt's widgets for
# the windows, the test framework for the tests, the benchmark library for the
# benchmarks. Targets of one kind share the
# options they compile with, so the first of them makes the header and the
# others reuse it.
option(TALLYRIN_PCH "Precompile the common headers" ON)
set(TALLYRIN_PCH_DIR ${CMAKE_SOURCE_DIR}/cmake/precompiled)
function(tallyrin_precompile target kind)
  if(NOT TALLYRIN_PCH)
    return()
  endif()
  get_property(host GLOBAL PROPERTY TALLYRIN_PCH_HOST_${kind})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE ${TALLYRIN_PCH_DIR}/${kind}.h)
    set_property(GLOBAL PROPERTY TALLYRIN_PCH_HOST_${kind} ${target})
  endif()
endfunction()

# The libraries build in batches of sources (a unity build), as the tests do
# below; names local to a source are kept distinct within its library.
option(TALLYRIN_UNITY_LIBRARIES "Compile the libraries in batches of sources" ON)
function(tallyrin_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TALLYRIN_UNITY_LIBRARIES} UNITY_BUILD_BATCH_SIZE 8)
  if(TALLYRIN_UNITY_LIBRARIES AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes a type in an unnamed namespace of an included source for one
    # of a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Areas depend downward only. Each area of src/ is a static library whose
# include root holds one folder, <root>/<area>, linking every entry of
# src/<area> but its ui/ folder; a library sees its own root and those of the
# areas it links, so a header of a higher area is not found and an upward
# include does not build. The windows of an area have a root of their own,
# <ui root>/<area>/ui -> src/<area>/ui, that no engine library sees.
set(TALLYRIN_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
set(TALLYRIN_LAYER_UI_ROOTS ${CMAKE_BINARY_DIR}/layers-ui)

function(tallyrin_area_root area out)
  set(root ${TALLYRIN_LAYER_ROOTS}/${area})
  set(folder ${root}/${area})
  # An earlier build linked the whole folder; a link to a folder is replaced.
  if(IS_SYMLINK ${folder})
    file(REMOVE ${folder})
  endif()
  file(MAKE_DIRECTORY ${folder})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src/${area}
    ${CMAKE_SOURCE_DIR}/src/${area}/*)
  list(REMOVE_ITEM entries ui)
  file(GLOB linked LIST_DIRECTORIES true RELATIVE ${folder} ${folder}/*)
  foreach(entry ${linked})
    if(NOT entry IN_LIST entries)
      file(REMOVE ${folder}/${entry})
    endif()
  endforeach()
  foreach(entry ${entries})
    if(NOT EXISTS ${folder}/${entry})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${area}/${entry} ${folder}/${entry} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(tallyrin_area_ui_root area out)
  set(root ${TALLYRIN_LAYER_UI_ROOTS}/${area})
  file(MAKE_DIRECTORY ${root}/${area})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${area}/ui ${root}/${area}/ui SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# tallyrin_engine_library(<area> [ABOVE <area>...] [LINKS <target>...]): the
# sources of src/<area>/ outside ui/ as the library tallyrin_<area>, linking the
# areas directly below it (declared earlier) and joining tallyrin_engine.
function(tallyrin_engine_library area)
  cmake_parse_arguments(ARG "" "" "ABOVE;LINKS" ${ARGN})
  set(name tallyrin_${area})
  set(sees ${area})
  foreach(lower ${ARG_ABOVE})
    if(NOT TARGET tallyrin_${lower})
      message(FATAL_ERROR "${name}: declare the area '${lower}' before the areas above it")
    endif()
    get_property(lower_sees GLOBAL PROPERTY TALLYRIN_AREA_SEES_${lower})
    list(APPEND sees ${lower_sees})
  endforeach()
  list(REMOVE_DUPLICATES sees)

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${area}/*.cpp)
  add_library(${name} STATIC ${sources})
  tallyrin_area_root(${area} root)
  target_include_directories(${name} PUBLIC ${root})
  target_compile_options(${name} PRIVATE ${TALLYRIN_WARNINGS})
  tallyrin_precompile(${name} engine)
  tallyrin_unity_batches(${name})
  list(TRANSFORM ARG_ABOVE PREPEND tallyrin_ OUTPUT_VARIABLE lower_targets)
  target_link_libraries(${name} PUBLIC ${lower_targets} ${ARG_LINKS})
  target_link_libraries(tallyrin_engine INTERFACE ${name})

  set_property(GLOBAL APPEND PROPERTY TALLYRIN_AREAS ${area})
  set_property(GLOBAL PROPERTY TALLYRIN_AREA_SEES_${area} ${sees})
endfunction()

# tallyrin_gui_library(<area> [LINKS <target>...]): the windows of src/<area>/ui/
# as the library tallyrin_<area>_ui, linking its engine area and the window
# libraries of the areas below it (declared earlier), joining tallyrin_gui. It
# sees the include roots of its engine area, so a window of a higher area is
# not found either.
function(tallyrin_gui_library area)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  set(name tallyrin_${area}_ui)
  get_property(sees GLOBAL PROPERTY TALLYRIN_AREA_SEES_${area})
  get_property(gui_areas GLOBAL PROPERTY TALLYRIN_GUI_AREAS)
  set(lower_windows "")
  foreach(lower ${sees})
    if(NOT lower STREQUAL area AND lower IN_LIST gui_areas)
      list(APPEND lower_windows tallyrin_${lower}_ui)
    endif()
  endforeach()
  foreach(lower ${sees})
    if(NOT lower STREQUAL area AND NOT lower IN_LIST gui_areas AND IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${lower}/ui)
      message(FATAL_ERROR "${name}: declare the windows of '${lower}' before the windows above them")
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${area}/ui/*.cpp ${CMAKE_SOURCE_DIR}/src/${area}/ui/*.h)
  add_library(${name} STATIC ${sources})
  tallyrin_area_ui_root(${area} root)
  target_include_directories(${name} PUBLIC ${root})
  target_compile_options(${name} PRIVATE ${TALLYRIN_WARNINGS} ${TALLYRIN_CHECK_CODE_OPTIONS})
  target_link_libraries(${name} PUBLIC tallyrin_${area} ${lower_windows} Qt6::Widgets ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  tallyrin_precompile(${name} gui)
  tallyrin_unity_batches(${name})
  target_link_libraries(tallyrin_gui INTERFACE ${name})
  set_property(GLOBAL APPEND PROPERTY TALLYRIN_GUI_AREAS ${area})
endfunction()

# Fails the configuration when a folder of src/ (or its ui/) belongs to no library,
# so a new area cannot be left out of the build unnoticed.
function(tallyrin_check_areas_declared)
  get_property(areas GLOBAL PROPERTY TALLYRIN_AREAS)
  get_property(gui_areas GLOBAL PROPERTY TALLYRIN_GUI_AREAS)
  file(GLOB folders LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
  foreach(folder ${folders})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder})
      continue()
    endif()
    if(NOT folder IN_LIST areas)
      message(FATAL_ERROR "src/${folder} is no library: add tallyrin_engine_library(${folder} ABOVE ...) to src/CMakeLists.txt")
    endif()
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder}/ui AND NOT folder IN_LIST gui_areas)
      message(FATAL_ERROR "src/${folder}/ui is in no library: add tallyrin_gui_library(${folder}) to src/CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# tallyrin_test(NAME SOURCES... [GUI]): one GoogleTest executable, registered with CTest
# as one test.
# Under the sanitizers the tests, the windows and the benchmarks build unoptimised
# (a third to half the compile time); the instrumented engine libraries they
# exercise keep the build's level.
if(TALLYRIN_SANITIZE OR TALLYRIN_TSAN)
  set(TALLYRIN_CHECK_CODE_OPTIONS -O0)
else()
  set(TALLYRIN_CHECK_CODE_OPTIONS)
endif()
# Only the engine libraries, which the fuzz targets link, need the fuzzer's
# coverage; without it the tests, windows and benchmarks took 571 s of CPU to
# build instead of 662 s.
set(TALLYRIN_NO_FUZZ_COVERAGE)
if(TALLYRIN_BUILD_FUZZ)
  set(TALLYRIN_NO_FUZZ_COVERAGE -fno-sanitize=fuzzer-no-link)
  list(APPEND TALLYRIN_CHECK_CODE_OPTIONS ${TALLYRIN_NO_FUZZ_COVERAGE})
endif()

# The test binaries build in batches of sources (a unity build); a source that
# cannot share a batch is marked SKIP_UNITY_BUILD_INCLUSION in tests/.
option(TALLYRIN_UNITY_TESTS "Compile the tests in batches of sources" ON)

function(tallyrin_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TALLYRIN_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  if(TALLYRIN_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes a fixture in an unnamed namespace of an included source for one
    # of a header.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_compile_options(${name} PRIVATE ${TALLYRIN_WARNINGS} ${TALLYRIN_CHECK_CODE_OPTIONS})
  target_link_libraries(${name} PRIVATE tallyrin_sanitizer_options)
  if(ARG_GUI)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE tallyrin_gui tallyrin_test_support_gui Qt6::Test GTest::gtest GTest::gmock)
    tallyrin_precompile(${name} gui_test)
  else()
    target_link_libraries(${name} PRIVATE tallyrin_engine tallyrin_test_support GTest::gtest GTest::gmock tallyrin_test_main)
    tallyrin_precompile(${name} test)
  endif()
  target_compile_definitions(${name} PRIVATE
    TALLYRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALLYRIN_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TALLYRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # One process per binary: its main gives each test its own readers, writers,
  # jobs and shared state, and a process per test would start Qt and the
  # sanitizer runtime thousands of times.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALLYRIN_SETTINGS_KEY=test-key-0123456789abcdef" TIMEOUT 1200)
endfunction()

function(tallyrin_benchmark name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${TALLYRIN_WARNINGS} ${TALLYRIN_CHECK_CODE_OPTIONS})
  target_link_libraries(${name} PRIVATE tallyrin_engine tallyrin_bench_support benchmark::benchmark)
endfunction()
