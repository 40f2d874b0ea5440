// The writing statement shape of query.h.
#include "database/query.h"

#include "core/try.h"

namespace kelvatro {

AppResult<std::int64_t> execute_statement(sqlite3* db, std::string_view sql, std::initializer_list<SqlParam> params) {
  KELVATRO_TRY(statement, prepare(db, sql));
  KELVATRO_TRY_VOID(bind_params(statement->get(), params));
  KELVATRO_TRY_VOID(run_to_end(statement->get()));
  return changed_rows(db);
}

}  // namespace kelvatro
