// The audit's checks and their JSON form.
#include "market/audit_rules.h"

#include <algorithm>
#include <limits>
#include <span>

#include "core/date.h"
#include "core/json_writer.h"
#include "engine/fills.h"

namespace kelvatro {

namespace {

constexpr std::int64_t kShortestQuietPeriodDays = 30;
constexpr std::int64_t kLongestQuietPeriodDays = 7300;

// 0.005: a commission or slippage above it is reported. Compared by value, so 0.0050 is not above it.
const Decimal& high_cost_rate() {
  static const Decimal rate = *Decimal::from_parts(5, 3, false);
  return rate;
}

const Decimal& smallest_tick() {
  static const Decimal tick = *Decimal::from_parts(1, kSmallestTickScale, false);
  return tick;
}

std::uint64_t saturating_double(std::uint64_t value) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  return value > kMost / 2 ? kMost : value * 2;
}

AuditFinding finding(AuditSeverity severity, AuditCategory category, std::string_view key,
                     std::vector<std::pair<std::string, std::string>> params = {}) {
  return AuditFinding{severity, category, std::string(key), std::move(params)};
}

void check_data(const AuditInput& input, std::vector<AuditFinding>& findings) {
  auto counts = [&] {
    return std::vector<std::pair<std::string, std::string>>{{"price_count", std::to_string(input.price_count)},
                                                            {"min_bars", std::to_string(input.min_bars)}};
  };
  if (input.price_count < input.min_bars) {
    findings.push_back(finding(AuditSeverity::Error, AuditCategory::Data, "audit.insufficientData", counts()));
  } else if (input.price_count < saturating_double(input.min_bars)) {
    findings.push_back(finding(AuditSeverity::Warning, AuditCategory::Data, "audit.lowDataCount", counts()));
  }
}

void check_price_series(const AuditInput& input, std::vector<AuditFinding>& findings) {
  // The run's own bars: adjusted where it reads adjusted, so no corporate action is left to excuse a jump.
  const std::vector<SplitSuspect> suspects = find_split_suspects(input.closes, {});
  const std::size_t reported = std::min(suspects.size(), kMostSplitFindings);
  for (const SplitSuspect& suspect : std::span(suspects).first(reported)) {
    findings.push_back(finding(AuditSeverity::Warning, AuditCategory::Data, "audit.suspectedSplit",
                               {{"date", format_date(suspect.date)},
                                {"previousDate", format_date(suspect.previous_date)},
                                {"change", to_string(suspect.change)},
                                {"kind", std::string(split_suspect_kind_text(suspect.kind))},
                                {"wholeRatio", std::to_string(suspect.whole_ratio)}}));
  }
  if (const auto& coverage = input.partial_adjusted_coverage) {
    findings.push_back(finding(
        AuditSeverity::Warning, AuditCategory::Data, "audit.partialAdjustedCoverage",
        {{"coveredDays", std::to_string(coverage->covered_days)}, {"rawDays", std::to_string(coverage->raw_days)}}));
  }
}

// Closes no run can trade at: of zero or less (an adjusted price that rounded to zero), where no order
// fills, and above zero but below the smallest tick, where the cash buys more shares than a count holds
// (a split ratio no split has). Each finding names the first such day and how many there are.
void check_tradable_prices(const AuditInput& input, std::vector<AuditFinding>& findings) {
  const Decimal zero;
  const PriceCheckDay* first_zero = nullptr;
  const PriceCheckDay* first_tiny = nullptr;
  std::uint64_t zero_days = 0, tiny_days = 0;
  for (const PriceCheckDay& day : input.closes) {
    if (day.close <= zero) {
      if (zero_days++ == 0) first_zero = &day;
    } else if (day.close < smallest_tick()) {
      if (tiny_days++ == 0) first_tiny = &day;
    }
  }
  if (first_zero != nullptr) {
    findings.push_back(finding(AuditSeverity::Warning, AuditCategory::Data, "audit.pricesAtZero",
                               {{"date", format_date(first_zero->date)},
                                {"close", to_string(first_zero->close)},
                                {"count", std::to_string(zero_days)}}));
  }
  if (first_tiny != nullptr) {
    findings.push_back(finding(AuditSeverity::Warning, AuditCategory::Data, "audit.pricesBelowTick",
                               {{"date", format_date(first_tiny->date)},
                                {"close", to_string(first_tiny->close)},
                                {"count", std::to_string(tiny_days)},
                                {"tick", to_string(smallest_tick())}}));
  }
}

void check_cost(const Decimal& rate, std::string_view key, std::vector<AuditFinding>& findings) {
  if (rate > high_cost_rate()) {
    findings.push_back(finding(AuditSeverity::Warning, AuditCategory::Cost, key, {{"rate", to_string(rate)}}));
  }
}

// Whether a buy at the period's first close, with the whole initial cash, would be sized to no shares
// for want of money: the engine's own sizing gives none, and one lot costs more than the cash (or, of
// FixedAmount, more than the amount before costs). A close of zero or below, or a count the price makes
// too large to hold, is not a want of money: the price checks name those.
bool cash_buys_no_lot_at_first_close(const AuditInput& input) {
  const PositionSizing& sizing = input.position_sizing;
  if (sizing.sizing_type == SizingType::FixedShares || input.closes.empty()) return false;
  const Decimal price = input.closes.front().close;
  if (price <= Decimal{}) return false;
  auto quantity =
      compute_order_quantity(input.initial_cash, price, sizing, input.commission, input.slippage, input.lot_size);
  if (quantity && *quantity) return false;
  const std::int64_t lot = std::max<std::int64_t>(input.lot_size, 1);
  DecimalOps ops;
  const Decimal one_lot = compute_entry_cost(ops, lot, price, input.commission, input.slippage);
  // Beyond the decimal range one lot costs more than any cash.
  if (ops.failed() || one_lot > input.initial_cash) return true;
  if (sizing.sizing_type != SizingType::FixedAmount || !sizing.fixed_amount) return false;
  const Decimal before_costs =
      ops.mul(ops.mul(Decimal::from_i64(lot), price),
              ops.add(ops.add(Decimal::from_i64(1), input.commission.rate), input.slippage.rate));
  return ops.failed() || before_costs > *sizing.fixed_amount;
}

void check_sizing(const AuditInput& input, std::vector<AuditFinding>& findings) {
  const PositionSizing& sizing = input.position_sizing;
  if (sizing.sizing_type == SizingType::FixedShares && sizing.fixed_shares && *sizing.fixed_shares > 0 &&
      input.last_close) {
    // The whole count at the last close, before lot rounding and costs. A cost beyond the Decimal range
    // is certainly more than any cash there is.
    auto cost = checked_mul(*input.last_close, Decimal::from_i64(*sizing.fixed_shares));
    if (!cost || *cost > input.initial_cash) {
      findings.push_back(finding(
          AuditSeverity::Error, AuditCategory::Sizing, "audit.cannotAfford",
          {{"lot_size", std::to_string(input.lot_size)}, {"fixed_shares", std::to_string(*sizing.fixed_shares)}}));
    }
  } else if (sizing.sizing_type == SizingType::FixedAmount && sizing.fixed_amount &&
             *sizing.fixed_amount > input.initial_cash) {
    findings.push_back(
        finding(AuditSeverity::Error, AuditCategory::Sizing, "audit.fixedAmountExceedsCash",
                {{"fixed_amount", to_string(*sizing.fixed_amount)}, {"initial_cash", to_string(input.initial_cash)}}));
  } else if (cash_buys_no_lot_at_first_close(input)) {
    const PriceCheckDay& first = input.closes.front();
    findings.push_back(finding(AuditSeverity::Warning, AuditCategory::Sizing, "audit.cashBelowOneLot",
                               {{"lot_size", std::to_string(std::max<std::uint32_t>(input.lot_size, 1))},
                                {"date", format_date(first.date)},
                                {"close", to_string(first.close)},
                                {"initial_cash", to_string(input.initial_cash)}}));
  }
}

void check_period(const AuditInput& input, std::vector<AuditFinding>& findings) {
  auto from = parse_iso_date(input.from_date);
  auto to = parse_iso_date(input.to_date);
  if (!from || !to || !(*from < *to)) return;
  const std::int64_t days = days_between(*from, *to);
  if (days < kShortestQuietPeriodDays) {
    findings.push_back(finding(AuditSeverity::Info, AuditCategory::Period, "audit.shortPeriod"));
  } else if (days > kLongestQuietPeriodDays) {
    findings.push_back(finding(AuditSeverity::Info, AuditCategory::Period, "audit.longPeriod"));
  }
  if (!input.data_first_day || !input.data_last_day) return;
  const bool starts_before = days_between(*from, *input.data_first_day) > kPeriodBeyondDataDays;
  const bool ends_after = days_between(*input.data_last_day, *to) > kPeriodBeyondDataDays;
  if (starts_before || ends_after) {
    findings.push_back(
        finding(AuditSeverity::Warning, AuditCategory::Period, "audit.periodBeyondData",
                {{"firstDay", format_date(*input.data_first_day)}, {"lastDay", format_date(*input.data_last_day)}}));
  }
}

}  // namespace

