// The three shapes every data-access function takes: one statement that writes, a single-row read whose
// missing row is the caller's NotFound, and a list read that is returned whole or not at all. Each
// prepares its statement on the call (there is no statement cache) and binds ?1..?N in order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/try.h"
#include "database/columns.h"
#include "database/sqlite.h"

namespace kelvatro {

// Runs one writing statement; returns the number of rows it changed.
AppResult<std::int64_t> execute_statement(sqlite3* db, std::string_view sql, std::initializer_list<SqlParam> params);

// The first row of the query mapped by `map`; AppError::NotFound with `not_found_text` when there is none.
template <class Map>
auto query_one(sqlite3* db, std::string_view sql, std::initializer_list<SqlParam> params, Map map,
               const std::string& not_found_text) -> decltype(map(static_cast<sqlite3_stmt*>(nullptr))) {
  KELVATRO_TRY(query, prepare(db, sql));
  KELVATRO_TRY_VOID(bind_params(query->get(), params));
  KELVATRO_TRY(row, next_mapped_row(query->get(), map));
  if (!row->has_value()) return std::unexpected(AppError::not_found(not_found_text));
  return std::move(**row);
}

// Every row of the query mapped by `map`, in result order.
template <class Map>
auto query_all(sqlite3* db, std::string_view sql, std::initializer_list<SqlParam> params, Map map)
    -> decltype(collect_rows(static_cast<sqlite3_stmt*>(nullptr), map)) {
  KELVATRO_TRY(query, prepare(db, sql));
  KELVATRO_TRY_VOID(bind_params(query->get(), params));
  return collect_rows(query->get(), map);
}

}  // namespace kelvatro
