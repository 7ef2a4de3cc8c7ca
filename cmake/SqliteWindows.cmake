# SQLite for the Windows build, linked statically: Debian has no SQLite for
# MinGW, so its own "sqlite3" source package is fetched (apt-get source,
# through a private apt configuration in the build folder; see
# fetch-debian-sqlite.sh), its amalgamation generated and compiled here with
# MinGW. The version is the one the Linux build links (libsqlite3-dev), so
# both platforms write their files with the same SQLite. Nothing of it is
# committed: it lives in the build folder and is fetched again only when the
# version changes.
execute_process(
  COMMAND dpkg-query -W "-f=\${source:Version}" libsqlite3-dev
  OUTPUT_VARIABLE CLACKWISE_SQLITE_VERSION
  RESULT_VARIABLE version_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version_result EQUAL 0 OR CLACKWISE_SQLITE_VERSION STREQUAL "")
  message(FATAL_ERROR "The Windows build takes SQLite's version from libsqlite3-dev, which is not installed (scripts/install-deps.sh windows)")
endif()

set(sqlite_dir ${CMAKE_BINARY_DIR}/sqlite)
set(have_version "")
if(EXISTS ${sqlite_dir}/VERSION)
  file(STRINGS ${sqlite_dir}/VERSION have_version LIMIT_COUNT 1)
endif()
if(NOT have_version STREQUAL CLACKWISE_SQLITE_VERSION OR NOT EXISTS ${sqlite_dir}/sqlite3.c)
  message(STATUS "Fetching Debian's sqlite3 ${CLACKWISE_SQLITE_VERSION} source for the Windows build")
  file(MAKE_DIRECTORY ${sqlite_dir})
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fetch-debian-sqlite.sh ${sqlite_dir} ${CLACKWISE_SQLITE_VERSION}
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Could not make SQLite's amalgamation from Debian's sqlite3 source package")
  endif()
endif()

add_library(clackwise_sqlite3 STATIC ${sqlite_dir}/sqlite3.c)
target_include_directories(clackwise_sqlite3 SYSTEM PUBLIC ${sqlite_dir})
# SQLite's own code, to its own warnings; no extensions loaded at run time.
target_compile_options(clackwise_sqlite3 PRIVATE -w)
target_compile_definitions(clackwise_sqlite3 PRIVATE SQLITE_DQS=0 SQLITE_OMIT_LOAD_EXTENSION)
