// Rebuild of the stored adjusted series, and the adoption of a series a newer file wrote without its
// closes.
#include "commands/market/adjusted_price_rebuild.h"

#include <algorithm>

#include "core/json_writer.h"
#include "core/try.h"
#include "database/corporate_actions.h"
#include "database/prices.h"

namespace kelvatro {

void write_rebuild_summary(std::string& out, const RebuildSummary& summary) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "instrument_id", summary.instrument_id);
  write_u64_field(object, "adjusted_count", summary.adjusted_count);
  write_u64_field(object, "actions_applied", summary.actions_applied);
  end_json_object(object);
}

namespace {

std::size_t count_applied_splits(std::span<const CorporateAction> actions) {
  return static_cast<std::size_t>(std::count_if(actions.begin(), actions.end(), [](const auto& a) {
    return (a.action_type == CorporateActionType::Split || a.action_type == CorporateActionType::ReverseSplit) &&
           a.ratio.has_value();
  }));
}

// The series of an instrument some of whose days carry an adjusted close from their file: those days
// start from the file's adjusted day, the others from the raw day, and the actions apply on top of
// both. Without actions the file's days are exactly the series the file gave.
// `raw_rows` are all the instrument's raw rows and `closes` all its file adjusted closes, in date order.
AppResult<RebuildSummary> rebuild_over_file_closes(sqlite3* db, std::int64_t instrument_id,
                                                   std::span<const CorporateAction> actions,
                                                   std::span<const DailyPrice> raw_rows,
                                                   std::span<const FileAdjustedClose> closes) {
  std::vector<AdjustedPrice> base_days;
  base_days.reserve(raw_rows.size());
  auto close = closes.begin();
  for (const DailyPrice& raw : raw_rows) {
    while (close != closes.end() && close->date < raw.date) ++close;
    if (close != closes.end() && close->date == raw.date) {
      auto day = file_adjusted_day(
          {instrument_id, raw.date, raw.open, raw.high, raw.low, raw.close, raw.volume, close->adj_close});
      if (!day) return std::unexpected(adjustment_failure_error(day.error()));
      base_days.push_back(*day);
    } else {
      base_days.push_back({instrument_id, raw.date, raw.open, raw.high, raw.low, raw.close, raw.volume});
    }
  }
  auto adjusted = compute_adjusted_prices_on(raw_rows, base_days, actions);
  if (!adjusted) return std::unexpected(adjustment_failure_error(adjusted.error()));
  KELVATRO_TRY(written, replace_adjusted_prices(db, instrument_id, *adjusted));
  return RebuildSummary{instrument_id, *written, count_applied_splits(actions)};
}

// The rebuild over the instrument's stored rows and the given actions, all of them.
AppResult<RebuildSummary> rebuild_from_stored_rows(sqlite3* db, std::int64_t instrument_id,
                                                   std::span<const CorporateAction> actions) {
  KELVATRO_TRY(closes, list_file_adjusted_closes(db, instrument_id));
  if (!closes->empty()) {
    KELVATRO_TRY(raw_rows, list_raw_prices_unstamped(db, instrument_id));
    return rebuild_over_file_closes(db, instrument_id, actions, *raw_rows, *closes);
  }
  // No step is dated after a day on or after the latest action, so such a day's adjusted row is its raw
  // row unchanged: those rows are copied inside the database and only the earlier ones are read and
  // computed.
  std::optional<Date> copy_from;
  for (const CorporateAction& action : actions) {
    if (!copy_from || action.effective_date > *copy_from) copy_from = action.effective_date;
  }
  std::vector<DailyPrice> raw_rows;
  if (copy_from) {
    KELVATRO_TRY(earlier, list_raw_prices_before(db, instrument_id, *copy_from));
    raw_rows = std::move(*earlier);
  }
  auto adjusted = compute_adjusted_prices(raw_rows, actions);
  if (!adjusted) return std::unexpected(adjustment_failure_error(adjusted.error()));

  KELVATRO_TRY(unit, begin_write_unit(db));
  KELVATRO_TRY(written, replace_adjusted_prices(db, instrument_id, *adjusted));
  KELVATRO_TRY(copied, copy_raw_prices_to_adjusted(db, instrument_id, copy_from));
  KELVATRO_TRY_VOID(finish_write_unit(*unit));

  return RebuildSummary{instrument_id, *written + *copied, count_applied_splits(actions)};
}

// True when every adjusted close is the raw close of its day: the series a rebuild of an instrument
// without actions or file closes copies from the raw rows. Both lists are in date order.
bool copies_raw_closes(std::span<const AdjustedClose> adjusted, std::span<const RawClose> raw) {
  auto day = raw.begin();
  for (const AdjustedClose& close : adjusted) {
    while (day != raw.end() && day->date < close.date) ++day;
    if (day == raw.end() || day->date != close.date || day->close != close.adj_close) return false;
  }
  return true;
}

AppResult<std::size_t> adopt_newer_file_closes(sqlite3* db, std::int64_t instrument_id,
                                               std::span<const CorporateAction> actions) {
  if (!actions.empty()) return 0;
  KELVATRO_TRY(departs, adjusted_closes_depart_from_file_closes(db, instrument_id));
  if (!*departs) return 0;
  KELVATRO_TRY(adjusted, list_adjusted_closes(db, instrument_id));
  KELVATRO_TRY(raw, list_raw_closes(db, instrument_id));
  if (copies_raw_closes(*adjusted, *raw)) return 0;

  KELVATRO_TRY(kept, list_file_adjusted_closes(db, instrument_id));
  std::vector<DayClose> kept_days, newer_days;
  kept_days.reserve(kept->size());
  for (const FileAdjustedClose& close : *kept) kept_days.push_back({close.date, close.adj_close});
  newer_days.reserve(adjusted->size());
  for (const AdjustedClose& close : *adjusted) newer_days.push_back({close.date, close.adj_close});
  auto rebased = rebase_kept_closes(kept_days, newer_days);
  if (!rebased) return std::unexpected(adjustment_failure_error(rebased.error()));

  // The rebased days are days the stored series does not have, so no date is written twice.
  std::vector<FileAdjustedClose> closes;
  closes.reserve(rebased->size() + newer_days.size());
  for (const DayClose& close : *rebased) closes.push_back({instrument_id, close.date, close.adj_close});
  for (const DayClose& close : newer_days) closes.push_back({instrument_id, close.date, close.adj_close});
  return upsert_file_adjusted_closes(db, closes);
}

}  // namespace

