// Price bars of a period, result and trade rows of a finished run, and the guarded failure mark.
#include "database/backtest_runs.h"

#include <algorithm>

#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// The statements are kept with their line breaks and indentation as written, so a trace of the
// connection shows them exactly as they are here.
constexpr std::string_view kAdjustedInRange =
    "SELECT id, instrument_id, date, adj_open, adj_high, adj_low, adj_close, adj_volume\n"
    "         FROM daily_prices_adjusted\n"
    "         WHERE instrument_id = ?1 AND date >= ?2 AND date <= ?3\n"
    "         ORDER BY date";

// Takes the same three parameters as the adjusted query, so collect_bars can bind either. Dates
// are stored as ISO text, whose text order is also calendar order, so the comparisons and the
// ORDER BY work on the column as it is.
constexpr std::string_view kRawInRange =
    "SELECT id, instrument_id, date, open, high, low, close, volume, source_id, imported_at\n"
    "         FROM daily_prices_raw\n"
    "         WHERE instrument_id = ?1 AND date >= ?2 AND date <= ?3\n"
    "         ORDER BY date";

// Turns an adjusted row into the bar type the raw mapper returns, so both tables fit the one
// function pointer that collect_bars takes and callers handle a single type.
AppResult<DailyPrice> map_adjusted_bar(sqlite3_stmt* row) {
  auto adjusted = map_adjusted_price_row(row);
  if (!adjusted) return std::unexpected(std::move(adjusted.error()));
  DailyPrice bar;
  // The adjusted row's own id is dropped: it numbers rows of daily_prices_adjusted, and inside a
  // DailyPrice it would pass for the id of a raw row.
  bar.id = -1;
  bar.instrument_id = adjusted->instrument_id;
  bar.date = adjusted->date;
  bar.open = adjusted->adj_open;
  bar.high = adjusted->adj_high;
  bar.low = adjusted->adj_low;
  bar.close = adjusted->adj_close;
  bar.volume = adjusted->adj_volume;
  bar.source_id = 0;
  bar.imported_at = DateTime{};
  return bar;
}

// A run's bars are read whole, thousands at a time: the list is sized once from the period (one row per
// day at most, by the tables' unique key) instead of growing, which costs more than the reads themselves.
AppResult<std::vector<DailyPrice>> collect_bars(sqlite3* db, std::string_view sql, std::int64_t instrument_id,
                                                Date from, Date to, AppResult<DailyPrice> (*map)(sqlite3_stmt*)) {
  auto query = prepare(db, sql);
  if (!query) return std::unexpected(std::move(query.error()));
  if (auto bound = bind_params(query->get(), {int_param(instrument_id), date_param(from), date_param(to)}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  // 65536 entries. This caps only the memory reserved up front, not the number of bars returned; a
  // longer result still grows the vector in the usual way.
  constexpr std::int64_t kMostReserved = 1 << 16;
  std::vector<DailyPrice> bars;
  // The + 1 counts both end days: January 1 to January 31 is 30 days apart but may hold 31 bars. A
  // period with `to` before `from` gives a negative count, for example -5 + 1 = -4, which the
  // clamp raises to 0; cast to size_t unclamped, it would become a huge number and reserve would
  // throw.
  bars.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(days_between(from, to) + 1, 0, kMostReserved)));
  while (true) {
    auto has_row = step(query->get());
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    // The end of the rows is the only successful way out. A period without prices therefore yields
    // an empty list, not an error.
    if (!*has_row) return bars;
    auto bar = map(query->get());
    if (!bar) return std::unexpected(std::move(bar.error()));
    bars.push_back(std::move(*bar));
  }
}

}  // namespace

AppResult<std::vector<DailyPrice>> select_adjusted_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                                 Date to) {
  // The statement and the mapper must be passed as a pair, since the mapper expects the columns of
  // its own table's SELECT.
  return collect_bars(db, kAdjustedInRange, instrument_id, from, to, map_adjusted_bar);
}

AppResult<std::vector<DailyPrice>> select_raw_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                            Date to) {
  return collect_bars(db, kRawInRange, instrument_id, from, to, map_raw_price_row);
}