std::string_view audit_severity_text(AuditSeverity severity) {
  switch (severity) {
    case AuditSeverity::Error:
      return "Error";
    case AuditSeverity::Warning:
      return "Warning";
    case AuditSeverity::Info:
      return "Info";
  }
  return "Info";
}

std::string_view audit_category_text(AuditCategory category) {
  switch (category) {
    case AuditCategory::Data:
      return "data";
    case AuditCategory::Cost:
      return "cost";
    case AuditCategory::Sizing:
      return "sizing";
    case AuditCategory::Period:
      return "period";
  }
  return "data";
}

AuditReport run_audit_checks(const AuditInput& input) {
  AuditReport report;
  check_data(input, report.findings);
  check_price_series(input, report.findings);
  check_tradable_prices(input, report.findings);
  check_cost(input.commission.rate, "audit.highCommission", report.findings);
  check_cost(input.slippage.rate, "audit.highSlippage", report.findings);
  check_sizing(input, report.findings);
  check_period(input, report.findings);
  for (const AuditFinding& found : report.findings) {
    if (found.severity == AuditSeverity::Error) report.can_execute = false;
  }
  return report;
}

void serialize_audit_report(std::string& out, const AuditReport& report, std::uint64_t price_count) {
  JsonObjectWriter object = begin_json_object(out);
  write_key(object, "findings");
  JsonArrayWriter findings = begin_json_array(out);
  for (const AuditFinding& found : report.findings) {
    next_json_element(findings);
    JsonObjectWriter entry = begin_json_object(out);
    write_string_field(entry, "severity", audit_severity_text(found.severity));
    write_string_field(entry, "category", audit_category_text(found.category));
    write_string_field(entry, "message_key", found.message_key);
    write_key(entry, "params");
    JsonObjectWriter params = begin_json_object(out);
    for (const auto& [key, value] : found.params) write_string_field(params, key, value);
    end_json_object(params);
    end_json_object(entry);
  }
  end_json_array(findings);
  write_bool_field(object, "can_execute", report.can_execute);
  write_u64_field(object, "price_count", price_count);
  end_json_object(object);
}

}  // namespace kelvatro
