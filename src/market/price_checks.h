// Checks of a close series for one-day jumps that look like an unrecorded split: a close at 0.55x or
// less, or 1.8x or more, of the day before. The import reports them for a file's days ("split_suspects"
// of its reply) and the pre-run audit for the bars a run reads. Pure: exact decimal arithmetic, no
// failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/json_writer.h"
#include "model/market.h"

namespace kelvatro {

// One day of the series looked at: its close and, when the file gives one, the file's adjusted close.
struct PriceCheckDay {
  Date date;
  Decimal close;
  std::optional<Decimal> adjusted_close;
};

enum class SplitSuspectKind { Split, ReverseSplit };

// "split", "reverse_split".
std::string_view split_suspect_kind_text(SplitSuspectKind kind);

// A one-day change of the close that no recorded split explains.
struct SplitSuspect {
  Date date;
  Date previous_date;
  Decimal previous_close;
  Decimal close;
  Decimal change;                                   // close / previous_close rounded half to even to 2 decimals
  SplitSuspectKind kind = SplitSuspectKind::Split;  // Split when the change is below 1
  // round(previous_close / close) for a split, round(close / previous_close) for a reverse split, both
  // from the unrounded quotient (a 1:30 split is 30, not 1 / 0.03); at least 2.
  std::int64_t whole_ratio = 2;
  friend bool operator==(const SplitSuspect&, const SplitSuspect&) = default;
};

// The days of `series` (date ascending, one row per date) whose date is in `checked_dates` (any order;
// repeats and dates not in the series are ignored), each compared with the row before it in `series`:
// a suspect when close / previous close is at most 0.55 or at least 1.8, unless
// - a Split or ReverseSplit of `actions` that carries a ratio takes effect in (previous date, date]
//   (a split registered for a weekend or holiday between the two days counts), or
// - both days carry an adjusted close above zero and the adjusted close moves by less than those
//   bounds (the file adjusted its own series for the split).
// The first row has no day before it and is never a suspect; nor is a day after a close of zero or
// below, or with a close of zero or below. The suspects come in date order.
std::vector<SplitSuspect> find_split_suspects(std::span<const PriceCheckDay> series,
                                              std::span<const Date> checked_dates,
                                              std::span<const CorporateAction> actions);
// The same over every day of `series`.
std::vector<SplitSuspect> find_split_suspects(std::span<const PriceCheckDay> series,
                                              std::span<const CorporateAction> actions);

// "split_suspects":[{"date":"2016-04-01","previous_date":"2016-03-31","previous_close":"11465",
// "close":"2311","change":"0.20","kind":"split","whole_ratio":5},..] into `object`: decimals in their
// own scale, the ratio a number. Writes nothing at all for an empty list, so that a reply without
// suspects keeps its former form.
void write_split_suspects(JsonObjectWriter& object, std::span<const SplitSuspect> suspects);

}  // namespace kelvatro
