// The adjusted daily series of an instrument: its derivation from the raw prices and the corporate
// actions (splits divide earlier prices and multiply earlier volumes, dividends scale earlier prices by
// their share of the previous close), and the series a portal file brings in its own adjusted close.
// Pure: all arithmetic is exact decimal, nothing is read or stored here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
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

// What took an adjusted day out of the decimal range: the corporate actions after it (split ratios far
// from 1, or their product), or a file's adjusted close against its close.
enum class AdjustmentCause { Actions, FileCloses };

// Why an adjusted series could not be computed: a product or quotient left the decimal range (only
// extreme ratios get there). `date` is the day being adjusted.
struct AdjustmentFailure {
  Date date;
  DecimalError error = DecimalError::MultiplicationOverflow;
  AdjustmentCause cause = AdjustmentCause::Actions;
};
// A Refusal the user is shown as it is. Of the actions: "Split ratios out of range: the prices of {date}
// adjusted by the split and reverse-split ratios after it leave the range a price can hold (28 digits);
// enter a ratio as the new shares for one share (2 for a 2-for-1 split, 0.1 for a 1-for-10 reverse
// split)". Of a file: "Adjusted close out of range on {date}: the file's adjusted close against its close
// takes the day's prices beyond the range a price can hold (28 digits)".
AppError adjustment_failure_error(const AdjustmentFailure& failure);

// A day's adjusted close as a file gave it, or as an earlier file's close is kept.
struct DayClose {
  Date date;
  Decimal adj_close;
};

// The adjusted closes kept from earlier files for days a new file does not give, carried over to the new
// file's basis. A price portal computes a share's whole adjusted history anew at each dividend or split, so
// a file downloaded after one gives the days it shares with an earlier file closes lower in one proportion;
// kept as they were, the earlier file's other days would meet the new file's days with a step of that
// proportion, a return that never was (a split's: half the price). Where two or more shared days whose kept
// close a file wrote (not one carried over before) stand in one proportion, as far as the closes' rounding
// tells (half a unit of the last digit, the file's finest for the new closes, at most half a cent) and
// within a part in ten thousand besides (the kept history's last day, perhaps taken while the market was
// open, left out where it stands apart from the others), each other kept day is multiplied by new / kept
// close on the shared day nearest it (the earliest shared day for the days before it, the latest for the
// days after the last, the nearest earlier one for a day between two), to the decimal range. One such day,
// days in more than one proportion (a corrected close, another share's file under the same code), or a
// proportion of one leave the kept days as they are. `kept` is in date order, one close a day, every close
// above zero; of a date `file` gives twice the later counts. Gives the changed days only, in date order.
std::expected<std::vector<DayClose>, AdjustmentFailure> rebase_kept_closes(std::span<const DayClose> kept,
                                                                           std::span<const DayClose> file);

// One adjusted row per raw row, in the raw rows' order. A day with no split or dividend after it is the
// raw day unchanged (values and scales); other days are divided by f = H / L, where H is the product of
// the later split ratios (1 when it is 0) and L that of the later dividend factors (1 when 0), and the
// volume is multiplied by H, truncated (the raw volume when that leaves the 64-bit range).
std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> compute_adjusted_prices(
    std::span<const DailyPrice> raw_rows, std::span<const CorporateAction> actions);

// compute_adjusted_prices starting from the days the raw rows stand for before any action: base_days[i]
// belongs to raw_rows[i] (the raw day, or the day its file's adjusted close gives). The actions divide
// the base prices and multiply the base volume as they would the raw ones; the dividend factors come
// from the raw closes. Days no action follows are their base day unchanged.
std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> compute_adjusted_prices_on(
    std::span<const DailyPrice> raw_rows, std::span<const AdjustedPrice> base_days,
    std::span<const CorporateAction> actions);

// A raw day and the adjusted close its file gave for it.
struct FileDay {
  std::int64_t instrument_id = 0;
  Date date;
  Decimal open;
  Decimal high;
  Decimal low;
  Decimal close;
  std::int64_t volume = 0;
  Decimal adj_close;
};
// The adjusted day a file's adjusted close gives: f = adjusted close / close (1 when the close is 0),
// prices times f, the adjusted close as given, the volume divided by f rounded half to even (the raw
// volume when that leaves the 64-bit range).
std::expected<AdjustedPrice, AdjustmentFailure> file_adjusted_day(const FileDay& day);

}  // namespace kelvatro
