// The broker-layout price-file import.
#include "commands/market/price_import_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "adapters/broker_csv.h"
#include "commands/market/adjusted_price_rebuild.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "core/try.h"
#include "database/corporate_actions.h"
#include "database/data_sources.h"
#include "database/instruments.h"
#include "database/prices.h"
#include "market/adjusted_prices.h"
#include "market/import_diagnosis.h"
#include "model/import_result_json.h"
#include "model/market_json.h"

namespace kelvatro {

namespace {

// Half a KiB per row, twice what the rows take, capped at 256 MiB.
std::int64_t import_page_cache_kib(std::size_t rows) {
  constexpr std::size_t kMostKib = 256 * 1024;
  return static_cast<std::int64_t>(std::min(rows / 2 + 1, kMostKib));
}

bool longer_than_100_when_trimmed(const std::optional<std::string>& text) {
  return text && count_scalar_values(trim_unicode(*text)) > 100;
}

// The layout's source, created on the first import of the layout; a disabled one refuses the import.
AppResult<DataSource> layout_data_source(sqlite3* db, DataSourceType type) {
  KELVATRO_TRY(found, find_data_source_of_type(db, type));
  if (!found->has_value()) {
    return insert_data_source(
        db, NewDataSource{type, std::string(data_source_type_db_text(type)), std::nullopt, std::nullopt, true});
  }
  if (!(*found)->is_enabled) return std::unexpected(AppError::conversion(std::string(kDataSourceDisabled)));
  return std::move(**found);
}

}  // namespace

namespace {

std::vector<CloseOnDay> stored_close_days(std::span<const RawClose> stored) {
  std::vector<CloseOnDay> days;
  days.reserve(stored.size());
  for (const RawClose& day : stored) days.push_back({day.date, day.close});
  return days;
}

std::vector<CloseOnDay> file_close_days(const ParsedCsv& parsed) {
  std::vector<CloseOnDay> days;
  days.reserve(parsed.rows.size());
  for (const ParsedPriceRow& row : parsed.rows) days.push_back({row.date, row.close});
  return days;
}

// The registered splits whose proportion the file's earlier days already show: those taking effect after
// the first shared day and no later than the day the closes agree again, when the file's close on the
// first shared day is the stored one divided by their ratios. None otherwise.
std::vector<CorporateAction> held_split_actions(const SeriesComparison& comparison,
                                                std::span<const CorporateAction> actions) {
  std::vector<CorporateAction> held;
  double product = 1.0;
  for (const CorporateAction& action : actions) {
    const bool split =
        action.action_type == CorporateActionType::Split || action.action_type == CorporateActionType::ReverseSplit;
    if (!split || !action.ratio || !(decimal_to_double(*action.ratio) > 0)) continue;
    if (!(comparison.first_shared_date < action.effective_date)) continue;
    if (comparison.same_again_from && *comparison.same_again_from < action.effective_date) continue;
    product *= decimal_to_double(*action.ratio);
    held.push_back(action);
  }
  if (held.empty() || !stands_in_proportion(comparison.file_close, comparison.stored_close, 1.0 / product)) return {};
  return held;
}

// The registered splits (with a ratio) taking effect inside the file's days whose step the file's own
// adjusted closes already leave out: across the split the proportion adjusted / raw close falls by the
// split's ratio (within 2 %, room for a dividend on the same day). Applied again, the series would be
// divided by the ratio twice.
std::vector<CorporateAction> held_in_file_adjusted(const ParsedCsv& parsed, std::span<const CorporateAction> actions) {
  std::vector<CorporateAction> held;
  if (!parsed.adjusted_closes || parsed.rows.size() < 2) return held;
  struct Factor {
    Date date;
    double factor;  // adjusted close / close
  };
  std::vector<Factor> factors;
  factors.reserve(parsed.rows.size());
  for (std::size_t i = 0; i < parsed.rows.size() && i < parsed.adjusted_closes->size(); ++i) {
    const double close = decimal_to_double(parsed.rows[i].close);
    const double adjusted = decimal_to_double((*parsed.adjusted_closes)[i]);
    if (close > 0 && adjusted > 0) factors.push_back({parsed.rows[i].date, adjusted / close});
  }
  std::stable_sort(factors.begin(), factors.end(), [](const Factor& a, const Factor& b) { return a.date < b.date; });
  for (const CorporateAction& action : actions) {
    const bool split =
        action.action_type == CorporateActionType::Split || action.action_type == CorporateActionType::ReverseSplit;
    if (!split || !action.ratio) continue;
    const double ratio = decimal_to_double(*action.ratio);
    if (!(ratio > 0) || ratio == 1.0) continue;
    auto after = std::ranges::lower_bound(factors, action.effective_date, {}, &Factor::date);
    if (after == factors.begin() || after == factors.end()) continue;
    const double fall = (after - 1)->factor / after->factor;
    if (std::fabs(fall * ratio - 1.0) <= 0.02) held.push_back(action);
  }
  return held;
}

// The merged series after the import on the file's days and the stored day before each: the file's closes
// (and its adjusted closes) over the stored ones.
std::vector<SplitSuspect> split_suspects_after(std::span<const CloseOnDay> stored, const ParsedCsv& parsed,
                                               std::span<const CorporateAction> actions) {
  std::vector<PriceCheckDay> file;
  file.reserve(parsed.rows.size());
  for (std::size_t i = 0; i < parsed.rows.size(); ++i) {
    std::optional<Decimal> adjusted;
    if (parsed.adjusted_closes && i < parsed.adjusted_closes->size()) adjusted = (*parsed.adjusted_closes)[i];
    file.push_back({parsed.rows[i].date, parsed.rows[i].close, adjusted});
  }
  // Of a repeated date the later row is the one stored.
  std::stable_sort(file.begin(), file.end(),
                   [](const PriceCheckDay& a, const PriceCheckDay& b) { return a.date < b.date; });
  std::vector<PriceCheckDay> merged;
  merged.reserve(stored.size() + file.size());
  std::vector<Date> checked;
  checked.reserve(file.size());
  std::size_t s = 0;
  for (std::size_t f = 0; f < file.size(); ++f) {
    if (f + 1 < file.size() && file[f + 1].date == file[f].date) continue;
    while (s < stored.size() && stored[s].date < file[f].date) {
      merged.push_back({stored[s].date, stored[s].close, std::nullopt});
      ++s;
    }
    if (s < stored.size() && stored[s].date == file[f].date) ++s;
    merged.push_back(file[f]);
    checked.push_back(file[f].date);
  }
  for (; s < stored.size(); ++s) merged.push_back({stored[s].date, stored[s].close, std::nullopt});
  return find_split_suspects(merged, checked, actions);
}

// The instrument's raw days and those with a file's adjusted close, when some but not all have one.
AppResult<std::optional<PeriodCoverage>> partial_file_coverage(sqlite3* db, std::int64_t instrument_id) {
  KELVATRO_TRY(has_closes, has_file_adjusted_closes(db, instrument_id));
  if (!*has_closes) return std::optional<PeriodCoverage>{};
  KELVATRO_TRY(span, summarize_raw_prices(db, instrument_id));
  if (!span->earliest || !span->latest) return std::optional<PeriodCoverage>{};
  KELVATRO_TRY(coverage, period_coverage(db, instrument_id, *span->earliest, *span->latest));
  if (coverage->raw_days_with_file_close >= coverage->raw_days) return std::optional<PeriodCoverage>{};
  return std::optional<PeriodCoverage>{*coverage};
}

}  // namespace

AppResult<StoredImport> store_import(sqlite3* db, const ParsedCsv& parsed,
                                     const std::optional<std::string>& instrument_name,
                                     const std::optional<std::string>& instrument_type,
                                     const std::optional<std::string>& market_name,
                                     const ImportSourceFinder& find_source, bool replace_stored_days,
                                     const std::optional<std::string>& market_code) {
  // Room in the page cache for every page the import changes (its rows take about a quarter of a KiB
  // each in the raw and adjusted tables and their indexes), so none is spilled before the commit.
  KELVATRO_TRY(cache, enlarge_page_cache(db, import_page_cache_kib(parsed.rows.size())));
  // One transaction, no savepoint inside it (see WriteUnit): a re-import costs about what a first one does.
  KELVATRO_TRY(unit, begin_write_unit(db));
  KELVATRO_TRY(instrument,
               upsert_imported_instrument(db, parsed, instrument_name, instrument_type, market_name, market_code));
  KELVATRO_TRY(source, find_source(db));
  StoredImport out;
  out.instrument_id = instrument->id;

  KELVATRO_TRY(stored_raw, list_raw_closes(db, instrument->id));
  std::vector<CloseOnDay> stored = stored_close_days(*stored_raw);
  const std::vector<CloseOnDay> file = file_close_days(parsed);
  const SeriesComparison comparison = compare_with_stored(stored, file);
  // A file with its own adjusted closes carries a new basis in them: its top-up follows it (below).
  const bool contradicts = comparison.match == SeriesMatch::OtherSeries ||
                           (comparison.match == SeriesMatch::Restated && !parsed.adjusted_closes);
  KELVATRO_TRY(actions, select_corporate_actions(db, instrument->id));
  // While nothing of the file is written and no action removed, the stored series still tells whether a
  // release that kept no file closes stored a newer file over the kept ones; this file then meets that
  // file's closes, not the earlier ones.
  if (actions->empty()) KELVATRO_TRY_VOID(adopt_adjusted_closes_of_newer_file(db, instrument->id));
  std::vector<CorporateAction> held_by_file =
      contradicts ? std::vector<CorporateAction>{} : held_in_file_adjusted(parsed, *actions);
  if (contradicts || !held_by_file.empty()) {
    ImportConflict conflict;
    conflict.kind = comparison.match == SeriesMatch::OtherSeries ? ConflictKind::OtherSeries
                    : contradicts                                ? ConflictKind::Restated
                                                                 : ConflictKind::HoldsActions;
    conflict.comparison = comparison;
    conflict.instrument_code = parsed.instrument_code;
    if (conflict.kind == ConflictKind::Restated) conflict.held_actions = held_split_actions(comparison, *actions);
    if (conflict.kind == ConflictKind::HoldsActions) conflict.held_actions = std::move(held_by_file);
    KELVATRO_TRY(span, summarize_raw_prices(db, instrument->id));
    conflict.stored = *span;
    conflict.file_days = parsed.row_count;
    if (!file.empty()) {
      auto [first, last] = std::ranges::minmax(file, {}, &CloseOnDay::date);
      conflict.file_range = std::pair{first.date, last.date};
    }
    if (!replace_stored_days) {
      // The unit is left unfinished: its guard undoes the instrument's upsert and the source's creation.
      out.conflict = std::move(conflict);
      return out;
    }
    for (const CorporateAction& held : conflict.held_actions) {
      KELVATRO_TRY_VOID(delete_corporate_action_row(db, held.id, instrument->id));
    }
    out.findings.removed_action_count = conflict.held_actions.size();
    if (conflict.kind != ConflictKind::HoldsActions) {
      KELVATRO_TRY(removed, delete_instrument_prices(db, instrument->id));
      stored.clear();
    }
    if (!conflict.held_actions.empty()) {
      KELVATRO_TRY(left, select_corporate_actions(db, instrument->id));
      *actions = std::move(*left);
    }
  } else if (comparison.match == SeriesMatch::NoSharedDay) {
    out.findings.distant_close = find_distant_close(stored, file);
  }

  if (auto written = store_imported_prices(db, instrument->id, source->id, parsed); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (auto stamped = stamp_data_source_synced(db, source->id); !stamped) {
    return std::unexpected(std::move(stamped.error()));
  }
  out.findings.split_suspects = split_suspects_after(stored, parsed, *actions);
  KELVATRO_TRY(coverage, partial_file_coverage(db, instrument->id));
  out.findings.adjusted_coverage = *coverage;
  KELVATRO_TRY_VOID(finish_write_unit(*unit));
  return out;
}

AppResult<StoredImport> store_import_locked(DbState& state, const ParsedCsv& parsed,
                                            const std::optional<std::string>& instrument_name,
                                            const std::optional<std::string>& instrument_type,
                                            const std::optional<std::string>& market_name,
                                            const ImportSourceFinder& find_source, bool replace_stored_days,
                                            const std::optional<std::string>& market_code) {
  LockedDb locked = lock_db_for_import(state);
  // Where the threshold cannot be read the engine copies the log in the commit, as it would have.
  const AppResult<LogFoldDeferral> deferral = defer_log_fold(locked.db);
  auto stored = store_import(locked.db, parsed, instrument_name, instrument_type, market_name, find_source,
                             replace_stored_days, market_code);
  if (deferral && log_fold_due(*deferral)) state.log_fold_owed = true;
  return stored;
}

namespace {

// A proportion with four significant digits, never in exponent form: 0.2000, 0.03320, 5.000.
std::string ratio_text(double ratio) {
  if (!(ratio > 0) || !std::isfinite(ratio)) return "0";
  const int magnitude = static_cast<int>(std::floor(std::log10(ratio)));
  const int decimals = std::clamp(3 - magnitude, 0, 12);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, ratio);
  return text;
}

}  // namespace

void write_import_conflict(std::string& out, const ImportConflict& conflict) {
  const SeriesComparison& comparison = conflict.comparison;
  JsonObjectWriter outer = begin_json_object(out);
  write_key(outer, "conflict");
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "kind",
                     conflict.kind == ConflictKind::OtherSeries ? "other_series"
                     : conflict.kind == ConflictKind::Restated  ? "restated"
                                                                : "holds_actions");
  write_string_field(object, "instrument_code", conflict.instrument_code);
  write_u64_field(object, "shared_days", comparison.shared_days);
  // A file that holds registered splits may share no day with the stored ones.
  if (comparison.shared_days > 0) {
    write_date_field(object, "first_shared_date", comparison.first_shared_date);
    write_decimal_field(object, "stored_close", comparison.stored_close);
    write_decimal_field(object, "file_close", comparison.file_close);
  } else {
    write_null_field(object, "first_shared_date");
    write_null_field(object, "stored_close");
    write_null_field(object, "file_close");
  }
  write_string_field(object, "ratio", ratio_text(comparison.ratio));
  write_optional_date_field(object, "changed_until",
                            conflict.kind == ConflictKind::Restated ? comparison.changed_until : std::nullopt);
  write_key(object, "held_actions");
  write_corporate_actions(out, conflict.held_actions);
  write_i64_field(object, "stored_days", conflict.stored.price_count);
  write_optional_date_field(object, "stored_from", conflict.stored.earliest);
  write_optional_date_field(object, "stored_to", conflict.stored.latest);
  write_u64_field(object, "file_days", conflict.file_days);
  write_optional_date_field(object, "file_from",
                            conflict.file_range ? std::optional<Date>{conflict.file_range->first} : std::nullopt);
  write_optional_date_field(object, "file_to",
                            conflict.file_range ? std::optional<Date>{conflict.file_range->second} : std::nullopt);
  end_json_object(object);
  end_json_object(outer);
}

