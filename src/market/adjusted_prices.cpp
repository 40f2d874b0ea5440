// Derivation of the adjusted daily series.
#include "market/adjusted_prices.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace kelvatro {

namespace {

using DecimalResult = std::expected<Decimal, DecimalError>;

const Decimal kOne = Decimal::from_i64(1);

void sort_by_date(std::vector<AdjustmentStep>& steps) {
  // Stable: steps of one date keep the order in which they were produced.
  std::stable_sort(steps.begin(), steps.end(), [](const AdjustmentStep& a, const AdjustmentStep& b) {
    return a.effective_date < b.effective_date;
  });
}

// The steps later than a day form a suffix of the date-sorted list, so a day's product is the product of
// one suffix. Each suffix is multiplied once, left to right in list order exactly as a per-day loop would
// (the rounding of long products depends on that order), and only when some day needs it: a suffix that
// would overflow fails only the days that lie before it.
struct SuffixProducts {
  explicit SuffixProducts(std::span<const AdjustmentStep> sorted) : steps(sorted), memo(sorted.size()) {}

  // Index of the first step dated after `day`.
  std::size_t start_after(Date day) const {
    auto first = std::upper_bound(steps.begin(), steps.end(), day,
                                  [](Date d, const AdjustmentStep& step) { return d < step.effective_date; });
    return static_cast<std::size_t>(first - steps.begin());
  }

  DecimalResult product_from(std::size_t start) {
    if (start == steps.size()) return kOne;
    std::optional<DecimalResult>& slot = memo[start];
    if (!slot) {
      DecimalResult product = kOne;
      for (std::size_t i = start; i < steps.size() && product; ++i) product = checked_mul(*product, steps[i].factor);
      slot = product;
    }
    return *slot;
  }

  std::span<const AdjustmentStep> steps;
  std::vector<std::optional<DecimalResult>> memo;
};

std::vector<AdjustmentStep> split_list(std::span<const CorporateAction> actions) {
  std::vector<AdjustmentStep> splits;
  for (const CorporateAction& action : actions) {
    // A reverse split is entered with its own ratio (0.1 for one-for-ten) and used as it stands.
    const bool is_split =
        action.action_type == CorporateActionType::Split || action.action_type == CorporateActionType::ReverseSplit;
    if (is_split && action.ratio) splits.push_back({action.effective_date, *action.ratio});
  }
  sort_by_date(splits);
  return splits;
}

std::vector<AdjustmentStep> dividend_list(std::span<const CorporateAction> actions,
                                          std::span<const DailyPrice> raw_rows) {
  std::vector<AdjustmentStep> dividends;
  std::span<const CorporateAction> remaining = actions;
  while (auto step = next_dividend_factor(remaining, raw_rows)) dividends.push_back(*step);
  sort_by_date(dividends);
  return dividends;
}

// price / f for each of the four prices of a day before the actions.
std::expected<void, DecimalError> divide_prices(AdjustedPrice& row, const AdjustedPrice& day, Decimal f) {
  const std::pair<Decimal*, const Decimal*> prices[] = {{&row.adj_open, &day.adj_open},
                                                        {&row.adj_high, &day.adj_high},
                                                        {&row.adj_low, &day.adj_low},
                                                        {&row.adj_close, &day.adj_close}};
  for (auto [target, source] : prices) {
    auto quotient = checked_div(*source, f);
    if (!quotient) return std::unexpected(quotient.error());
    *target = *quotient;
  }
  return {};
}

}  // namespace

