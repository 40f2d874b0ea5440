// The request readers on top of the reader kit (one record table per part), and the compact writers of
// the stored JSON columns. Field lists follow the records' field order, which decides the missing field
// reported first and the order of the array form.
#include "engine/request_json.h"

#include "core/json_writer.h"
#include "core/try.h"

namespace kelvatro {

namespace {

// Turns request JSON into the records of request.h, and stored parts back into compact JSON. A
// reader fills a default-constructed local through a table of fields, then as_strategy or finish
// hands out either that record or the read's error. The readers of tagged parts settle the variant
// by its name first and read that variant's fields second; the composition reader runs the
// strategy reader on its list elements. The writers append to one string, and a strategy's
// write_fields overload must use the same keys as its case in read_strategy_fields for stored text
// to read back.
template <class Params>
JsonRead<StrategyParams> as_strategy(JsonRead<void> read, const Params& params) {
  // `params` refers to the caller's local, and the read passed beside it has finished by now, so
  // the copy below sees the filled fields. Taken by value, it could be copied before the read ran,
  // because C++ does not fix the order in which the two arguments are evaluated.
  if (!read) return std::unexpected(std::move(read.error()));
  return StrategyParams{params};
}

// The fields of the strategy chosen by `variant`; messages call it "StrategyParams::{name}".
JsonRead<StrategyParams> read_strategy_fields(const JsonVariant& variant) {
  // Index 2 gives "StrategyParams::RsiReversal", so a message about a bad field names the strategy
  // it belongs to.
  const std::string path = "StrategyParams::" + std::string(kStrategyVariantNames[variant.index]);
  // The case numbers are positions in kStrategyVariantNames and must match the alternatives of
  // StrategyParams. "Macd" stands at 7, so case 7 fills a MacdParams, and the resulting variant
  // again has index 7, under which strategy_variant_name writes "Macd" back.
  switch (variant.index) {
    case 0: {
      MovingAverageCrossParams p;
      // Each table entry takes a member of `p` as its destination, so `p` has to be declared
      // before the read and stay alive until as_strategy has copied it. The other cases work the
      // same way. Periods are read one by one; short_period is not compared with long_period here.
      return as_strategy(read_variant_fields(variant, path,
                                             {required_field<read_u32>("short_period", p.short_period),
                                              required_field<read_u32>("long_period", p.long_period)}),
                         p);
    }
    case 1: {
      BreakoutParams p;
      return as_strategy(read_variant_fields(variant, path,
                                             {required_field<read_u32>("entry_period", p.entry_period),
                                              required_field<read_u32>("exit_period", p.exit_period)}),
                         p);
    }
    case 2: {
      RsiReversalParams p;
      return as_strategy(read_variant_fields(variant, path,
                                             {required_field<read_u32>("period", p.period),
                                              required_field<read_decimal>("oversold", p.oversold),
                                              required_field<read_decimal>("overbought", p.overbought)}),
                         p);
    }
    case 3: {
      BollingerBandsParams p;
      return as_strategy(
          read_variant_fields(variant, path,
                              {required_field<read_u32>("period", p.period),
                               required_field<read_decimal>("std_dev_multiplier", p.std_dev_multiplier)}),
          p);
    }
    case 4: {
      DeviationRateParams p;
      return as_strategy(read_variant_fields(variant, path,
                                             {required_field<read_u32>("period", p.period),
                                              required_field<read_decimal>("buy_threshold", p.buy_threshold),
                                              required_field<read_decimal>("sell_threshold", p.sell_threshold)}),
                         p);
    }
    case 5: {
      BuyAndHoldParams p;
      // The empty table still goes through read_variant_fields, so a strategy without parameters
      // takes the same path and error handling as the others.
      return as_strategy(read_variant_fields(variant, path, {}), p);
    }
    case 6: {
      PeriodicBuyParams p;
      return as_strategy(
          read_variant_fields(variant, path, {required_field<read_u32>("interval_days", p.interval_days)}), p);
    }
    case 7: {
      MacdParams p;
      return as_strategy(read_variant_fields(variant, path,
                                             {required_field<read_u32>("fast_period", p.fast_period),
                                              required_field<read_u32>("slow_period", p.slow_period),
                                              required_field<read_u32>("signal_period", p.signal_period)}),
                         p);
    }
    case 8: {
      StochasticParams p;
      return as_strategy(read_variant_fields(variant, path,
                                             {required_field<read_u32>("k_period", p.k_period),
                                              required_field<read_u32>("d_period", p.d_period),
                                              required_field<read_decimal>("oversold", p.oversold),
                                              required_field<read_decimal>("overbought", p.overbought)}),
                         p);
    }
    case 9: {
      DonchianBreakoutParams p;
      return as_strategy(read_variant_fields(variant, path, {required_field<read_u32>("period", p.period)}), p);
    }
  }
  // The compiler does not check the switch against the variant: an alternative added to
  // StrategyParams without a case of its own ends here and is reported as a read error.
  return std::unexpected(std::string("unreachable strategy variant"));
}

// Does for whole records what as_strategy does for strategies. The callers pass a moved local, so
// T is the plain record type and `value` is a reference to that local, not a copy.
template <class T>
JsonRead<T> finish(JsonRead<void> read, T&& value) {
  if (!read) return std::unexpected(std::move(read.error()));
  // The record is moved out only here, after the read has filled it; std::move at the call site is
  // just a cast. A by-value parameter could take the still empty record before the fields were
  // read.
  return std::move(value);
}

}  // namespace

// A plain enumeration is a bare name such as "Majority", unlike strategies and order types, which
// are tagged with their variant's name and may carry fields.
JsonRead<CombiningMode> deserialize_combining_mode(JsonView value) {
  return read_plain_enum<CombiningMode>(value, kCombiningModeNames);
}

JsonRead<SizingType> deserialize_sizing_type(JsonView value) {
  return read_plain_enum<SizingType>(value, kSizingTypeNames);
}

// Also serves as a template argument of read_list in deserialize_strategy_composition, so its
// signature has to stay that of an element reader: a JsonView in, a JsonRead out.
JsonRead<StrategyParams> deserialize_strategy_params(JsonView value) {
  KELVATRO_TRY(variant, read_tagged_variant(value, "StrategyParams", kStrategyVariantNames));
  return read_strategy_fields(*variant);
}

JsonRead<OrderType> deserialize_order_type(JsonView value) {
  KELVATRO_TRY(variant, read_tagged_variant(value, "OrderType", kOrderTypeNames.texts));
  // The cast relies on the name's position being the enumerator's value: "Limit" is the second
  // text, index 1, and OrderTypeKind::Limit is 1. The offset starts at zero and is replaced only
  // when a kind with an offset is read.
  OrderType order{static_cast<OrderTypeKind>(variant->index), Decimal{}};
  const std::string path = "OrderType::" + std::string(kOrderTypeNames.texts[variant->index]);
  // Market has no offset to require, so it is read against an empty table and keeps the zero.
  // Limit and Stop share the table below, where offset_pct is required.
  if (order.kind == OrderTypeKind::Market) return finish(read_variant_fields(*variant, path, {}), std::move(order));
  return finish(read_variant_fields(*variant, path, {required_field<read_decimal>("offset_pct", order.offset_pct)}),
                std::move(order));
}

JsonRead<StrategyComposition> deserialize_strategy_composition(JsonView value) {
  StrategyComposition c;
  // Both entries hand over to the readers of the parts, so an error inside a strategy surfaces
  // through the same JsonRead chain as one in this record.
  return finish(read_record(value, "StrategyComposition",
                            {required_field<read_list<deserialize_strategy_params>>("strategies", c.strategies),
                             required_field<deserialize_combining_mode>("combining_mode", c.combining_mode)}),
                std::move(c));
}

JsonRead<PositionSizing> deserialize_position_sizing(JsonView value) {
  PositionSizing s;
  // The sizing type and the two amounts are read independently: nothing here ties fixed_shares to
  // FixedShares or fixed_amount to FixedAmount. A consumer has to test the optional it needs.
  return finish(read_record(value, "PositionSizing",
                            {required_field<deserialize_sizing_type>("sizing_type", s.sizing_type),
                             optional_field<read_i64>("fixed_shares", s.fixed_shares),
                             optional_field<read_decimal>("fixed_amount", s.fixed_amount)}),
                std::move(s));
}

JsonRead<CommissionConfig> deserialize_commission_config(JsonView value) {
  CommissionConfig c;
  // Entry order carries meaning in the array form: ["0.001","0"] gives rate 0.001 and minimum 0.
  // Both are decimals, so swapping the entries would exchange the values without a type error.
  return finish(
      read_record(value, "CommissionConfig",
                  {required_field<read_decimal>("rate", c.rate), required_field<read_decimal>("minimum", c.minimum)}),
      std::move(c));
}

JsonRead<SlippageConfig> deserialize_slippage_config(JsonView value) {
  SlippageConfig s;
  return finish(read_record(value, "SlippageConfig", {required_field<read_decimal>("rate", s.rate)}), std::move(s));
}

JsonRead<RunBacktestRequest> deserialize_run_backtest_request(JsonView value) {
  RunBacktestRequest r;
  // The dates stay text at this stage and are not parsed or compared. Members that may be absent
  // rely on the record's own initial values: allow_short starts false, order_type starts as Market
  // with a zero offset, and the optionals start empty. Changing those initializers in request.h
  // therefore changes what a shorter request means.
  return finish(
      read_record(value, "RunBacktestRequest",
                  {
                      required_field<read_string>("name", r.name),
                      required_field<read_i64>("instrument_id", r.instrument_id),
                      required_field<read_string>("from_date", r.from_date),
                      required_field<read_string>("to_date", r.to_date),
                      required_field<deserialize_strategy_composition>("strategy_composition", r.strategy_composition),
                      required_field<read_decimal>("initial_cash", r.initial_cash),
                      required_field<deserialize_position_sizing>("position_sizing", r.position_sizing),
                      required_field<deserialize_commission_config>("commission", r.commission),
                      required_field<deserialize_slippage_config>("slippage", r.slippage),
                      // From here on every field may be left out, also off the end of the array form.
                      defaulted_field<read_bool>("allow_short", r.allow_short),
                      defaulted_optional_field<read_decimal>("take_profit_pct", r.take_profit_pct),
                      defaulted_optional_field<read_decimal>("stop_loss_pct", r.stop_loss_pct),
                      defaulted_field<deserialize_order_type>("order_type", r.order_type),
                      defaulted_optional_field<read_u32>("lot_size", r.lot_size),
                      defaulted_optional_field<read_u32>("order_validity_days", r.order_validity_days),
                      defaulted_optional_field<read_i64>("benchmark_instrument_id", r.benchmark_instrument_id),
                  }),
      std::move(r));
}

// ---- Writers -------------------------------------------------------------------------------------------

namespace {

// One overload per strategy, picked by std::visit in write_strategy_params. A new alternative
// without an overload fails to compile there, in contrast to the reader's switch. Keys follow the
// order of the reader's table, with counts written as numbers and decimals as strings.
void write_fields(JsonObjectWriter& o, const MovingAverageCrossParams& p) {
  write_u64_field(o, "short_period", p.short_period);
  write_u64_field(o, "long_period", p.long_period);
}
void write_fields(JsonObjectWriter& o, const BreakoutParams& p) {
  write_u64_field(o, "entry_period", p.entry_period);
  write_u64_field(o, "exit_period", p.exit_period);
}
void write_fields(JsonObjectWriter& o, const RsiReversalParams& p) {
  write_u64_field(o, "period", p.period);
  write_decimal_field(o, "oversold", p.oversold);
  write_decimal_field(o, "overbought", p.overbought);
}
void write_fields(JsonObjectWriter& o, const BollingerBandsParams& p) {
  write_u64_field(o, "period", p.period);
  write_decimal_field(o, "std_dev_multiplier", p.std_dev_multiplier);
}
void write_fields(JsonObjectWriter& o, const DeviationRateParams& p) {
  write_u64_field(o, "period", p.period);
  write_decimal_field(o, "buy_threshold", p.buy_threshold);
  write_decimal_field(o, "sell_threshold", p.sell_threshold);
}
// Writes nothing but has to exist, since std::visit needs a match for every alternative. The
// strategy's object then holds its type alone: {"type":"BuyAndHold"}.
void write_fields(JsonObjectWriter&, const BuyAndHoldParams&) {}
void write_fields(JsonObjectWriter& o, const PeriodicBuyParams& p) {
  write_u64_field(o, "interval_days", p.interval_days);
}
void write_fields(JsonObjectWriter& o, const MacdParams& p) {
  write_u64_field(o, "fast_period", p.fast_period);
  write_u64_field(o, "slow_period", p.slow_period);
  write_u64_field(o, "signal_period", p.signal_period);
}
void write_fields(JsonObjectWriter& o, const StochasticParams& p) {
  write_u64_field(o, "k_period", p.k_period);
  write_u64_field(o, "d_period", p.d_period);
  write_decimal_field(o, "oversold", p.oversold);
  write_decimal_field(o, "overbought", p.overbought);
}
void write_fields(JsonObjectWriter& o, const DonchianBreakoutParams& p) { write_u64_field(o, "period", p.period); }

}  // namespace

// Appends to `out` without clearing it, which lets params_json place strategies inside an array it
// has already opened.
void write_strategy_params(std::string& out, const StrategyParams& params) {
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "type", strategy_variant_name(params));
  // The generic lambda is instantiated for each alternative, so overload resolution, not an index,
  // chooses the fields. The name above and the fields here come from the same variant and cannot
  // disagree.
  std::visit([&](const auto& p) { write_fields(object, p); }, params);
  end_json_object(object);
}

