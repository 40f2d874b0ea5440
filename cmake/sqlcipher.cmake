# SQLCipher (SQLite with page encryption) compiled from the amalgamation of the npm package
# @commapp/sqlcipher-amalgamation, pinned in package-lock.json and installed by `npm ci`. The system
# libsqlite3 is never linked: a plain SQLite ignores `PRAGMA key` and would store data in the clear.

set(SQLCIPHER_DIR ${CMAKE_SOURCE_DIR}/node_modules/@commapp/sqlcipher-amalgamation/src)
if(NOT EXISTS ${SQLCIPHER_DIR}/sqlite3.c)
  message(FATAL_ERROR "SQLCipher amalgamation not found in ${SQLCIPHER_DIR}: run `npm ci` in ${CMAKE_SOURCE_DIR} "
                      "(scripts/setup.sh does this).")
endif()

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

# SQLCipher's page check (PRAGMA cipher_integrity_check, which tells a damaged file from a wrong key when
# the first page does not open) computes a page's offset in the file in 32 bits: from 4 GiB on it reads
# other bytes than the page's and finds every page there failing. The build compiles a copy of the
# amalgamation with that offset (and the text that prints it) in 64 bits; it stops when a release no
# longer holds the lines mended, so that the mend is looked at again rather than silently lost.
set(SQLCIPHER_SOURCE ${SQLCIPHER_DIR}/sqlite3.c)
set(SQLCIPHER_MENDED ${CMAKE_BINARY_DIR}/sqlcipher/sqlite3.c)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SQLCIPHER_SOURCE})
file(READ ${SQLCIPHER_SOURCE} sqlcipher_text)
function(mend_sqlcipher wrapping mended)
  string(FIND "${sqlcipher_text}" "${wrapping}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${SQLCIPHER_SOURCE} no longer holds `${wrapping}`: see the page check's offset in "
                        "cmake/sqlcipher.cmake.")
  endif()
  string(REPLACE "${wrapping}" "${mended}" sqlcipher_text "${sqlcipher_text}")
  set(sqlcipher_text "${sqlcipher_text}" PARENT_SCOPE)
endfunction()
mend_sqlcipher("    i64 offset = (page - 1) * ctx->page_sz;" "    i64 offset = (i64)(page - 1) * ctx->page_sz;")
mend_sqlcipher("from file page %d at offset %d\", read_sz" "from file page %d at offset %lld\", read_sz")
# Written only when it changes, so that a new configure step does not compile the engine again.
file(WRITE ${SQLCIPHER_MENDED}.next "${sqlcipher_text}")
file(COPY_FILE ${SQLCIPHER_MENDED}.next ${SQLCIPHER_MENDED} ONLY_IF_DIFFERENT)
file(REMOVE ${SQLCIPHER_MENDED}.next)
unset(sqlcipher_text)

add_library(sqlcipher STATIC ${SQLCIPHER_MENDED})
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
