# One helper per target kind: standard, warnings and dependencies in one place.
set(TALLYRIN_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

function(tallyrin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TALLYRIN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# tallyrin_test(NAME SOURCES... [GUI]): one GoogleTest executable, registered with CTest.
function(tallyrin_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TALLYRIN_WARNINGS})
  if(ARG_GUI)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE tallyrin_gui tallyrin_test_support_gui Qt6::Test GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE tallyrin_engine tallyrin_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    TALLYRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALLYRIN_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TALLYRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALLYRIN_SETTINGS_KEY=test-key-0123456789abcdef" TIMEOUT 300)
endfunction()

function(tallyrin_benchmark name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${TALLYRIN_WARNINGS})
  target_link_libraries(${name} PRIVATE tallyrin_engine tallyrin_bench_support benchmark::benchmark)
endfunction()
