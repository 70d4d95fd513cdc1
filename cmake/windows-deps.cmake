# What the Windows build links, all of it from Debian: mingw-w64's own libraries (Winsock,
# CNG, WinHTTP, ODBC, the service manager), zlib from libz-mingw-w64-dev, Boost's header-only
# libraries (Asio, Beast, JSON, URL) and CLI11 from the host's headers, SQLite compiled from
# Debian's source package (scripts/windows-sources.sh) and GoogleTest from Debian's
# googletest sources. Everything links statically: the executable needs no DLL beyond
# Windows' own.
enable_language(C)

set(VELMORA_WINDOWS_SOURCES ${CMAKE_BINARY_DIR}/sources CACHE PATH
    "Folder of scripts/windows-sources.sh (SQLite's amalgamation in sqlite/)")
if(NOT EXISTS ${VELMORA_WINDOWS_SOURCES}/sqlite/sqlite3.c)
  message(FATAL_ERROR "No SQLite sources in ${VELMORA_WINDOWS_SOURCES}/sqlite: "
                      "run scripts/windows-sources.sh ${VELMORA_WINDOWS_SOURCES}")
endif()

add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX
                        BOOST_ALL_NO_LIB VELMORA_NO_TLS)
# One thread library for Boost in every file. Boost.Config and Asio pick POSIX threads when
# <pthread.h> came in before them (any standard thread header does, on mingw's POSIX flavour)
# and Windows threads otherwise, so files differing only in include order compiled different
# io_context layouts under the same names: one file's timer thread (a pthread) was joined by
# another file's code as a Windows thread, which closed a handle it did not own, and some
# unrelated wait of the process then never ended. Defined empty, as Boost.Config defines it.
add_compile_definitions(BOOST_HAS_PTHREADS=)
# Beast and JSON objects exceed the COFF section limit.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wa,-mbig-obj>)
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
# mingw-w64's GCC 12 reports the copies inside std::string's inlined assign/append as
# overlapping (-Wrestrict in char_traits.h) at some twenty sites of the optimised build, all of
# them false (a known GCC 12 fault): there they stay warnings, not errors.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-error=restrict>)
endif()

# The host's header-only libraries, and nothing else of the host's /usr/include (its other
# headers describe Linux).
set(VELMORA_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${VELMORA_HOST_HEADERS})
foreach(dir boost CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/deps.sh --windows")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${VELMORA_HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()
include_directories(SYSTEM ${VELMORA_HOST_HEADERS})

# Boost.JSON and Boost.URL compiled once, from their header-only sources.
file(WRITE ${CMAKE_BINARY_DIR}/generated/boost_sources.cpp
     "#include <boost/json/src.hpp>\n#include <boost/url/src.hpp>\n")
add_library(velmora_boost STATIC ${CMAKE_BINARY_DIR}/generated/boost_sources.cpp)
target_link_libraries(velmora_boost PUBLIC ws2_32 mswsock)
add_library(Boost::json ALIAS velmora_boost)
add_library(Boost::url ALIAS velmora_boost)

# SQLite with the options Debian's own build uses, so both platforms run the same engine.
add_library(velmora_sqlite STATIC ${VELMORA_WINDOWS_SOURCES}/sqlite/sqlite3.c)
target_include_directories(velmora_sqlite SYSTEM PUBLIC ${VELMORA_WINDOWS_SOURCES}/sqlite)
target_compile_definitions(velmora_sqlite PRIVATE
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3
  SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
  SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB
  SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_ENABLE_JSON1
  SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_THREADSAFE=1 SQLITE_USE_URI=1
  SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_ENABLE_STMTVTAB SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(velmora_sqlite PRIVATE -w -fno-strict-aliasing)
add_library(SQLite::SQLite3 ALIAS velmora_sqlite)

# libz.a, not the import library of zlib1.dll beside it.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

if(VELMORA_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # googletest's own build names its targets GTest::gtest, GTest::gmock, GTest::gtest_main.
  # Its sources are third-party code: the project's warnings (errors) are not for them.
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
endif()

# A test program runs whole under Wine, in a Wine prefix of the build's own (one process per
# program: starting Wine for each case would take longer than the cases).
set(VELMORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
function(velmora_windows_test target)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES TIMEOUT 1200
    ENVIRONMENT "WINEPREFIX=${VELMORA_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()
