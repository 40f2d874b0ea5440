// The one migrated-database fixture of the test suites: a temporary folder removed afterwards, a fixed
// database key, an encrypted database opened the way the application opens it and brought to the
// latest schema, and one-value SQL probes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "core/error.h"
#include "database/encrypted_connection.h"
#include "database/migrations.h"
#include "database/sqlite.h"
#include "platform/secret_text.h"

namespace kelvatro::testing {

inline constexpr std::string_view kTestKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

inline SecretText test_key() { return SecretText(kTestKeyHex); }

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-storage-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The first column of the first row as text; "NULL" for a NULL and "<no row>" for an empty result.
inline std::string query_text(sqlite3* db, const std::string& sql) {
  auto query = prepare(db, sql);
  if (!query) return "<prepare failed: " + query.error().text + ">";
  auto row = step(query->get());
  if (!row) return "<step failed: " + row.error().text + ">";
  if (!*row) return "<no row>";
  if (sqlite3_column_type(query->get(), 0) == SQLITE_NULL) return "NULL";
  return reinterpret_cast<const char*>(sqlite3_column_text(query->get(), 0));
}

// The failure of a call expected to fail; a call that succeeded gives a marker error that matches none.
template <class T>
AppError error_of(const AppResult<T>& result) {
  if (result.has_value()) return AppError::database(-1, "<the call succeeded>");
  return result.error();
}

// "ok", or the failure's full text ("Encryption error: ..."), so a failed expectation shows the reason.
template <class T>
std::string outcome(const AppResult<T>& result) {
  return result.has_value() ? "ok" : display_text(result.error());
}

inline void exec_sql(sqlite3* db, const std::string& sql) {
  auto done = execute_batch(db, sql.c_str());
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().text;
}

// The encrypted database at `path` under the test key, created when missing and migrated to the latest
// schema; a failure names the step.
inline AppResult<Connection> open_migrated_database(const std::filesystem::path& path) {
  auto opened = open_database(path, test_key());
  if (!opened) return opened;
  auto migrated = run_migrations(opened->get());
  if (!migrated) return std::unexpected(std::move(migrated.error()));
  return opened;
}

// A fresh encrypted database at the latest schema.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_migrated_database(dir.path / "kelvatro.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    connection = std::move(*opened);
    db = connection.get();
  }

  std::string query(const std::string& sql) { return query_text(db, sql); }
  void exec(const std::string& sql) { exec_sql(db, sql); }

  TempDir dir;
  Connection connection;
  sqlite3* db = nullptr;
};

}  // namespace kelvatro::testing

namespace kelvatro {
// Lets GoogleTest show an AppError as its text when an expectation fails.
inline void PrintTo(const AppError& error, std::ostream* out) {
  *out << display_text(error) << " [code " << error.database_code << "]";
}
}  // namespace kelvatro
