// The comparison of a file's closes with the stored ones. The verdict only decides whether the user is
// asked, so the proportions are doubles; the closes' own digits set how close is the same.
#include "market/series_match.h"

#include <algorithm>
#include <cmath>

namespace kelvatro {

namespace {

constexpr double kPartInTenThousand = 1e-4;
constexpr double kSplitDown = 0.55;
constexpr double kSplitUp = 1.8;
constexpr double kLoneDayMove = 0.1;

// Half a unit of the last digit a close was written with.
double written_rounding(const Decimal& close) { return 0.5 * std::pow(10.0, -static_cast<double>(close.scale())); }

struct SharedDay {
  Date date;
  Decimal stored;
  Decimal file;
  double ratio;       // file / stored
  double ratio_room;  // how far the ratio may be off through the closes' rounding and the part
  bool same;          // the file's close is the stored one
};

SharedDay shared_day(Date date, const Decimal& stored, const Decimal& file) {
  const double s = decimal_to_double(stored);
  const double f = decimal_to_double(file);
  SharedDay day{date, stored, file, 1.0, 0.0, false};
  if (!(s > 0) || !(f > 0)) {
    day.same = stored == file;
    day.ratio = day.same ? 1.0 : 0.0;
    return day;
  }
  day.ratio = f / s;
  day.ratio_room = day.ratio * (written_rounding(file) / f + written_rounding(stored) / s + kPartInTenThousand);
  day.same = std::fabs(f - s) <= written_rounding(file) + written_rounding(stored) + kPartInTenThousand * s;
  return day;
}

bool proportions_agree(const SharedDay& a, const SharedDay& b) {
  return std::fabs(a.ratio - b.ratio) <= a.ratio_room + b.ratio_room;
}

// The file's days in date order, one a date (the later of a repeated date).
std::vector<CloseOnDay> file_days_in_order(std::span<const CloseOnDay> file) {
  std::vector<CloseOnDay> days(file.begin(), file.end());
  std::stable_sort(days.begin(), days.end(), [](const CloseOnDay& a, const CloseOnDay& b) { return a.date < b.date; });
  std::vector<CloseOnDay> out;
  out.reserve(days.size());
  for (const CloseOnDay& day : days) {
    if (!out.empty() && out.back().date == day.date) {
      out.back() = day;
    } else {
      out.push_back(day);
    }
  }
  return out;
}

double median(std::vector<double> values) {
  if (values.empty()) return 1.0;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  return values[middle];
}

}  // namespace

bool stands_in_proportion(const Decimal& value, const Decimal& reference, double ratio) {
  const double v = decimal_to_double(value);
  const double r = decimal_to_double(reference);
  const double room = written_rounding(value) + ratio * written_rounding(reference) + kPartInTenThousand * v;
  return std::fabs(v - ratio * r) <= room;
}

SeriesComparison compare_with_stored(std::span<const CloseOnDay> stored, std::span<const CloseOnDay> file) {
  const std::vector<CloseOnDay> given = file_days_in_order(file);
  std::vector<SharedDay> shared;
  std::size_t s = 0;
  for (const CloseOnDay& day : given) {
    while (s < stored.size() && stored[s].date < day.date) ++s;
    if (s < stored.size() && stored[s].date == day.date)
      shared.push_back(shared_day(day.date, stored[s].close, day.close));
  }

  SeriesComparison out;
  out.shared_days = shared.size();
  if (shared.empty()) return out;
  out.first_shared_date = shared.front().date;
  out.stored_close = shared.front().stored;
  out.file_close = shared.front().file;
  if (std::ranges::all_of(shared, &SharedDay::same)) {
    out.match = SeriesMatch::TopUp;
    return out;
  }

  // Stretches of neighbouring shared days in one proportion.
  struct Stretch {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Stretch> stretches{{0, 0}};
  for (std::size_t i = 1; i < shared.size(); ++i) {
    if (proportions_agree(shared[i - 1], shared[i])) {
      stretches.back().last = i;
    } else {
      stretches.push_back({i, i});
    }
  }
  const std::size_t lone_days =
      static_cast<std::size_t>(std::ranges::count_if(stretches, [](const Stretch& s) { return s.first == s.last; }));
  if (shared.size() >= 2 && lone_days * 2 > shared.size()) {
    std::vector<double> ratios;
    ratios.reserve(shared.size());
    for (const SharedDay& day : shared) ratios.push_back(day.ratio);
    out.match = SeriesMatch::OtherSeries;
    out.ratio = median(std::move(ratios));
    return out;
  }

  auto stands_apart = [&](const Stretch& stretch) {
    const bool all_same = std::all_of(shared.begin() + static_cast<std::ptrdiff_t>(stretch.first),
                                      shared.begin() + static_cast<std::ptrdiff_t>(stretch.last) + 1,
                                      [](const SharedDay& day) { return day.same; });
    if (all_same) return false;
    const double ratio = shared[stretch.first].ratio;
    if (stretch.last > stretch.first || ratio <= kSplitDown || ratio >= kSplitUp) return true;
    // The only day shared, a tenth or more away: nothing else tells a corrected close from another share's.
    return shared.size() == 1 && (ratio <= 1 - kLoneDayMove || ratio >= 1 + kLoneDayMove);
  };
  auto first_apart = std::ranges::find_if(stretches, stands_apart);
  if (first_apart == stretches.end()) {
    out.match = SeriesMatch::TopUp;
    return out;
  }
  out.match = SeriesMatch::Restated;
  // The stretch's typical proportion: one day's carries that day's rounding (459 / 2297 for a fifth).
  std::vector<double> ratios;
  for (std::size_t i = first_apart->first; i <= first_apart->last; ++i) ratios.push_back(shared[i].ratio);
  out.ratio = median(std::move(ratios));
  std::size_t last_different = 0;
  for (std::size_t i = 0; i < shared.size(); ++i) {
    if (!shared[i].same) last_different = i;
  }
  out.changed_until = shared[last_different].date;
  if (last_different + 1 < shared.size()) out.same_again_from = shared[last_different + 1].date;
  return out;
}

std::optional<DistantClose> find_distant_close(std::span<const CloseOnDay> stored, std::span<const CloseOnDay> file) {
  if (stored.empty() || file.empty()) return std::nullopt;
  const std::vector<CloseOnDay> given = file_days_in_order(file);
  // Any shared day: the comparison above speaks for the file.
  std::size_t s = 0;
  for (const CloseOnDay& day : given) {
    while (s < stored.size() && stored[s].date < day.date) ++s;
    if (s < stored.size() && stored[s].date == day.date) return std::nullopt;
  }
  DistantClose pair{given.front(), stored.front()};
  if (given.front().date > stored.back().date) {
    pair = {given.front(), stored.back()};  // a top-up after the stored history
  } else if (given.back().date < stored.front().date) {
    pair = {given.back(), stored.front()};  // older days before it
  } else {
    // Days among the stored ones: the file's first day and the stored day nearest before or after it.
    auto after = std::ranges::lower_bound(stored, given.front().date, {}, &CloseOnDay::date);
    pair.stored_day = after == stored.begin() ? *after : *(after - 1);
  }
  const double f = decimal_to_double(pair.file_day.close);
  const double st = decimal_to_double(pair.stored_day.close);
  if (!(f > 0) || !(st > 0)) return std::nullopt;
  if (f > 3 * st || st > 3 * f) return pair;
  return std::nullopt;
}

}  // namespace kelvatro