void write_import_reply(std::string& out, const ImportResult& result, const ImportFindings& findings) {
  JsonObjectWriter object = begin_json_object(out);
  write_import_result_fields(object, result);
  write_split_suspects(object, findings.split_suspects);
  if (findings.distant_close) {
    write_key(object, "distant_close");
    JsonObjectWriter pair = begin_json_object(out);
    write_date_field(pair, "file_date", findings.distant_close->file_day.date);
    write_decimal_field(pair, "file_close", findings.distant_close->file_day.close);
    write_date_field(pair, "stored_date", findings.distant_close->stored_day.date);
    write_decimal_field(pair, "stored_close", findings.distant_close->stored_day.close);
    end_json_object(pair);
  }
  if (findings.adjusted_coverage) {
    write_key(object, "adjusted_coverage");
    JsonObjectWriter coverage = begin_json_object(out);
    write_i64_field(coverage, "covered_days", findings.adjusted_coverage->raw_days_with_file_close);
    write_i64_field(coverage, "raw_days", findings.adjusted_coverage->raw_days);
    end_json_object(coverage);
  }
  if (findings.removed_action_count > 0) write_u64_field(object, "removed_action_count", findings.removed_action_count);
  end_json_object(object);
}

std::string import_reply_text(const StoredImport& stored, const ParsedCsv& parsed, ImportDiagnosis diagnosis) {
  std::string reply;
  if (stored.conflict) {
    write_import_conflict(reply, *stored.conflict);
  } else {
    write_import_reply(reply, make_import_result(stored.instrument_id, parsed, std::move(diagnosis)), stored.findings);
  }
  return reply;
}

