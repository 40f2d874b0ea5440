// The adjusted daily series of an instrument: its derivation from the raw prices and the corporate
// actions (splits divide earlier prices and multiply earlier volumes, dividends scale earlier prices by
// their share of the previous close), the series a US portal file brings in its own adjusted close,
// and the rebuild that rewrites an instrument's stored series. All arithmetic is exact decimal.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapters/import_records.h"
#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
#include "database/prices.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

// One entry of the split or dividend list: the ex-date and the ratio or price factor taking effect.
struct AdjustmentStep {
  Date effective_date;
  Decimal factor;
};

// The next dividend of `remaining` that scales earlier prices, advancing `remaining` past every action
// it looked at; nullopt when none is left. A dividend counts when its cash is above zero and the raw
// close of the last trading day before its ex-date is above zero and above the cash; its factor is
// (close - cash) / close.
std::optional<AdjustmentStep> next_dividend_factor(std::span<const CorporateAction>& remaining,
                                                   std::span<const DailyPrice> raw_rows);

// Why an adjusted series could not be computed: a product or quotient left the decimal range (only
// extreme ratios get there). `date` is the day being adjusted.
struct AdjustmentFailure {
  Date date;
  DecimalError error = DecimalError::MultiplicationOverflow;
};
// Conversion "Adjusted price calculation failed on {date}: {decimal error}" (the user sees "Failed to
// load data").
AppError adjustment_failure_error(const AdjustmentFailure& failure);

// One adjusted row per raw row, in the raw rows' order. A day with no split or dividend after it is the
// raw day unchanged (values and scales); other days are divided by f = H / L, where H is the product of
// the later split ratios (1 when it is 0) and L that of the later dividend factors (1 when 0), and the
// volume is multiplied by H, truncated (the raw volume when that leaves the 64-bit range).
std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> compute_adjusted_prices(
    std::span<const DailyPrice> raw_rows, std::span<const CorporateAction> actions);

// The series of a file that carries its own adjusted closes (the US portal layout): per row f = adjusted
// close / close (1 when the close is 0), prices times f, the adjusted close as read, the volume divided
// by f rounded half to even (the raw volume when that leaves the 64-bit range).
std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> adjusted_prices_from_file(std::int64_t instrument_id,
                                                                                       const ParsedCsv& parsed);

// The reply of rebuild_adjusted_prices: rows written (one per raw row) and the splits and reverse splits
// that carry a ratio, whether or not a raw day precedes them.
struct RebuildSummary {
  std::int64_t instrument_id = 0;
  std::size_t adjusted_count = 0;
  std::size_t actions_applied = 0;
};
// {"instrument_id","adjusted_count","actions_applied"}
void write_rebuild_summary(std::string& out, const RebuildSummary& summary);

// Recomputes the instrument's whole adjusted series from all its raw rows and actions and replaces the
// stored one, all or nothing; a failure before the write leaves the stored series as it was. The caller
// holds the DbState lock.
AppResult<RebuildSummary> rebuild_instrument_adjusted_prices(sqlite3* db, std::int64_t instrument_id);

}  // namespace kelvatro
