// How a price file's closes meet the closes an instrument already holds, on the days both give: a top-up
// of the same series, the same share adjusted differently since the stored download (a split or dividend
// in between), or another series altogether (another share's file under this code). An import asks the
// user before it replaces days in the last two cases. Pure: the closes come in, a verdict goes out.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "model/market.h"

namespace kelvatro {

// One day's close.
struct CloseOnDay {
  Date date;
  Decimal close;
};

enum class SeriesMatch {
  NoSharedDay,  // the file gives only days the instrument does not hold
  TopUp,        // the same closes, as far as their rounding tells (a corrected day or two aside)
  Restated,     // the earlier shared days stand in a steady proportion of the stored ones
  OtherSeries,  // the proportion moves from day to day: not the stored share's prices
};

struct SeriesComparison {
  SeriesMatch match = SeriesMatch::NoSharedDay;
  std::size_t shared_days = 0;
  // The first shared day with both closes (set whenever a day is shared).
  Date first_shared_date;
  Decimal stored_close;
  Decimal file_close;
  // Restated: the median of file / stored close over the earliest stretch of days that stand apart;
  // OtherSeries: the median of file / stored over the shared days.
  double ratio = 1.0;
  // Restated: the last shared day whose close differs from the stored one.
  std::optional<Date> changed_until;
  // Restated: the first shared day after changed_until whose close is the stored one again.
  std::optional<Date> same_again_from;
};

// Compares on the days both give. `stored` is in date order, one close a day; of a date `file` gives twice
// the later counts. Two closes are the same when they differ by no more than both closes' rounding (half a
// unit of each one's last digit) and a part in ten thousand of the stored close; two days' proportions
// agree likewise. Shared days fall into stretches of one proportion: all the same is a top-up; where most
// days share their proportion with neither neighbour, another series; otherwise a stretch of two or more days (or one
// day moved as far as a split moves it: to 0.55x or below, to 1.8x or above) away from the stored closes
// makes the file restated, and lone differing days are corrections of a top-up (unless the one day is
// the only one shared and a tenth or more away).
SeriesComparison compare_with_stored(std::span<const CloseOnDay> stored, std::span<const CloseOnDay> file);

// Whether `value` stands in proportion `ratio` to `reference` as far as their rounding and a part in ten
// thousand tell: |value - ratio * reference| within the rounding of both and the part. Used to tell
// whether a restated file's proportion is the one the registered actions give.
bool stands_in_proportion(const Decimal& value, const Decimal& reference, double ratio);

// The day of `file` nearest the stored days and the stored day nearest it, when the file shares no day
// with `stored` and the one close stands more than 3x from the other (or below a third of it).
struct DistantClose {
  CloseOnDay file_day;
  CloseOnDay stored_day;
};
std::optional<DistantClose> find_distant_close(std::span<const CloseOnDay> stored, std::span<const CloseOnDay> file);

}  // namespace kelvatro