std::optional<AdjustmentStep> next_dividend_factor(std::span<const CorporateAction>& remaining,
                                                   std::span<const DailyPrice> raw_rows) {
  const Decimal zero;
  while (!remaining.empty()) {
    const CorporateAction& action = remaining.front();
    remaining = remaining.subspan(1);
    if (action.action_type != CorporateActionType::Dividend || !action.cash_amount || *action.cash_amount <= zero) {
      continue;
    }
    // The last trading day before the ex-date; of several rows on that date, the last in list order.
    const DailyPrice* previous = nullptr;
    for (const DailyPrice& row : raw_rows) {
      if (row.date < action.effective_date && (previous == nullptr || row.date >= previous->date)) previous = &row;
    }
    if (previous == nullptr) continue;
    const Decimal close = previous->close;
    const Decimal cash = *action.cash_amount;
    if (close <= zero || close <= cash) continue;
    // 0 < cash < close keeps both operations inside the decimal range.
    auto share = checked_sub(close, cash);
    if (!share) continue;
    auto factor = checked_div(*share, close);
    if (!factor) continue;
    return AdjustmentStep{action.effective_date, *factor};
  }
  return std::nullopt;
}

AppError adjustment_failure_error(const AdjustmentFailure& failure) {
  const std::string date = format_date(failure.date);
  if (failure.cause == AdjustmentCause::FileCloses) {
    return AppError::refusal("Adjusted close out of range on " + date +
                             ": the file's adjusted close against its close takes the day's prices beyond the range "
                             "a price can hold (28 digits)");
  }
  return AppError::refusal("Split ratios out of range: the prices of " + date +
                           " adjusted by the split and reverse-split ratios after it leave the range a price can hold "
                           "(28 digits); enter a ratio as the new shares for one share (2 for a 2-for-1 split, 0.1 "
                           "for a 1-for-10 reverse split)");
}

namespace {

// The loop of compute_adjusted_prices over the day each raw row stands for before any action: `base(i)`
// is the i-th raw row's day (the raw day itself, or the one its file's adjusted close gives). The
// dividend factors always come from the raw closes.
template <class Base>
std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> adjust_days(std::span<const DailyPrice> raw_rows,
                                                                         Base base,
                                                                         std::span<const CorporateAction> actions) {
  const std::vector<AdjustmentStep> splits = split_list(actions);
  const std::vector<AdjustmentStep> dividends = dividend_list(actions, raw_rows);
  SuffixProducts split_products(splits);
  SuffixProducts dividend_products(dividends);

  std::vector<AdjustedPrice> out;
  out.reserve(raw_rows.size());
  // Neighbouring days usually share their suffixes, so their H and f are computed once.
  std::optional<std::pair<std::size_t, std::size_t>> cached_starts;
  Decimal cached_h;
  Decimal cached_f;
  for (std::size_t i = 0; i < raw_rows.size(); ++i) {
    const DailyPrice& raw = raw_rows[i];
    auto fail = [&](DecimalError error) { return std::unexpected(AdjustmentFailure{raw.date, error}); };
    const AdjustedPrice day = base(i);
    AdjustedPrice row = day;
    const std::pair<std::size_t, std::size_t> starts{split_products.start_after(raw.date),
                                                     dividend_products.start_after(raw.date)};
    if (starts != cached_starts) {
      DecimalResult s = split_products.product_from(starts.first);
      if (!s) return fail(s.error());
      DecimalResult d = dividend_products.product_from(starts.second);
      if (!d) return fail(d.error());
      if (*s == kOne && *d == kOne) {
        out.push_back(row);
        continue;
      }
      cached_h = s->is_zero() ? kOne : *s;
      const Decimal l = d->is_zero() ? kOne : *d;
      DecimalResult f = checked_div(cached_h, l);
      if (!f) return fail(f.error());
      cached_f = *f;
      cached_starts = starts;
    }

    DecimalResult volume = checked_mul(Decimal::from_i64(day.adj_volume), cached_h);
    if (!volume) return fail(volume.error());
    row.adj_volume = floor_to_i64(trunc(*volume)).value_or(day.adj_volume);
    if (auto divided = divide_prices(row, day, cached_f); !divided) return fail(divided.error());
    out.push_back(row);
  }
  return out;
}

}  // namespace