std::optional<std::string> check_import_text_lengths(std::string_view instrument_code,
                                                     const std::optional<std::string>& instrument_name,
                                                     const std::optional<std::string>& market_name) {
  if (instrument_code.size() > 20) return "Instrument code must be 20 characters or less";
  if (longer_than_100_when_trimmed(instrument_name)) return "Instrument name must be 100 characters or less";
  if (longer_than_100_when_trimmed(market_name)) return "Market name must be 100 characters or less";
  return std::nullopt;
}

std::optional<std::string> check_import_market_code(const std::optional<std::string>& market_code) {
  if (!market_code || *market_code == "JP" || *market_code == "US") return std::nullopt;
  return "Invalid market code: " + *market_code + " (expected JP or US)";
}

AppResult<Instrument> upsert_imported_instrument(sqlite3* db, const ParsedCsv& parsed,
                                                 const std::optional<std::string>& instrument_name,
                                                 const std::optional<std::string>& instrument_type,
                                                 const std::optional<std::string>& market_name,
                                                 const std::optional<std::string>& market_code) {
  auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  ImportedInstrument imported =
      imported_instrument(parsed.instrument_code, view(instrument_name), view(instrument_type), view(market_name),
                          estimated_market(parsed.source).or_else([&] { return market_code; }));
  return upsert_instrument(db, imported.row, imported.given);
}

