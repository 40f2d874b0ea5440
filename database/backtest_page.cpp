// The page of runs: one WHERE clause built from fixed fragments with numbered parameters, used by the
// count and by the page's query, and the instrument ids of all runs for the history's filter.
#include "database/backtest_page.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/try.h"
#include "database/backtests.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// The fixed ORDER BY of each key. The strategy types' stored texts ("moving_average_cross") order as
// their JSON texts ("MovingAverageCross") do without case, and the statuses' as theirs.
std::string_view sort_column(BacktestSortKey key) {
  switch (key) {
    case BacktestSortKey::Name:
      return "name COLLATE NOCASE";
    case BacktestSortKey::StrategyType:
      return "strategy_type";
    case BacktestSortKey::Status:
      return "status";
    case BacktestSortKey::FromDate:
      return "from_date";
    case BacktestSortKey::CreatedAt:
      return "created_at";
  }
  return "created_at";
}

// ASCII letters lowered, as SQLite's lower() does, so both sides of instr() are folded the same way.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct WhereClause {
  std::string sql;
  std::vector<SqlParam> params;

  // Appends "AND {fragment}", each "?" of the fragment numbered as the next of `values`.
  void add(std::string_view fragment, std::initializer_list<SqlParam> values) {
    sql += sql.empty() ? " WHERE " : " AND ";
    const SqlParam* next = values.begin();
    for (char c : fragment) {
      if (c != '?') {
        sql += c;
        continue;
      }
      params.push_back(*next++);
      sql += '?' + std::to_string(params.size());
    }
  }
};

WhereClause where_clause(const BacktestPageQuery& query) {
  WhereClause where;
  if (!query.name.empty()) where.add("instr(lower(name), ?) > 0", {text_param(ascii_lower(query.name))});
  if (!query.search.empty()) {
    const std::string folded = ascii_lower(query.search);
    where.add(
        "(instr(lower(name), ?) > 0 OR instrument_id IN "
        "(SELECT id FROM instruments WHERE instr(lower(code), ?) > 0 OR instr(lower(name), ?) > 0))",
        {text_param(folded), text_param(folded), text_param(folded)});
  }
  if (query.status) where.add("status = ?", {text_param(backtest_status_db_text(*query.status))});
  if (query.instrument_id) where.add("instrument_id = ?", {int_param(*query.instrument_id)});
  if (query.exclude_id) where.add("id <> ?", {int_param(*query.exclude_id)});
  if (query.favorites_only) where.add("is_favorite <> 0", {});
  return where;
}

AppResult<std::int64_t> count_matching(sqlite3* db, const WhereClause& where) {
  KELVATRO_TRY(query, prepare(db, "SELECT count(*) FROM backtests" + where.sql));
  KELVATRO_TRY_VOID(bind_params(query->get(), where.params));
  KELVATRO_TRY(row, step(query->get()));
  if (!*row) return std::int64_t{0};
  return read_int64_column(query->get(), 0);
}

AppResult<std::vector<std::int64_t>> stored_instrument_ids(sqlite3* db) {
  return query_all(db, "SELECT DISTINCT instrument_id FROM backtests ORDER BY instrument_id", {},
                   [](sqlite3_stmt* row) { return read_int64_column(row, 0); });
}

}  // namespace

AppResult<BacktestPage> query_backtest_page(sqlite3* db, const BacktestPageQuery& query) {
  const std::int64_t page_size = std::clamp<std::int64_t>(query.page_size, 1, kBacktestPageSizeLimit);
  const std::int64_t page = std::max<std::int64_t>(query.page, 0);
  WhereClause where = where_clause(query);

  BacktestPage out;
  KELVATRO_TRY(total, count_matching(db, where));
  out.total = *total;
  KELVATRO_TRY(instrument_ids, stored_instrument_ids(db));
  out.instrument_ids = std::move(*instrument_ids);
  // Past the end there is nothing to read; the offset alone would still walk every matching row.
  if (page * page_size >= out.total) return out;

  // The page's ids first, over the narrow columns the filters and the order need (the newest-first
  // order from its index alone), so that neither the sort nor the skipped rows carry whole runs; then
  // those runs, in the same order.
  const std::string order = " ORDER BY " + std::string(sort_column(query.sort)) +
                            (query.descending ? " DESC" : " ASC") + ", created_at DESC, id DESC";
  const std::string sql = std::string(kBacktestColumns) +
                          ", (SELECT total_return FROM backtest_results WHERE backtest_id = backtests.id) "
                          "FROM backtests WHERE id IN (SELECT id FROM backtests" +
                          where.sql + order + " LIMIT ?" + std::to_string(where.params.size() + 1) + " OFFSET ?" +
                          std::to_string(where.params.size() + 2) + ")" + order;
  std::vector<SqlParam> params = where.params;
  params.push_back(int_param(page_size));
  params.push_back(int_param(page * page_size));

  KELVATRO_TRY(statement, prepare(db, sql));
  KELVATRO_TRY_VOID(bind_params(statement->get(), params));
  const int total_return_column = 26;
  while (true) {
    KELVATRO_TRY(has_row, step(statement->get()));
    if (!*has_row) break;
    KELVATRO_TRY(row, map_backtest_row(statement->get()));
    KELVATRO_TRY(total_return, read_optional_decimal_column(statement->get(), total_return_column));
    out.rows.push_back(std::move(*row));
    out.total_returns.push_back(std::move(*total_return));
  }
  return out;
}

}  // namespace kelvatro
