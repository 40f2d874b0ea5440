// The repeated dates of a parsed file. A file in date order, either way, has none, and is passed in one
// look at each pair of neighbours; only another file pays for the sort.
#include "adapters/repeated_dates.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kelvatro {

std::uint64_t note_repeated_dates(std::span<const ParsedPriceRow> rows, std::span<const std::uint64_t> row_numbers,
                                  std::vector<std::string>& warnings) {
  auto ascending = [&](std::size_t i) { return rows[i - 1].date < rows[i].date; };
  auto descending = [&](std::size_t i) { return rows[i - 1].date > rows[i].date; };
  bool all_ascending = true;
  bool all_descending = true;
  for (std::size_t i = 1; i < rows.size() && (all_ascending || all_descending); ++i) {
    all_ascending = all_ascending && ascending(i);
    all_descending = all_descending && descending(i);
  }
  if (all_ascending || all_descending) return 0;

  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return rows[a].date < rows[b].date; });
  std::vector<std::pair<std::uint64_t, std::string>> replaced;  // (file row, warning)
  for (std::size_t begin = 0; begin < order.size();) {
    std::size_t end = begin + 1;
    while (end < order.size() && rows[order[end]].date == rows[order[begin]].date) ++end;
    // Within a date the indexes are in stored order; the last one is what the database keeps.
    const std::uint64_t kept = row_numbers[order[end - 1]];
    for (std::size_t k = begin; k + 1 < end; ++k) {
      const std::uint64_t row = row_numbers[order[k]];
      replaced.emplace_back(row, "Row " + std::to_string(row) + ": repeated date " + format_date(rows[order[k]].date) +
                                     "; row " + std::to_string(kept) + " is stored instead");
    }
    begin = end;
  }
  std::sort(replaced.begin(), replaced.end());
  for (auto& [row, text] : replaced) warnings.push_back(std::move(text));
  return replaced.size();
}

}  // namespace kelvatro
