# Third-party libraries: Debian packages, plus the SQLite3 Multiple Ciphers
# amalgamation that scripts/setup places in third_party/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
# ICU: full Unicode case folding of search terms and the texts searched.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

set(SQLITE3MC_DIR ${CMAKE_SOURCE_DIR}/third_party/sqlite3mc)
if(NOT EXISTS ${SQLITE3MC_DIR}/sqlite3.c)
  message(FATAL_ERROR "SQLite amalgamation missing in ${SQLITE3MC_DIR}: run scripts/setup")
endif()
add_library(sqlite3mc STATIC ${SQLITE3MC_DIR}/sqlite3.c)
# SQLITE_OMIT_SHARED_CACHE, SQLITE_LIKE_DOESNT_MATCH_BLOBS, SQLITE_OMIT_DEPRECATED,
# SQLITE_USE_ALLOCA and SQLITE_MAX_EXPR_DEPTH=0 together took 1.7 % more wall
# time and 2.6 % more CPU for a whole import of 1 M lines of XAF 3.2 on two
# cores (median of 12 interleaved pairs): none is set.
target_include_directories(sqlite3mc SYSTEM PUBLIC ${SQLITE3MC_DIR})
# The settings database is encrypted with ChaCha20 (platform/sqlite.cpp); the
# other ciphers are left out, which took the amalgamation's compile under
# AddressSanitizer from 150 to 128 s of CPU (ThreadSanitizer 40 to 36 s).
target_compile_definitions(sqlite3mc PRIVATE
  HAVE_CIPHER_AES_128_CBC=0 HAVE_CIPHER_AES_256_CBC=0 HAVE_CIPHER_SQLCIPHER=0 HAVE_CIPHER_RC4=0
  HAVE_CIPHER_ASCON128=0 HAVE_CIPHER_AEGIS=0)
target_compile_definitions(sqlite3mc PUBLIC
  SQLITE_THREADSAFE=1
  SQLITE_DEFAULT_FOREIGN_KEYS=0
  SQLITE_DQS=0
  SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_ENABLE_CARRAY
  SQLITE_DEFAULT_MEMSTATUS=0
  SQLITE_TEMP_STORE=2)
if(TALLYRIN_SANITIZE OR TALLYRIN_TSAN OR TALLYRIN_BUILD_FUZZ)
  # Instrumented at -O2 the amalgamation alone takes minutes to compile; the
  # sanitizer builds take it at -O1, without UBSan (ASan stays on) and without
  # line tables (a report names its functions still): 156 s to 142 s with ASan.
  target_compile_options(sqlite3mc PRIVATE -w -O1 -fno-sanitize=undefined -g0)
else()
  target_compile_options(sqlite3mc PRIVATE -w -O2)
endif()
set_target_properties(sqlite3mc PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
