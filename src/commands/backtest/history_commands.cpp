// The seven history commands (their rows are in history_rows.cpp). The edits check their text before
// they take the DbState lock, so a bad text fails the same way whether or not the id exists. The list,
// the detail and the delete hold the lock for all of their database work, the detail also while it
// decodes the curves; replies are written after the lock is released.
#include "commands/backtest/history_commands.h"

#include <utility>

#include "commands/state.h"
#include "core/json_document.h"
#include "core/text.h"
#include "core/try.h"
#include "database/backtest_results.h"
#include "database/backtest_trades.h"
#include "database/backtests.h"
#include "database/instruments.h"
#include "database/removals.h"
#include "market/benchmark_curve.h"
#include "model/backtest_json.h"

namespace kelvatro {

namespace {

std::string over_limit_text(std::string_view subject, std::string_view verb, std::size_t limit) {
  return std::string(subject) + " " + std::string(verb) + " maximum length of " + std::to_string(limit) + " characters";
}

template <auto Read>
auto decode_stored_list(std::string_view json) -> decltype(read_list<Read>(JsonView{})) {
  auto document = parse_json_bytes(json);
  if (!document) return std::unexpected(json_error_text(document.error()));
  return read_list<Read>(root_view(*document));
}

// A benchmark list: absent when the column is NULL or its text does not decode.
template <class T, class Decode>
std::optional<T> decode_optional_list(const std::optional<std::string>& json, Decode decode) {
  if (!json) return std::nullopt;
  auto decoded = decode(*json);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

// The shape of the three edits: the text checked (and perhaps rewritten) by `check` before the lock,
// then stored by `store` under it.
template <class Check>
CommandReply edit_backtest_text(DbState& state, std::int64_t id, std::string_view text, Check check,
                                AppResult<void> (*store)(sqlite3*, std::int64_t, std::string_view)) {
  auto stored_text = check(text);
  if (!stored_text) return std::unexpected(failure_text(std::move(stored_text.error())));
  auto stored = [&] {
    LockedDb db = lock_db(state);
    return store(db.db, id, *stored_text);
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return null_reply();
}

// Tags and memo are stored as received once they pass their check.
template <auto Check>
std::expected<std::string, std::string> unchanged_if(std::string_view text) {
  KELVATRO_TRY_VOID(Check(text));
  return std::string(text);
}

}  // namespace

// ---- The bodies ------------------------------------------------------------------------------------

CommandReply list_backtests(DbState& state) {
  auto backtests = [&] {
    LockedDb db = lock_db_for_reading(state);
    return list_all_backtests(db.db);
  }();
  if (!backtests) return std::unexpected(app_failure(std::move(backtests.error())));
  std::string reply;
  serialize_backtest_list(reply, *backtests);
  return reply;
}

CommandReply get_backtest_detail(DbState& state, std::int64_t id) {
  auto detail = [&] {
    LockedDb db = lock_db_for_reading(state);
    return load_backtest_detail(db.db, id);
  }();
  if (!detail) return std::unexpected(app_failure(std::move(detail.error())));
  std::string reply;
  serialize_backtest_detail(reply, *detail);
  return reply;
}

CommandReply delete_backtest(DbState& state, std::int64_t id) {
  auto deleted = [&] {
    LockedDb db = lock_db(state);
    return delete_backtest_rows(db.db, id);
  }();
  if (!deleted) return std::unexpected(app_failure(std::move(deleted.error())));
  return null_reply();
}

CommandReply update_backtest_name(DbState& state, std::int64_t id, std::string_view name) {
  return edit_backtest_text(state, id, name, checked_backtest_name, set_backtest_name);
}

CommandReply update_backtest_tags(DbState& state, std::int64_t id, std::string_view tags) {
  return edit_backtest_text(state, id, tags, unchanged_if<check_backtest_tags>, set_backtest_tags);
}

CommandReply update_backtest_memo(DbState& state, std::int64_t id, std::string_view memo) {
  return edit_backtest_text(state, id, memo, unchanged_if<check_backtest_memo>, set_backtest_memo);
}

CommandReply toggle_backtest_favorite(DbState& state, std::int64_t id) {
  // One hold across the read and the write, so no other command sees the flag in between.
  auto favorite = [&] {
    LockedDb db = lock_db(state);
    return invert_backtest_favorite(db.db, id);
  }();
  if (!favorite) return std::unexpected(app_failure(std::move(favorite.error())));
  return flag_reply(*favorite);
}

std::expected<std::string, std::string> checked_backtest_name(std::string_view name) {
  std::string_view trimmed = trim_unicode(name);
  if (trimmed.empty()) return std::unexpected("Name must not be empty");
  if (count_scalar_values(trimmed) > kBacktestNameLimit) {
    return std::unexpected(over_limit_text("Name", "exceeds", kBacktestNameLimit));
  }
  return std::string(trimmed);
}

std::expected<void, std::string> check_backtest_tags(std::string_view tags) {
  if (count_scalar_values(tags) > kBacktestTagsLimit) {
    return std::unexpected(over_limit_text("Tags", "exceed", kBacktestTagsLimit));
  }
  return {};
}

std::expected<void, std::string> check_backtest_memo(std::string_view memo) {
  if (count_scalar_values(memo) > kBacktestMemoLimit) {
    return std::unexpected(over_limit_text("Memo", "exceeds", kBacktestMemoLimit));
  }
  return {};
}

JsonRead<std::vector<Decimal>> decode_equity_curve(std::string_view json) {
  return decode_stored_list<read_decimal>(json);
}

JsonRead<std::vector<std::string>> decode_curve_dates(std::string_view json) {
  return decode_stored_list<read_string>(json);
}

AppResult<BacktestDetail> load_backtest_detail(sqlite3* db, std::int64_t id) {
  BacktestDetail detail;
  KELVATRO_TRY(backtest, get_backtest(db, id));
  detail.backtest = std::move(*backtest);
  const Backtest& run = detail.backtest;

  // The market code only labels the page; a run whose instrument is gone still opens.
  if (auto instrument = get_instrument(db, run.instrument_id)) detail.market_code = std::move(instrument->market_code);

  if (run.status != BacktestStatus::Running && run.status != BacktestStatus::Completed) {
    return std::unexpected(AppError::not_found("Backtest '" + run.name +
                                               "' has status: " + std::string(backtest_status_db_text(run.status)) +
                                               ". No results available."));
  }

  KELVATRO_TRY(result, get_backtest_result(db, id));
  detail.result = std::move(*result);
  KELVATRO_TRY(trades, list_backtest_trades(db, id));
  detail.trades = std::move(*trades);

  auto curve = decode_equity_curve(detail.result.equity_curve_json);
  if (!curve) return std::unexpected(AppError::conversion("Failed to deserialize equity curve: " + curve.error()));
  detail.equity_curve = std::move(*curve);
  auto dates = decode_curve_dates(detail.result.equity_curve_dates_json);
  if (!dates) return std::unexpected(AppError::conversion("Failed to deserialize equity dates: " + dates.error()));
  detail.equity_curve_dates = std::move(*dates);

  detail.benchmark_equity_curve =
      decode_optional_list<std::vector<Decimal>>(detail.result.benchmark_equity_curve_json, decode_equity_curve);
  detail.benchmark_equity_dates =
      decode_optional_list<std::vector<std::string>>(detail.result.benchmark_equity_dates_json, decode_curve_dates);
  if (detail.benchmark_equity_dates) {
    detail.benchmark_partial_range = partial_benchmark_range(*detail.benchmark_equity_dates, detail.equity_curve_dates);
  }
  detail.adjustment_method = run.adjustment_method;
  detail.warmup_warning = detail.result.warmup_warning;
  detail.price_warning = detail.result.price_warning;
  return detail;
}

}  // namespace kelvatro