namespace {

// The instrument's kept file closes on the days `closes` does not give, carried over to their basis
// (rebase_kept_closes): only those that change.
AppResult<std::vector<FileAdjustedClose>> rebased_kept_closes(sqlite3* db, std::int64_t instrument_id,
                                                              std::span<const FileAdjustedClose> closes) {
  KELVATRO_TRY(stored, list_file_adjusted_closes(db, instrument_id));
  std::vector<FileAdjustedClose> out;
  if (stored->empty()) return out;
  std::vector<DayClose> kept, file;
  kept.reserve(stored->size());
  for (const FileAdjustedClose& day : *stored) kept.push_back({day.date, day.adj_close});
  file.reserve(closes.size());
  for (const FileAdjustedClose& day : closes) file.push_back({day.date, day.adj_close});
  auto rebased = rebase_kept_closes(kept, file);
  if (!rebased) return std::unexpected(adjustment_failure_error(rebased.error()));
  out.reserve(rebased->size());
  for (const DayClose& day : *rebased) out.push_back({instrument_id, day.date, day.adj_close});
  return out;
}

bool dates_strictly_increase(std::span<const ParsedPriceRow> rows) {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (!(rows[i - 1].date < rows[i].date)) return false;
  }
  return true;
}

}  // namespace

AppResult<void> store_imported_prices(sqlite3* db, std::int64_t instrument_id, std::int64_t source_id,
                                      const ParsedCsv& parsed) {
  // A file with its own adjusted closes, one row per day in date order, into an instrument that holds
  // no raw rows and no adjusted closes yet: afterwards the stored rows are exactly the file's, so the
  // rebuild takes them from the file instead of reading them back.
  bool first_rows = false;
  if (parsed.adjusted_closes && !parsed.adjusted_closes->empty() && dates_strictly_increase(parsed.rows)) {
    KELVATRO_TRY(has_rows, has_raw_prices(db, instrument_id));
    KELVATRO_TRY(has_closes, has_file_adjusted_closes(db, instrument_id));
    first_rows = !*has_rows && !*has_closes;
  }
  std::vector<NewRawPrice> raw;
  raw.reserve(parsed.rows.size());
  for (const ParsedPriceRow& row : parsed.rows) {
    raw.push_back({instrument_id, row.date, row.open, row.high, row.low, row.close, row.volume, source_id});
  }
  KELVATRO_TRY_VOID(upsert_raw_prices(db, raw));

  if (parsed.adjusted_closes) {
    // The file's adjusted closes join those kept from earlier files: its own days are replaced, the
    // others stay, so a file of one year leaves the rest of the history as it was.
    const std::vector<Decimal>& adjusted = *parsed.adjusted_closes;
    std::vector<FileAdjustedClose> closes;
    closes.reserve(parsed.rows.size());
    for (std::size_t i = 0; i < std::min(parsed.rows.size(), adjusted.size()); ++i) {
      closes.push_back({instrument_id, parsed.rows[i].date, adjusted[i]});
    }
    // The kept days the file does not give follow the file's basis where the days the two share stand
    // in one new proportion (a file downloaded after a dividend or a split): one series without a step.
    if (!first_rows) {
      KELVATRO_TRY(rebased, rebased_kept_closes(db, instrument_id, closes));
      closes.insert(closes.begin(), rebased->begin(), rebased->end());
    }
    KELVATRO_TRY_VOID(upsert_file_adjusted_closes(db, closes));
    if (first_rows) {
      std::vector<DailyPrice> days;
      days.reserve(parsed.rows.size());
      for (const ParsedPriceRow& row : parsed.rows) {
        DailyPrice day;
        day.instrument_id = instrument_id;
        day.date = row.date;
        day.open = row.open;
        day.high = row.high;
        day.low = row.low;
        day.close = row.close;
        day.volume = row.volume;
        day.source_id = source_id;
        days.push_back(day);
      }
      KELVATRO_TRY_VOID(rebuild_over_stored_file_closes(db, instrument_id, days, closes));
      return {};
    }
  } else {
    // A file without adjusted closes replaced the raw rows of its days: what an earlier file said about
    // those days no longer holds.
    std::vector<Date> dates;
    dates.reserve(parsed.rows.size());
    for (const ParsedPriceRow& row : parsed.rows) dates.push_back(row.date);
    if (auto dropped = delete_file_adjusted_closes_on(db, instrument_id, dates); !dropped) {
      return std::unexpected(std::move(dropped.error()));
    }
  }
  KELVATRO_TRY(rebuilt, rebuild_after_stored_change(db, instrument_id));
  return {};
}

