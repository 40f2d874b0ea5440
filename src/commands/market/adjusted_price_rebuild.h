// The rebuild of an instrument's stored adjusted series: reads its raw rows and corporate actions,
// derives the series (market/adjusted_prices.h) and replaces the stored one, and the summary the
// rebuild command replies with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/error.h"
#include "database/prices.h"
#include "database/sqlite.h"
#include "market/adjusted_prices.h"

namespace kelvatro {

// The reply of rebuild_adjusted_prices: rows written (one per raw row) and the splits and reverse splits
// that carry a ratio, whether or not a raw day precedes them.
struct RebuildSummary {
  std::int64_t instrument_id = 0;
  std::size_t adjusted_count = 0;
  std::size_t actions_applied = 0;
};
// {"instrument_id","adjusted_count","actions_applied"}
void write_rebuild_summary(std::string& out, const RebuildSummary& summary);

// Recomputes the instrument's whole adjusted series from all its raw rows, the adjusted closes their
// files gave (a day with one starts from the file's adjusted day) and its actions, and replaces the
// stored one, all or nothing; a failure before the write leaves the stored series as it was. First the
// stored series is asked whether a newer file wrote it (adopt_adjusted_closes_of_newer_file), in the same
// write. The caller holds the DbState lock.
AppResult<RebuildSummary> rebuild_instrument_adjusted_prices(sqlite3* db, std::int64_t instrument_id);

// The same rebuild without that question, for a caller that has just changed the instrument's raw rows,
// file adjusted closes or actions itself: its stored series then still stands for the state before the
// change (an action's steps, the earlier file's closes), which tells nothing about what file wrote it.
AppResult<RebuildSummary> rebuild_after_stored_change(sqlite3* db, std::int64_t instrument_id);

// Takes the stored adjusted closes of an instrument without corporate actions as its file's when, on a
// day with both, the stored adjusted close is not the kept file close: a release that kept no file closes
// imported a newer file and wrote its series, from the file alone, over every adjusted day. Then each
// stored adjusted close becomes the day's file close, and the kept closes of the days it no longer has
// follow its basis as an import's would (rebase_kept_closes). Nothing is taken from an instrument with
// actions (its adjusted days are derived, not a file's), nor from a series that is its raw closes, day
// for day (a rebuild copied it from the raw rows, so the kept closes are still the file's). Returns the
// file closes written, 0 when nothing was taken.
AppResult<std::size_t> adopt_adjusted_closes_of_newer_file(sqlite3* db, std::int64_t instrument_id);

// The same rebuild for an instrument whose stored raw rows and file adjusted closes the caller has just
// written and holds: exactly `raw_rows` and `closes`, in date order, and at least one close. Only its
// actions are read.
AppResult<RebuildSummary> rebuild_over_stored_file_closes(sqlite3* db, std::int64_t instrument_id,
                                                          std::span<const DailyPrice> raw_rows,
                                                          std::span<const FileAdjustedClose> closes);

}  // namespace kelvatro
