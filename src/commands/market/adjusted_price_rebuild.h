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
// stored one, all or nothing; a failure before the write leaves the stored series as it was. The caller
// holds the DbState lock.
AppResult<RebuildSummary> rebuild_instrument_adjusted_prices(sqlite3* db, std::int64_t instrument_id);

// The same rebuild for an instrument whose stored raw rows and file adjusted closes the caller has just
// written and holds: exactly `raw_rows` and `closes`, in date order, and at least one close. Only its
// actions are read.
AppResult<RebuildSummary> rebuild_over_stored_file_closes(sqlite3* db, std::int64_t instrument_id,
                                                          std::span<const DailyPrice> raw_rows,
                                                          std::span<const FileAdjustedClose> closes);

}  // namespace kelvatro
