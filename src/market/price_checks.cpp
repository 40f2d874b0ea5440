// The split check of a close series and its JSON form.
#include "market/price_checks.h"

#include <algorithm>
#include <limits>

namespace kelvatro {

namespace {

using u128 = unsigned __int128;

// A close at this share of the day before or less, or at this multiple or more, is a jump.
const Decimal& split_share() {
  static const Decimal share = *Decimal::from_parts(55, 2, false);
  return share;
}
const Decimal& reverse_split_multiple() {
  static const Decimal multiple = *Decimal::from_parts(18, 1, false);
  return multiple;
}

bool is_jump(const Decimal& change) { return change <= split_share() || change >= reverse_split_multiple(); }

bool is_positive(const Decimal& value) { return !value.is_zero() && !value.is_negative(); }

// later / earlier for two prices above zero; nullopt when either is not, or the quotient leaves the
// decimal range. The quotient carries up to 28 significant digits, so comparing it with the bounds is
// exact for any close a file can write.
std::optional<Decimal> price_change(const Decimal& earlier, const Decimal& later) {
  if (!is_positive(earlier) || !is_positive(later)) return std::nullopt;
  auto change = checked_div(later, earlier);
  if (!change) return std::nullopt;
  return *change;
}

// A positive value rounded half to even to 2 decimals. A value of 2 decimals or fewer is only given that
// scale; one too large to hold it (over 10^26) keeps its own.
Decimal round_to_cents(const Decimal& value) {
  constexpr std::uint32_t kCents = 2;
  u128 mantissa = value.mantissa();
  if (value.scale() <= kCents) {
    for (std::uint32_t s = value.scale(); s < kCents; ++s) mantissa *= 10;
    return Decimal::from_parts(mantissa, kCents, false).value_or(value);
  }
  u128 divisor = 1;
  for (std::uint32_t s = kCents; s < value.scale(); ++s) divisor *= 10;
  u128 quotient = mantissa / divisor;
  const u128 remainder = mantissa % divisor;
  if (remainder > divisor - remainder || (remainder == divisor - remainder && (quotient & 1) != 0)) ++quotient;
  return *Decimal::from_parts(quotient, kCents, false);
}

// The nearest whole number, at least 2 (the jump bounds already keep it there); a quotient past the
// 64-bit range gives its largest value.
std::int64_t whole_ratio(const Decimal& quotient) {
  const std::int64_t whole = round_half_even_to_i64(quotient).value_or(std::numeric_limits<std::int64_t>::max());
  return std::max<std::int64_t>(whole, 2);
}

bool recorded_split_between(std::span<const CorporateAction> actions, Date after, Date until) {
  return std::any_of(actions.begin(), actions.end(), [&](const CorporateAction& action) {
    return action.action_type != CorporateActionType::Dividend && action.ratio.has_value() &&
           after < action.effective_date && action.effective_date <= until;
  });
}

// The suspect of series[i] against series[i - 1], if it is one.
std::optional<SplitSuspect> suspect_at(std::span<const PriceCheckDay> series, std::size_t i,
                                       std::span<const CorporateAction> actions) {
  const PriceCheckDay& before = series[i - 1];
  const PriceCheckDay& day = series[i];
  const std::optional<Decimal> change = price_change(before.close, day.close);
  if (!change || !is_jump(*change)) return std::nullopt;
  if (recorded_split_between(actions, before.date, day.date)) return std::nullopt;
  if (before.adjusted_close && day.adjusted_close) {
    const std::optional<Decimal> adjusted = price_change(*before.adjusted_close, *day.adjusted_close);
    if (adjusted && !is_jump(*adjusted)) return std::nullopt;
  }

  const bool split = *change < Decimal::from_i64(1);
  // A split's ratio is the inverse quotient, which fits: both closes are above zero and the quotient is at
  // most 0.55.
  const Decimal ratio = split ? checked_div(before.close, day.close).value_or(Decimal::from_i64(2)) : *change;
  SplitSuspect suspect{day.date, before.date, before.close, day.close, round_to_cents(*change)};
  suspect.kind = split ? SplitSuspectKind::Split : SplitSuspectKind::ReverseSplit;
  suspect.whole_ratio = whole_ratio(ratio);
  return suspect;
}

void write_split_suspect(std::string& out, const SplitSuspect& suspect) {
  JsonObjectWriter object = begin_json_object(out);
  write_date_field(object, "date", suspect.date);
  write_date_field(object, "previous_date", suspect.previous_date);
  write_decimal_field(object, "previous_close", suspect.previous_close);
  write_decimal_field(object, "close", suspect.close);
  write_decimal_field(object, "change", suspect.change);
  write_string_field(object, "kind", split_suspect_kind_text(suspect.kind));
  write_i64_field(object, "whole_ratio", suspect.whole_ratio);
  end_json_object(object);
}

}  // namespace

std::string_view split_suspect_kind_text(SplitSuspectKind kind) {
  return kind == SplitSuspectKind::Split ? "split" : "reverse_split";
}

std::vector<SplitSuspect> find_split_suspects(std::span<const PriceCheckDay> series,
                                              std::span<const Date> checked_dates,
                                              std::span<const CorporateAction> actions) {
  std::vector<Date> dates(checked_dates.begin(), checked_dates.end());
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  std::vector<SplitSuspect> suspects;
  for (const Date date : dates) {
    const auto found = std::lower_bound(series.begin(), series.end(), date,
                                        [](const PriceCheckDay& row, Date wanted) { return row.date < wanted; });
    if (found == series.begin() || found == series.end() || found->date != date) continue;
    if (auto suspect = suspect_at(series, static_cast<std::size_t>(found - series.begin()), actions)) {
      suspects.push_back(*suspect);
    }
  }
  return suspects;
}

std::vector<SplitSuspect> find_split_suspects(std::span<const PriceCheckDay> series,
                                              std::span<const CorporateAction> actions) {
  std::vector<SplitSuspect> suspects;
  for (std::size_t i = 1; i < series.size(); ++i) {
    if (auto suspect = suspect_at(series, i, actions)) suspects.push_back(*suspect);
  }
  return suspects;
}

void write_split_suspects(JsonObjectWriter& object, std::span<const SplitSuspect> suspects) {
  if (suspects.empty()) return;
  write_key(object, "split_suspects");
  write_json_array(*object.out, suspects, write_split_suspect);
}

}  // namespace kelvatro