ImportResult make_import_result(std::int64_t instrument_id, const ParsedCsv& parsed, ImportDiagnosis diagnosis) {
  ImportResult result;
  result.instrument_id = instrument_id;
  result.instrument_code = parsed.instrument_code;
  result.source_type = parsed.source;
  result.row_count = parsed.row_count;
  result.warnings = parsed.warnings;
  result.diagnosis = std::move(diagnosis);
  return result;
}

CommandReply import_csv_file(DbState& state, std::span<const std::uint8_t> file_bytes, std::string_view instrument_code,
                             const std::optional<std::string>& instrument_name,
                             const std::optional<std::string>& instrument_type,
                             const std::optional<std::string>& market_name, bool replace_stored_days,
                             const std::optional<std::string>& market_code) {
  if (auto too_long = check_import_text_lengths(instrument_code, instrument_name, market_name)) {
    return std::unexpected(failure_text(std::move(*too_long)));
  }
  if (auto market = check_import_market_code(market_code)) return std::unexpected(failure_text(std::move(*market)));
  auto parsed = parse_broker_csv(file_bytes, instrument_code);
  if (!parsed) return std::unexpected(failure_text(import_error_message(std::move(parsed.error()))));
  ImportDiagnosis diagnosis = build_import_diagnosis(*parsed);

  AppResult<StoredImport> stored = store_import_locked(
      state, *parsed, instrument_name, instrument_type, market_name,
      [&](sqlite3* db) { return layout_data_source(db, parsed->source); }, replace_stored_days, market_code);
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return import_reply_text(*stored, *parsed, std::move(diagnosis));
}

}  // namespace kelvatro
