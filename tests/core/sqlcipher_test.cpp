// The linked database engine must be SQLCipher (a plain SQLite would ignore the key and store data in
// the clear) and must offer the JSON functions and UPSERT that the migrations and row access use.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs SQL through the SQLite C API and compares the first column of the first row as text; no row
// or a NULL gives an empty string. The version and function tests use in-memory databases, while
// the encryption test writes a file with a key, searches its raw bytes and reads it again through
// a second connection with the same key. Each connection is closed in the test that opened it.
std::string query_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string out;
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return out;
}

// ASSERT_EQ leaves only the function it stands in, so a failed statement marks the test failed but
// the caller carries on.
void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

TEST(SqlCipher, ReportsCipherVersion) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_FALSE(query_text(db, "PRAGMA cipher_version").empty());
  sqlite3_close(db);
}

TEST(SqlCipher, HasJsonFunctionsAndUpsert) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(query_text(db, "SELECT json_object('a', json_array(1, 2), 'b', json('{\"c\":null}'))"),
            "{\"a\":[1,2],\"b\":{\"c\":null}}");
  // In SQL || joins texts: json_valid gives 0 for the broken text, json_extract gives 5, hence 05.
  EXPECT_EQ(query_text(db, "SELECT json_valid('{') || json_extract('{\"x\":5}', '$.x')"), "05");
  exec(db, "CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER NOT NULL)");
  exec(db, "INSERT INTO t (k, v) VALUES ('a', 1) ON CONFLICT (k) DO UPDATE SET v = excluded.v");
  // The same key again takes the conflict branch, so one row remains and holds 2.
  exec(db, "INSERT INTO t (k, v) VALUES ('a', 2) ON CONFLICT (k) DO UPDATE SET v = excluded.v");
  EXPECT_EQ(query_text(db, "SELECT count(*) || ':' || max(v) FROM t"), "1:2");
  exec(db, "ALTER TABLE t RENAME TO u");
  EXPECT_EQ(query_text(db, "SELECT v FROM u"), "2");
  sqlite3_close(db);
}

TEST(SqlCipher, EncryptsTheFile) {
  auto path = std::filesystem::temp_directory_path() / ("kelvatro-cipher-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  const std::string key = "x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
    exec(db, "CREATE TABLE secret (v TEXT); INSERT INTO secret VALUES ('plain-marker-text')");
    sqlite3_close(db);
  }
  // Read only after the connection is closed; an unencrypted database would begin with the header
  // text searched for below.
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("plain-marker-text"), std::string::npos);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
    EXPECT_EQ(query_text(db, "SELECT v FROM secret"), "plain-marker-text");
    sqlite3_close(db);
  }
  std::filesystem::remove(path);
}

}  // namespace