AppResult<RebuildSummary> rebuild_instrument_adjusted_prices(sqlite3* db, std::int64_t instrument_id) {
  KELVATRO_TRY(actions, select_corporate_actions(db, instrument_id));
  KELVATRO_TRY(unit, begin_write_unit(db));
  KELVATRO_TRY_VOID(adopt_newer_file_closes(db, instrument_id, *actions));
  KELVATRO_TRY(summary, rebuild_from_stored_rows(db, instrument_id, *actions));
  KELVATRO_TRY_VOID(finish_write_unit(*unit));
  return *summary;
}

AppResult<RebuildSummary> rebuild_after_stored_change(sqlite3* db, std::int64_t instrument_id) {
  KELVATRO_TRY(actions, select_corporate_actions(db, instrument_id));
  return rebuild_from_stored_rows(db, instrument_id, *actions);
}

AppResult<std::size_t> adopt_adjusted_closes_of_newer_file(sqlite3* db, std::int64_t instrument_id) {
  KELVATRO_TRY(actions, select_corporate_actions(db, instrument_id));
  return adopt_newer_file_closes(db, instrument_id, *actions);
}

AppResult<RebuildSummary> rebuild_over_stored_file_closes(sqlite3* db, std::int64_t instrument_id,
                                                          std::span<const DailyPrice> raw_rows,
                                                          std::span<const FileAdjustedClose> closes) {
  KELVATRO_TRY(actions, select_corporate_actions(db, instrument_id));
  return rebuild_over_file_closes(db, instrument_id, *actions, raw_rows, closes);
}

}  // namespace kelvatro
