// kelvatro-db-check DATA_DIR: opens the application's database in DATA_DIR with the key from the
// keychain, exactly as found (nothing is marked or migrated), and prints one JSON object for the stress
// script: the integrity check, the runs by status, every instrument's raw and adjusted row counts with
// the number of distinct volumes among its raw rows, and the stored settings. Exit status 1 when the
// database cannot be opened. A tool of the stress script, never part of the application.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "database/db_key.h"
#include "database/encrypted_connection.h"
#include "database/sqlite.h"

namespace {

using Json = nlohmann::json;

std::string column_text(sqlite3_stmt* row, int column) {
  const unsigned char* text = sqlite3_column_text(row, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// Every row of `sql`, each handed to `take`; false when the query fails.
template <class Take>
bool each_row(sqlite3* db, const char* sql, Take take) {
  auto query = kelvatro::prepare(db, sql);
  if (!query) return false;
  while (true) {
    auto row = kelvatro::step(query->get());
    if (!row) return false;
    if (!*row) return true;
    take(query->get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvatro-db-check DATA_DIR\n");
    return 2;
  }
  const std::filesystem::path db_path = std::filesystem::path(argv[1]) / "kelvatro.db";
  auto key = kelvatro::get_or_create_db_key();
  if (!key) {
    std::fprintf(stderr, "no key: %s\n", key.error().text.c_str());
    return 1;
  }
  auto connection = kelvatro::open_database(db_path, *key);
  if (!connection) {
    std::fprintf(stderr, "cannot open: %s\n", connection.error().text.c_str());
    return 1;
  }
  sqlite3* db = connection->get();
  Json out;
  std::string integrity;
  bool ok = each_row(db, "PRAGMA integrity_check", [&](sqlite3_stmt* row) {
    if (!integrity.empty()) integrity += "; ";
    integrity += column_text(row, 0);
  });
  out["integrity"] = ok ? integrity : "<integrity_check failed>";
  out["runs"] = Json::object();
  ok = each_row(db, "SELECT status, count(*) FROM backtests GROUP BY status",
                [&](sqlite3_stmt* row) { out["runs"][column_text(row, 0)] = sqlite3_column_int64(row, 1); }) &&
       ok;
  out["instruments"] = Json::array();
  ok = each_row(db,
                "SELECT i.code, (SELECT count(*) FROM daily_prices_raw r WHERE r.instrument_id = i.id), "
                "(SELECT count(*) FROM daily_prices_adjusted a WHERE a.instrument_id = i.id), "
                "(SELECT count(DISTINCT volume) FROM daily_prices_raw r WHERE r.instrument_id = i.id) "
                "FROM instruments i ORDER BY i.code",
                [&](sqlite3_stmt* row) {
                  out["instruments"].push_back(Json{{"code", column_text(row, 0)},
                                                    {"raw", sqlite3_column_int64(row, 1)},
                                                    {"adjusted", sqlite3_column_int64(row, 2)},
                                                    {"volumes", sqlite3_column_int64(row, 3)}});
                }) &&
       ok;
  out["settings"] = Json::object();
  ok = each_row(db, "SELECT key, value FROM user_settings",
                [&](sqlite3_stmt* row) { out["settings"][column_text(row, 0)] = column_text(row, 1); }) &&
       ok;
  out["queries_ok"] = ok;
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