std::string params_json(const StrategyComposition& composition) {
  std::string out;
  // The object, the array and the strategies inside it all write into the same string, so the
  // calls must nest strictly: key, array start, elements, array end, and only then the next key of
  // the outer object.
  JsonObjectWriter object = begin_json_object(out);
  write_key(object, "strategies");
  JsonArrayWriter array = begin_json_array(out);
  for (const StrategyParams& strategy : composition.strategies) {
    // Has to come before each strategy, because write_strategy_params knows nothing of the array
    // around it and would not separate its object from the previous one. With no strategies the
    // loop is skipped and the array stays empty: {"strategies":[],"combining_mode":"Unanimous"}.
    next_json_element(array);
    write_strategy_params(out, strategy);
  }
  end_json_array(array);
  write_string_field(object, "combining_mode", combining_mode_name(composition.combining_mode));
  end_json_object(object);
  return out;
}

std::string commission_json(const CommissionConfig& commission) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_decimal_field(object, "rate", commission.rate);
  write_decimal_field(object, "minimum", commission.minimum);
  end_json_object(object);
  return out;
}

std::string slippage_json(const SlippageConfig& slippage) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_decimal_field(object, "rate", slippage.rate);
  end_json_object(object);
  return out;
}

std::string serialize_position_sizing(const PositionSizing& sizing) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "sizing_type", sizing_type_name(sizing.sizing_type));
  // Empty optionals are written as null instead of being dropped. An AllIn sizing with neither
  // amount set thus gives the text of kDefaultPositionSizingJson, which also depends on this key
  // order.
  write_optional_i64_field(object, "fixed_shares", sizing.fixed_shares);
  write_optional_decimal_field(object, "fixed_amount", sizing.fixed_amount);
  end_json_object(object);
  return out;
}

std::string serialize_order_type(const OrderType& order_type) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "type", order_type_name(order_type.kind));
  // Mirrors deserialize_order_type, which reads no fields for Market and requires offset_pct for
  // the other kinds. An offset held by a Market order is not written, so it would come back as
  // zero.
  if (order_type.kind != OrderTypeKind::Market) write_decimal_field(object, "offset_pct", order_type.offset_pct);
  end_json_object(object);
  return out;
}

// Only the formatted text goes into the AppError; the position survives as part of the message,
// not as separate values.
AppError app_error_from_json_error(const JsonError& error) { return AppError::conversion(json_error_text(error)); }

}  // namespace kelvatro