std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> compute_adjusted_prices(
    std::span<const DailyPrice> raw_rows, std::span<const CorporateAction> actions) {
  return adjust_days(
      raw_rows,
      [&](std::size_t i) {
        const DailyPrice& raw = raw_rows[i];
        return AdjustedPrice{raw.instrument_id, raw.date, raw.open, raw.high, raw.low, raw.close, raw.volume};
      },
      actions);
}

std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> compute_adjusted_prices_on(
    std::span<const DailyPrice> raw_rows, std::span<const AdjustedPrice> base_days,
    std::span<const CorporateAction> actions) {
  return adjust_days(
      raw_rows, [&](std::size_t i) { return base_days[i]; }, actions);
}

std::expected<AdjustedPrice, AdjustmentFailure> file_adjusted_day(const FileDay& day) {
  auto fail = [&](DecimalError error) {
    return std::unexpected(AdjustmentFailure{day.date, error, AdjustmentCause::FileCloses});
  };
  Decimal f = kOne;
  if (!day.close.is_zero()) {
    DecimalResult ratio = checked_div(day.adj_close, day.close);
    if (!ratio) return fail(ratio.error());
    f = *ratio;
  }
  AdjustedPrice price{day.instrument_id, day.date, {}, {}, {}, day.adj_close, day.volume};
  const std::pair<Decimal*, const Decimal*> products[] = {
      {&price.adj_open, &day.open}, {&price.adj_high, &day.high}, {&price.adj_low, &day.low}};
  for (auto [target, source] : products) {
    DecimalResult product = checked_mul(*source, f);
    if (!product) return fail(product.error());
    *target = *product;
  }
  DecimalResult volume = checked_div(Decimal::from_i64(day.volume), f);
  if (!volume) return fail(volume.error());
  price.adj_volume = round_half_even_to_i64(*volume).value_or(day.volume);
  return price;
}

namespace {

// A day both an earlier file and a new one give, with each one's close.
struct SharedClose {
  Date date;
  Decimal kept;
  Decimal given;
};

// A carried close (a quotient to the decimal range) is stored with at least this many decimals, more than
// a file writes (six for the portal; a double written out in full, 17 digits, has fewer above 0.01), so
// that a later file's check can tell it from a close a file wrote: an exact quotient (9.702) is padded
// with zeros.
constexpr std::uint32_t kCarriedDecimals = 20;

// `close` with at least kCarriedDecimals decimals (a sum keeps the finer scale of its two terms), or as
// many as its magnitude leaves room for (above about 7.9e8).
Decimal marked_as_carried(const Decimal& close) {
  static const Decimal kZeroAtCarriedDecimals = *Decimal::from_parts(0, kCarriedDecimals, false);
  return checked_add(close, kZeroAtCarriedDecimals).value_or(close);
}

// How far a close written with `scale` decimals may lie from the value it was rounded from: half a unit
// of its last digit, and no more than half a cent (a portal writes a dollar close to a cent at least, so
// a close with fewer digits left out its trailing zeros).
Decimal written_rounding(std::uint32_t scale) {
  if (scale < 2) scale = 2;
  return *Decimal::from_parts(5, std::min(scale + 1, kDecimalMaxScale), false);
}

// Whether every day's closes stand in the proportion of the reference day's, as far as their rounding
// tells, within one part in ten thousand besides. With a = kept, b = new, r the reference day, kept
// closes within e_r and e_i and new ones within e of values whose gap B_i A_r - B_r A_i is zero, the
// written gap |b_i a_r - b_r a_i| is at most e_r b_i + e_i b_r + e (a_r + a_i) + e (e_r + e_i); b_r a_i /
// 10^4 more is allowed. Closes of one basis from a portal agree so (a dividend or a split multiplies
// every earlier day by one factor); a file of another share, or a corrected close, seldom does.
bool one_proportion(const SharedClose& reference, std::span<const SharedClose> days, const Decimal& given_rounding) {
  static const Decimal kPartsInTenThousand = Decimal::from_i64(10000);
  const Decimal reference_rounding = written_rounding(reference.kept.scale());
  for (const SharedClose& day : days) {
    const Decimal day_rounding = written_rounding(day.kept.scale());
    DecimalResult left = checked_mul(day.given, reference.kept);
    DecimalResult right = checked_mul(reference.given, day.kept);
    if (!left || !right) return false;
    DecimalResult gap = checked_sub(*left, *right);
    DecimalResult allowed = checked_div(*right, kPartsInTenThousand);
    DecimalResult kept_sum = checked_add(reference.kept, day.kept);
    DecimalResult rounding_sum = checked_add(reference_rounding, day_rounding);
    if (!gap || !allowed || !kept_sum || !rounding_sum) return false;
    const std::pair<Decimal, Decimal> terms[] = {
        {reference_rounding, day.given},
        {day_rounding, reference.given},
        {given_rounding, *kept_sum},
        {given_rounding, *rounding_sum},
    };
    for (const auto& [rounding, close] : terms) {
      DecimalResult term = checked_mul(rounding, close);
      if (!allowed || !term) return false;
      allowed = checked_add(*allowed, *term);
    }
    if (!allowed || abs(*gap) > *allowed) return false;
  }
  return true;
}

}  // namespace

