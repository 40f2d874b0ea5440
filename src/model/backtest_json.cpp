// The stored-run JSON writers, one per record, on the compact writer of core/json_writer.h.
#include "model/backtest_json.h"

#include <cstring>

#include "core/json_writer.h"

namespace kelvatro {

// Writes stored runs as compact JSON, appended to a string the caller owns; what the string
// already holds stays in front. A record writer opens an object, writes its fields in a fixed
// order and closes it. Records nest by calling one writer inside another on the same string, which
// is how the detail writer combines run, result and trades. Fields guarded by an if leave no key
// at all when they are absent. The helpers at the end build the curve lists as array texts of
// their own, the form the detail writer can copy in unchanged when curve_texts_match is set.
void serialize_backtest(std::string& out, const Backtest& b) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "id", b.id);
  write_string_field(object, "name", b.name);
  write_i64_field(object, "instrument_id", b.instrument_id);
  write_string_field(object, "status", backtest_status_json_text(b.status));
  write_date_field(object, "from_date", b.from_date);
  write_date_field(object, "to_date", b.to_date);
  write_string_field(object, "strategy_type", strategy_type_json_text(b.strategy_type));
  write_string_field(object, "params_json", b.params_json);
  write_decimal_field(object, "initial_cash", b.initial_cash);
  write_string_field(object, "commission_json", b.commission_json);
  write_string_field(object, "slippage_json", b.slippage_json);
  write_string_field(object, "engine_version", b.engine_version);
  write_i64_field(object, "lot_size", b.lot_size);
  write_i64_field(object, "order_validity_days", b.order_validity_days);
  write_string_field(object, "tags", b.tags);
  write_string_field(object, "memo", b.memo);
  write_bool_field(object, "is_favorite", b.is_favorite);
  write_string_field(object, "adjustment_method", adjustment_method_text(b.adjustment_method));
  write_datetime_field(object, "created_at", b.created_at);
  write_optional_datetime_field(object, "completed_at", b.completed_at);
  write_string_field(object, "position_sizing_json", b.position_sizing_json);
  write_optional_decimal_field(object, "take_profit_pct", b.take_profit_pct);
  write_optional_decimal_field(object, "stop_loss_pct", b.stop_loss_pct);
  write_optional_string_field(object, "order_type_json", b.order_type_json);
  write_bool_field(object, "allow_short", b.allow_short);
  // A run without a benchmark gets no key here, so a reader has to take the missing key as "none".
  if (b.benchmark_instrument_id) write_i64_field(object, "benchmark_instrument_id", *b.benchmark_instrument_id);
  end_json_object(object);
}

// Hands serialize_backtest to the array writer, so a run in a list has the same fields as a run
// written alone.
void serialize_backtest_list(std::string& out, std::span<const Backtest> backtests) {
  write_json_array<Backtest>(out, backtests, serialize_backtest);
}

// The curves go out as string fields: each is JSON text inside a JSON string, which a reader has
// to parse a second time. serialize_backtest_detail gives the equity curve and its dates once more
// as real arrays.
void serialize_backtest_result(std::string& out, const BacktestResult& r) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "id", r.id);
  write_i64_field(object, "backtest_id", r.backtest_id);
  write_decimal_field(object, "total_return", r.total_return);
  write_decimal_field(object, "cagr", r.cagr);
  write_decimal_field(object, "max_drawdown", r.max_drawdown);
  write_decimal_field(object, "win_rate", r.win_rate);
  write_i64_field(object, "trade_count", r.trade_count);
  write_decimal_field(object, "sharpe_ratio", r.sharpe_ratio);
  write_decimal_field(object, "profit_factor", r.profit_factor);
  write_decimal_field(object, "avg_profit", r.avg_profit);
  write_decimal_field(object, "avg_loss", r.avg_loss);
  write_optional_decimal_field(object, "benchmark_return", r.benchmark_return);
  write_optional_decimal_field(object, "excess_return", r.excess_return);
  write_string_field(object, "equity_curve_json", r.equity_curve_json);
  write_string_field(object, "equity_curve_dates_json", r.equity_curve_dates_json);
  // The benchmark curve and its dates are tested separately, so either key can appear without the
  // other.
  if (r.benchmark_equity_curve_json) {
    write_string_field(object, "benchmark_equity_curve_json", *r.benchmark_equity_curve_json);
  }
  if (r.benchmark_equity_dates_json) {
    write_string_field(object, "benchmark_equity_dates_json", *r.benchmark_equity_dates_json);
  }
  if (r.warmup_warning) write_string_field(object, "warmup_warning", *r.warmup_warning);
  if (r.price_warning) write_string_field(object, "price_warning", *r.price_warning);
  end_json_object(object);
}

