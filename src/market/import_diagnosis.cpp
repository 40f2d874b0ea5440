// Diagnosis of a parsed price file.
#include "market/import_diagnosis.h"

#include <algorithm>
#include <vector>

#include "adapters/cells.h"

namespace kelvatro {

std::optional<std::string> estimated_market(DataSourceType source) {
  switch (source) {
    case DataSourceType::SbiHyperSbi2:
    case DataSourceType::RakutenMarketSpeed2:
    case DataSourceType::YahooFinanceVip:
      return "JP";
    case DataSourceType::YahooFinanceUs:
      return "US";
    case DataSourceType::InvestingCom:
    case DataSourceType::CustomCsv:
      return std::nullopt;
  }
  return std::nullopt;
}

std::int64_t business_days_between(Date a, Date b) {
  // Both end days are left out: neighbouring days give 0 and equal days give -1, which the next
  // check turns into 0.
  const std::int64_t between = days_between(a, b) - 1;
  if (between <= 0) return 0;
  // Whole weeks hold five business days each; the few days left are looked at one by one.
  std::int64_t count = between / 7 * 5;
  // The last day of the whole weeks, so the loop steps forward before it tests. From a Friday to
  // the Monday ten days later, 9 days lie between: one week gives 5, then Saturday and Sunday add
  // nothing.
  Date day{a.days + std::chrono::days{between / 7 * 7}};
  for (std::int64_t i = 0; i < between % 7; ++i) {
    day.days += std::chrono::days{1};
    if (iso_weekday(day) <= 5) ++count;
  }
  return count;
}

ImportDiagnosis build_import_diagnosis(const ParsedCsv& parsed) {
  ImportDiagnosis out;
  out.detected_format = std::string(detected_format_name(parsed.source));
  out.estimated_market = estimated_market(parsed.source);
  out.has_adjusted_prices = parsed.adjusted_closes.has_value();

  std::vector<Date> dates;
  dates.reserve(parsed.rows.size());
  for (const ParsedPriceRow& row : parsed.rows) dates.push_back(row.date);
  // A file's rows are stored oldest first, so they come here in order nearly always.
  if (!std::is_sorted(dates.begin(), dates.end())) std::sort(dates.begin(), dates.end());
  if (!dates.empty()) out.date_range = std::pair{format_date(dates.front()), format_date(dates.back())};

  // Removing repeats relies on the sort above, since unique drops only equal neighbours. Five rows
  // over three distinct dates leave a repeated count of 2.
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  out.repeated_date_count = parsed.rows.size() - dates.size();
  for (std::size_t i = 1; i < dates.size(); ++i) {
    const std::int64_t gap = business_days_between(dates[i - 1], dates[i]);
    // Monday to the next Monday has 4 business days between and is not listed; Monday to the
    // Tuesday after that has 5 and is.
    if (gap >= 5) {
      out.gap_details.push_back(format_date(dates[i - 1]) + " -> " + format_date(dates[i]) + " (" +
                                std::to_string(gap) + " business days)");
    }
  }
  out.gap_count = out.gap_details.size();

  // This goes over the rows, not the distinct dates, so rows sharing a date are each checked.
  for (const ParsedPriceRow& row : parsed.rows) {
    if (auto message = validate_ohlc(row)) out.ohlc_warnings.push_back(format_date(row.date) + ": " + *message);
  }
  return out;
}

}  // namespace kelvatro
