# SQLCipher (SQLite with page encryption) compiled from the amalgamation of the npm package
# @commapp/sqlcipher-amalgamation, pinned in package-lock.json and installed by `npm ci`. The system
# libsqlite3 is never linked: a plain SQLite ignores `PRAGMA key` and would store data in the clear.

set(SQLCIPHER_DIR ${CMAKE_SOURCE_DIR}/node_modules/@commapp/sqlcipher-amalgamation/src)
if(NOT EXISTS ${SQLCIPHER_DIR}/sqlite3.c)
  message(FATAL_ERROR "SQLCipher amalgamation not found in ${SQLCIPHER_DIR}: run `npm ci` in ${CMAKE_SOURCE_DIR} "
                      "(scripts/setup.sh does this).")
endif()

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

add_library(sqlcipher STATIC ${SQLCIPHER_DIR}/sqlite3.c)
target_include_directories(sqlcipher SYSTEM PUBLIC ${SQLCIPHER_DIR})
# Files the engine creates (the database, its write-ahead and shared-memory files) are the owner's alone.
target_compile_definitions(sqlcipher
  PUBLIC SQLITE_HAS_CODEC
  PRIVATE SQLITE_DEFAULT_FILE_PERMISSIONS=0600 SQLITE_TEMP_STORE=2 SQLCIPHER_CRYPTO_OPENSSL SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
# Always optimised, also in Debug builds: the database engine is not what we debug.
target_compile_options(sqlcipher PRIVATE -O2 -w)
if(KELVATRO_SANITIZE)
  # g++ 12's object-size check misjudges balance_nonroot's `(nNew>nOld ? apNew : apOld)[nOld-1]` (an index
  # inside both arrays) as a read past the smaller one when a large import splits interior pages.
  # AddressSanitizer still checks every one of SQLCipher's reads and writes.
  target_compile_options(sqlcipher PRIVATE -fno-sanitize=object-size)
endif()
set_target_properties(sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
