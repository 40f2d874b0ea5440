// The writing statement shape of query.h.
#include "database/query.h"

namespace kelvatro {

AppResult<std::int64_t> execute_statement(sqlite3* db, std::string_view sql, std::initializer_list<SqlParam> params) {
  auto statement = prepare(db, sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = bind_params(statement->get(), params); !bound) return std::unexpected(std::move(bound.error()));
  if (auto done = run_to_end(statement->get()); !done) return std::unexpected(std::move(done.error()));
  return changed_rows(db);
}

}  // namespace kelvatro