AppResult<void> insert_backtest_result(sqlite3* db, const NewBacktestResult& r) {
  // The placeholders are numbered, so a value's place in the list decides its column: the fifth
  // entry, win_rate, fills ?5. A new column has to be added at the same position in the column
  // list and in the values.
  auto inserted = execute_statement(
      db,
      "INSERT INTO backtest_results (backtest_id, total_return, cagr, max_drawdown, win_rate, trade_count, "
      "sharpe_ratio, profit_factor, avg_profit, avg_loss, benchmark_return, excess_return, equity_curve_json, "
      "equity_curve_dates_json, benchmark_equity_curve_json, benchmark_equity_dates_json, warmup_warning) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
      {int_param(r.backtest_id), decimal_param(r.total_return), decimal_param(r.cagr), decimal_param(r.max_drawdown),
       decimal_param(r.win_rate), int_param(r.trade_count), decimal_param(r.sharpe_ratio),
       decimal_param(r.profit_factor), decimal_param(r.avg_profit), decimal_param(r.avg_loss),
       optional_decimal_param(r.benchmark_return), optional_decimal_param(r.excess_return),
       text_param(r.equity_curve_json), text_param(r.equity_curve_dates_json),
       optional_text_param(r.benchmark_equity_curve_json), optional_text_param(r.benchmark_equity_dates_json),
       optional_text_param(r.warmup_warning)});
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

AppResult<void> insert_backtest_trades(sqlite3* db, std::span<const BacktestTrade> trades) {
  if (trades.empty()) return {};
  auto statement = prepare(db,
                           "INSERT INTO backtest_trades (backtest_id, instrument_id, entry_date, exit_date, "
                           "entry_price, exit_price, quantity, net_profit, direction, legs_json) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!statement) return std::unexpected(std::move(statement.error()));
  // A borrowed pointer: `statement` owns the prepared statement and must outlive the loop.
  sqlite3_stmt* insert = statement->get();
  for (const BacktestTrade& t : trades) {
    // All ten parameters are bound again on each pass, the optional ones included, so nothing of
    // the previous trade carries over into a trade without an exit or legs.
    auto bound = bind_params(insert, {int_param(t.backtest_id), int_param(t.instrument_id), date_param(t.entry_date),
                                      optional_date_param(t.exit_date), decimal_param(t.entry_price),
                                      optional_decimal_param(t.exit_price), int_param(t.quantity),
                                      optional_decimal_param(t.net_profit), text_param(trade_direction_text(t.direction)),
                                      optional_text_param(t.legs_json)});
    if (!bound) return std::unexpected(std::move(bound.error()));
    // Each trade is a row of its own as soon as this returns. If the third one fails, the first
    // two are already inserted, and only a rollback by the caller removes them.
    if (auto done = run_to_end(insert); !done) return std::unexpected(std::move(done.error()));
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so without
    // this the second trade would fail to bind.
    reset_statement(insert);
  }
  return {};
}

AppResult<void> mark_unfinished_backtest_failed(sqlite3* db, std::int64_t backtest_id) {
  // The status test sits in the UPDATE itself, so testing and writing are one step and no separate
  // read can go stale in between. The two status names are spelled out in the SQL and must stay
  // equal to the texts stored for those states.
  auto changed = execute_statement(db,
                                   "UPDATE backtests SET status = ?1, completed_at = datetime('now') "
                                   "WHERE id = ?2 AND status IN ('pending', 'running')",
                                   {text_param(backtest_status_db_text(BacktestStatus::Failed)), int_param(backtest_id)});
  if (!changed) return std::unexpected(std::move(changed.error()));
  // An UPDATE that matches nothing is a success for SQLite, so the count has to be turned into an
  // error here. A second call for the same run ends here too, because its status is then already
  // failed.
  if (*changed == 0) {
    return std::unexpected(AppError::not_found("Backtest with id " + std::to_string(backtest_id) + " not found"));
  }
  return {};
}

AppResult<std::int64_t> fail_interrupted_backtests(sqlite3* db) {
  // The count is passed on as it is: zero is a normal answer, meaning no run was left open, and is
  // not turned into NotFound.
  return execute_statement(db,
                           "UPDATE backtests SET status = ?1, completed_at = datetime('now') "
                           "WHERE status IN ('pending', 'running')",
                           {text_param(backtest_status_db_text(BacktestStatus::Failed))});
}

}  // namespace kelvatro
