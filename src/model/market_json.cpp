// Writers of the market-data records on the shared compact JSON writer; the list forms are plain arrays
// of the object forms.
#include "model/market_json.h"

#include "core/json_writer.h"

namespace kelvatro {

// Writes instruments, data sources and corporate actions as JSON into the caller's string. Every
// record type has a writer for one object and a list writer that passes that same function to
// write_json_array, so a list element and a lone object keep the same form. An object writer opens
// the object, writes its keys in call order and closes it, keeping no state between calls.
void write_instrument(std::string& out, const Instrument& instrument) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "id", instrument.id);
  write_string_field(object, "code", instrument.code);
  write_string_field(object, "name", instrument.name);
  write_optional_string_field(object, "market_code", instrument.market_code);
  write_optional_string_field(object, "market_name", instrument.market_name);
  write_optional_string_field(object, "sector_code", instrument.sector_code);
  write_optional_string_field(object, "sector_name", instrument.sector_name);
  write_string_field(object, "instrument_type", instrument_type_text(instrument.instrument_type));
  write_optional_date_field(object, "listed_at", instrument.listed_at);
  write_optional_date_field(object, "delisted_at", instrument.delisted_at);
  write_bool_field(object, "is_active", instrument.is_active);
  end_json_object(object);
}

void write_instruments(std::string& out, std::span<const Instrument> instruments) {
  write_json_array<Instrument>(out, instruments, write_instrument);
}

void write_data_source(std::string& out, const DataSource& source) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "id", source.id);
  // Both text functions for a source type return the same C++ type, so swapping them would compile
  // yet change the reply: YahooFinanceUs would go out as "yahoo_finance_us".
  write_string_field(object, "source_type", data_source_type_json_text(source.source_type));
  write_string_field(object, "source_name", source.source_name);
  // A stored {"a":1} leaves as the string "{\"a\":1}", so a reader has to parse it a second time.
  write_optional_string_field(object, "config_json", source.config_json);
  write_i64_field(object, "priority", source.priority);
  write_optional_datetime_field(object, "last_synced_at", source.last_synced_at);
  write_bool_field(object, "is_enabled", source.is_enabled);
  end_json_object(object);
}

void write_data_sources(std::string& out, std::span<const DataSource> sources) {
  write_json_array<DataSource>(out, sources, write_data_source);
}

// Nothing here ties the optional amounts to the action type: a split without a ratio is written
// with null, and the reader must pick the field that matters from action_type.
void write_corporate_action(std::string& out, const CorporateAction& action) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "id", action.id);
  write_i64_field(object, "instrument_id", action.instrument_id);
  write_string_field(object, "action_type", corporate_action_type_text(action.action_type));
  write_date_field(object, "effective_date", action.effective_date);
  // As a string, a ratio of 1.5 arrives as "1.5", with no rounding through a binary floating-point
  // number on the way.
  write_optional_decimal_field(object, "ratio", action.ratio);
  write_optional_decimal_field(object, "cash_amount", action.cash_amount);
  write_optional_i64_field(object, "source_id", action.source_id);
  write_datetime_field(object, "imported_at", action.imported_at);
  end_json_object(object);
}

void write_corporate_actions(std::string& out, std::span<const CorporateAction> actions) {
  write_json_array<CorporateAction>(out, actions, write_corporate_action);
}

}  // namespace kelvatro
