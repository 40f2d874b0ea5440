// Derivation and rebuild of the adjusted daily series.
#include "commands/adjusted_prices.h"

#include <algorithm>

#include "core/json_writer.h"
#include "database/corporate_actions.h"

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

std::vector<AdjustmentStep> dividend_list(std::span<const CorporateAction> actions, std::span<const DailyPrice> raw_rows) {
  std::vector<AdjustmentStep> dividends;
  std::span<const CorporateAction> remaining = actions;
  while (auto step = next_dividend_factor(remaining, raw_rows)) dividends.push_back(*step);
  sort_by_date(dividends);
  return dividends;
}

// price / f for each of the four prices of an adjusted day.
std::expected<void, DecimalError> divide_prices(AdjustedPrice& row, const DailyPrice& raw, Decimal f) {
  const std::pair<Decimal*, const Decimal*> prices[] = {
      {&row.adj_open, &raw.open}, {&row.adj_high, &raw.high}, {&row.adj_low, &raw.low}, {&row.adj_close, &raw.close}};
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
  return AppError::conversion("Adjusted price calculation failed on " + format_date(failure.date) + ": " +
                              std::string(decimal_error_text(failure.error)));
}

std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> compute_adjusted_prices(
    std::span<const DailyPrice> raw_rows, std::span<const CorporateAction> actions) {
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
  for (const DailyPrice& raw : raw_rows) {
    auto fail = [&](DecimalError error) { return std::unexpected(AdjustmentFailure{raw.date, error}); };
    AdjustedPrice row{raw.instrument_id, raw.date, raw.open, raw.high, raw.low, raw.close, raw.volume};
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

    DecimalResult volume = checked_mul(Decimal::from_i64(raw.volume), cached_h);
    if (!volume) return fail(volume.error());
    row.adj_volume = floor_to_i64(trunc(*volume)).value_or(raw.volume);
    if (auto divided = divide_prices(row, raw, cached_f); !divided) return fail(divided.error());
    out.push_back(row);
  }
  return out;
}

std::expected<std::vector<AdjustedPrice>, AdjustmentFailure> adjusted_prices_from_file(std::int64_t instrument_id,
                                                                                       const ParsedCsv& parsed) {
  std::vector<AdjustedPrice> out;
  if (!parsed.adjusted_closes) return out;
  const std::vector<Decimal>& adjusted = *parsed.adjusted_closes;
  const std::size_t count = std::min(parsed.rows.size(), adjusted.size());
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ParsedPriceRow& row = parsed.rows[i];
    auto fail = [&](DecimalError error) { return std::unexpected(AdjustmentFailure{row.date, error}); };
    Decimal f = kOne;
    if (!row.close.is_zero()) {
      DecimalResult ratio = checked_div(adjusted[i], row.close);
      if (!ratio) return fail(ratio.error());
      f = *ratio;
    }
    AdjustedPrice price{instrument_id, row.date, {}, {}, {}, adjusted[i], row.volume};
    const std::pair<Decimal*, const Decimal*> products[] = {
        {&price.adj_open, &row.open}, {&price.adj_high, &row.high}, {&price.adj_low, &row.low}};
    for (auto [target, source] : products) {
      DecimalResult product = checked_mul(*source, f);
      if (!product) return fail(product.error());
      *target = *product;
    }
    DecimalResult volume = checked_div(Decimal::from_i64(row.volume), f);
    if (!volume) return fail(volume.error());
    price.adj_volume = round_half_even_to_i64(*volume).value_or(row.volume);
    out.push_back(price);
  }
  return out;
}

void write_rebuild_summary(std::string& out, const RebuildSummary& summary) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "instrument_id", summary.instrument_id);
  write_u64_field(object, "adjusted_count", summary.adjusted_count);
  write_u64_field(object, "actions_applied", summary.actions_applied);
  end_json_object(object);
}

AppResult<RebuildSummary> rebuild_instrument_adjusted_prices(sqlite3* db, std::int64_t instrument_id) {
  auto actions = select_corporate_actions(db, instrument_id);
  if (!actions) return std::unexpected(std::move(actions.error()));
  // No step is dated after a day on or after the latest action, so such a day's adjusted row is its raw
  // row unchanged: those rows are copied inside the database and only the earlier ones are read and
  // computed.
  std::optional<Date> copy_from;
  for (const CorporateAction& action : *actions) {
    if (!copy_from || action.effective_date > *copy_from) copy_from = action.effective_date;
  }
  std::vector<DailyPrice> raw_rows;
  if (copy_from) {
    auto earlier = list_raw_prices_before(db, instrument_id, *copy_from);
    if (!earlier) return std::unexpected(std::move(earlier.error()));
    raw_rows = std::move(*earlier);
  }
  auto adjusted = compute_adjusted_prices(raw_rows, *actions);
  if (!adjusted) return std::unexpected(adjustment_failure_error(adjusted.error()));

  auto unit = begin_write_unit(db);
  if (!unit) return std::unexpected(std::move(unit.error()));
  auto written = replace_adjusted_prices(db, instrument_id, *adjusted);
  if (!written) return std::unexpected(std::move(written.error()));
  auto copied = copy_raw_prices_to_adjusted(db, instrument_id, copy_from);
  if (!copied) return std::unexpected(std::move(copied.error()));
  if (auto finished = finish_write_unit(*unit); !finished) return std::unexpected(std::move(finished.error()));

  RebuildSummary summary{instrument_id, *written + *copied, 0};
  summary.actions_applied = static_cast<std::size_t>(std::count_if(actions->begin(), actions->end(), [](const auto& a) {
    return (a.action_type == CorporateActionType::Split || a.action_type == CorporateActionType::ReverseSplit) &&
           a.ratio.has_value();
  }));
  return summary;
}

}  // namespace kelvatro