void serialize_backtest_trade(std::string& out, const BacktestTrade& t) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "id", t.id);
  write_i64_field(object, "backtest_id", t.backtest_id);
  write_i64_field(object, "instrument_id", t.instrument_id);
  write_date_field(object, "entry_date", t.entry_date);
  write_optional_date_field(object, "exit_date", t.exit_date);
  write_decimal_field(object, "entry_price", t.entry_price);
  write_optional_decimal_field(object, "exit_price", t.exit_price);
  write_i64_field(object, "quantity", t.quantity);
  write_optional_decimal_field(object, "net_profit", t.net_profit);
  write_string_field(object, "direction", trade_direction_text(t.direction));
  write_optional_string_field(object, "legs_json", t.legs_json);
  end_json_object(object);
}

// Both the object writer and the nested record writers append to out, so the order of the calls is
// the order of the bytes. Each write_key has to be followed directly by its one value; a field
// written in between would land where that value belongs.
void serialize_backtest_detail(std::string& out, const BacktestDetail& d) {
  JsonObjectWriter object = begin_json_object(out);
  write_key(object, "backtest");
  serialize_backtest(out, d.backtest);
  write_key(object, "result");
  serialize_backtest_result(out, d.result);
  write_key(object, "trades");
  write_json_array<BacktestTrade>(out, d.trades, serialize_backtest_trade);
  if (d.curve_texts_match) {
    // The stored texts are the lists written by the same writers (equity_curve_json, curve_dates_json).
    write_key(object, "equity_curve");
    // Appended as it stands, without quotation marks or escaping, because the text already is an
    // array. The flag may therefore be set only when both texts are complete arrays; an empty text
    // would leave a key without a value.
    out.append(d.result.equity_curve_json);
    write_key(object, "equity_curve_dates");
    out.append(d.result.equity_curve_dates_json);
  } else {
    write_decimal_array_field(object, "equity_curve", d.equity_curve);
    write_string_list_field(object, "equity_curve_dates", d.equity_curve_dates);
  }
  write_optional_string_field(object, "market_code", d.market_code);
  // Comes from the detail's own field; the run's field of the same name is written inside
  // "backtest". The warnings likewise stand both here and inside "result", each from its own
  // member.
  write_string_field(object, "adjustment_method", adjustment_method_text(d.adjustment_method));
  if (d.benchmark_equity_curve) write_decimal_array_field(object, "benchmark_equity_curve", *d.benchmark_equity_curve);
  if (d.benchmark_equity_dates) write_string_list_field(object, "benchmark_equity_dates", *d.benchmark_equity_dates);
  if (d.warmup_warning) write_string_field(object, "warmup_warning", *d.warmup_warning);
  if (d.benchmark_partial_range) {
    // The list writer is given a vector, so the pair becomes an array of exactly two texts, first
    // day before last day.
    const std::vector<std::string> range{d.benchmark_partial_range->first, d.benchmark_partial_range->second};
    write_string_list_field(object, "benchmark_partial_range", range);
  }
  if (d.price_warning) write_string_field(object, "price_warning", *d.price_warning);
  end_json_object(object);
}

// The text made here may later be copied into a detail in place of the list, so its form has to
// stay the same as that of write_decimal_array_field.
std::string equity_curve_json(std::span<const Decimal> equity_curve) {
  std::string out;
  write_decimal_array(out, equity_curve);
  return out;
}

std::string curve_dates_json(std::span<const Date> dates) {
  std::string out;
  // Room for 13 characters a date: ten for the date, two quotation marks and a comma. The 2 is for
  // the brackets. It is only a reservation, so a longer text would cost a reallocation and nothing
  // else.
  out.reserve(dates.size() * 13 + 2);
  JsonArrayWriter array = begin_json_array(out);
  for (const Date& date : dates) {
    next_json_element(array);
    append_json_date(out, date);
  }
  end_json_array(array);
  return out;
}

std::string curve_dates_json(std::span<const std::string> date_texts) {
  // A date's text holds nothing to escape: each is copied between its quotation marks, into room made
  // once.
  std::size_t size = 2;
  // Adds two quotation marks and a comma to each text. The last text has no comma, hence the 1
  // taken off below: two ten-character dates need 2 + 13 + 13 - 1 = 27 characters, and an empty
  // list needs 2, for "[]".
  for (const std::string& text : date_texts) size += text.size() + 3;
  std::string out;
  // The room's size handed to the writer may exceed the size asked for (the grown capacity, with some
  // standard libraries), so the writer gives back how far it wrote.
  out.resize_and_overwrite(size - (date_texts.empty() ? 0 : 1), [&](char* buffer, std::size_t) {
    char* at = buffer;
    *at++ = '[';
    // Writes through a bare pointer with no bounds check, so this loop and the size sum above must
    // change together. The comma goes before each text but the first, which matches the one comma
    // fewer in the sum.
    for (std::size_t i = 0; i < date_texts.size(); ++i) {
      if (i > 0) *at++ = ',';
      *at++ = '"';
      std::memcpy(at, date_texts[i].data(), date_texts[i].size());
      at += date_texts[i].size();
      *at++ = '"';
    }
    *at++ = ']';
    return static_cast<std::size_t>(at - buffer);
  });
  return out;
}

}  // namespace kelvatro
