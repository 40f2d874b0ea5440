// The pre-run audit's rules: the facts of a run definition (bar count against the fewest bars it can
// run on, jumps of the closes it reads, closes no trade can be made at, whether it reads raw prices for
// want of an adjusted series, cost rates, what the sizing can afford at the first and last close, the
// period's length and its reach past the stored series) turned into findings the setup page shows by
// message key, and whether the run may start. Pure: no database, no clock, no failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "engine/request.h"
#include "market/price_checks.h"

namespace kelvatro {

enum class AuditSeverity { Error, Warning, Info };
enum class AuditCategory { Data, Cost, Sizing, Period };

// "Error", "Warning", "Info" and "data", "cost", "sizing", "period".
std::string_view audit_severity_text(AuditSeverity severity);
std::string_view audit_category_text(AuditCategory category);

struct AuditFinding {
  AuditSeverity severity = AuditSeverity::Info;
  AuditCategory category = AuditCategory::Data;
  std::string message_key;  // a key of the page's "audit" text group
  // The values the page fills into its text; each key once, every value a text (numbers included).
  std::vector<std::pair<std::string, std::string>> params;
  friend bool operator==(const AuditFinding&, const AuditFinding&) = default;
};

struct AuditReport {
  std::vector<AuditFinding> findings;  // in the order the checks produce them
  bool can_execute = true;             // no finding is an Error
};

// How far the adjusted series (or a file's adjusted closes) covers the period's raw days.
struct AdjustedCoverage {
  std::int64_t covered_days = 0;
  std::int64_t raw_days = 0;
};

// The facts of one definition the checks look at.
struct AuditInput {
  Decimal initial_cash;
  std::string from_date;  // the texts as sent
  std::string to_date;
  std::uint64_t price_count = 0;  // bars the run would get
  std::uint64_t min_bars = 0;     // required_bars of the composition
  CommissionConfig commission;    // only the rates are looked at
  SlippageConfig slippage;
  PositionSizing position_sizing;
  std::uint32_t lot_size = 1;         // 1 when the request has none (0 counts as 1)
  std::optional<Decimal> last_close;  // close of the latest bar; absent without bars
  // The dates and closes of the bars the run reads, oldest first (adjusted where it reads adjusted, so a
  // registered split is already taken out).
  std::vector<PriceCheckDay> closes;
  // Present when the run reads raw prices because the adjusted series or the file's adjusted closes
  // cover only some of the period's raw days.
  std::optional<AdjustedCoverage> partial_adjusted_coverage;
  // The first and last day of the instrument's whole stored series; absent when it has no prices.
  std::optional<Date> data_first_day;
  std::optional<Date> data_last_day;
};

// How many calendar days a period may reach past either end of the stored series before the audit says
// so: a period that starts on a holiday before the first bar reaches beyond it by a few days only.
inline constexpr std::int64_t kPeriodBeyondDataDays = 7;

// The smallest tick is 10^-kSmallestTickScale (0.0001): the finest step any market quotes a price in (a
// US share below one dollar; the Tokyo exchange's finest is 0.1 yen). A close below it is no price a
// share traded at, but an adjusted one a ratio no split has divided.
inline constexpr std::uint32_t kSmallestTickScale = 4;

// Findings of suspectedSplit at most; the rest of a long list of jumps says nothing more.
inline constexpr std::size_t kMostSplitFindings = 20;

// The findings in this order, each step adding at most one unless said otherwise: data
// (insufficientData Error below min_bars, else lowDataCount Warning below 2 x min_bars, the doubling
// saturating; then a suspectedSplit Warning for each day of `closes` whose close is at 0.55x or less or
// 1.8x or more of the day before, in date order and at most kMostSplitFindings, with date, previousDate,
// change (2 decimals), kind ("split" or "reverse_split") and wholeRatio; then partialAdjustedCoverage
// Warning with coveredDays and rawDays when partial_adjusted_coverage is present; then pricesAtZero
// Warning when a close is zero or below, and pricesBelowTick Warning when a close above zero lies below
// the smallest tick, each with the first such date and close and the count of such days, the second
// with the tick too), cost (highCommission, highSlippage: Warning above 0.005), sizing (cannotAfford
// Error when FixedShares of a positive count cost more than initial_cash at the last close, an
// overflowing cost included; fixedAmountExceedsCash Error when FixedAmount exceeds initial_cash; else
// cashBelowOneLot Warning, AllIn or FixedAmount, when the engine's sizing at the first close of
// `closes` (above zero) buys no share because one lot (lot_size, with its costs) costs more than
// initial_cash, or of FixedAmount more than the amount: lot_size, date, close, initial_cash), period
// (shortPeriod Info below 30 calendar days,
// longPeriod Info above 7300, only when both dates read and from < to; then periodBeyondData Warning
// with firstDay and lastDay of the stored series when the period starts more than
// kPeriodBeyondDataDays before its first day or ends more than that after its last). Decimals are
// reported in their own scale, counts as plain digits. Pure: no database, no clock, no failure.
AuditReport run_audit_checks(const AuditInput& input);

// {"findings":[{"severity":..,"category":..,"message_key":..,"params":{..}},..],"can_execute":..,
// "price_count":..} (price_count: the bars of the period, the count the page's preview shows), the
// findings in their order and each params object with its keys in the order the check gives them, every
// value a JSON string (a split's "change":"0.20" and "wholeRatio":"5" too).
void serialize_audit_report(std::string& out, const AuditReport& report, std::uint64_t price_count);

}  // namespace kelvatro