std::expected<std::vector<DayClose>, AdjustmentFailure> rebase_kept_closes(std::span<const DayClose> kept,
                                                                           std::span<const DayClose> file) {
  // The file's closes by date, the later of a date given twice, and its finest digit (a close that
  // leaves out trailing zeros is no coarser for it).
  std::map<Date, Decimal> given;
  std::uint32_t given_scale = 0;
  for (const DayClose& day : file) {
    given.insert_or_assign(day.date, day.adj_close);
    given_scale = std::max(given_scale, day.adj_close.scale());
  }
  // The shared days in date order, with the new and the kept close of each; those whose kept close a
  // file wrote (fewer than kCarriedDecimals decimals) are the ones checked: a carried close is only as
  // near its basis as the closes it came from, which its digits do not show.
  std::vector<SharedClose> shared;
  std::vector<SharedClose> checked;
  for (const DayClose& day : kept) {
    auto at = given.find(day.date);
    if (at == given.end()) continue;
    shared.push_back({day.date, day.adj_close, at->second});
    if (day.adj_close.scale() < kCarriedDecimals) checked.push_back(shared.back());
  }
  std::vector<DayClose> out;
  const Decimal given_rounding = written_rounding(given_scale);
  // The kept history's last day may have been taken while the market was still open; the file gives its
  // close anyway, so where it stands apart from the others it is left out of the check.
  if (!checked.empty() && checked.back().date == kept.back().date &&
      !one_proportion(checked.front(), std::span(checked).last(1), given_rounding)) {
    checked.pop_back();
  }
  // One day cannot tell a new basis from a corrected close; two or more in one proportion can.
  if (checked.size() < 2 || !one_proportion(checked.front(), checked, given_rounding)) return out;
  // Each other kept day follows its nearest shared day, checked or carried: the step across the join is
  // then the kept history's own move. (A last day left out of the check is no kept day's nearest.)
  auto next_shared = shared.begin();
  for (const DayClose& day : kept) {
    if (given.contains(day.date)) continue;
    while (next_shared != shared.end() && next_shared->date < day.date) ++next_shared;
    // The nearest earlier shared day, or the first one for the days before it.
    const SharedClose& reference = next_shared == shared.begin() ? shared.front() : *std::prev(next_shared);
    if (reference.given == reference.kept) continue;
    // To the decimal range, and marked as carried.
    DecimalResult scaled = checked_mul(day.adj_close, reference.given);
    if (!scaled) return std::unexpected(AdjustmentFailure{day.date, scaled.error(), AdjustmentCause::FileCloses});
    DecimalResult rebased = checked_div(*scaled, reference.kept);
    if (!rebased) return std::unexpected(AdjustmentFailure{day.date, rebased.error(), AdjustmentCause::FileCloses});
    out.push_back({day.date, marked_as_carried(*rebased)});
  }
  return out;
}

}  // namespace kelvatro
