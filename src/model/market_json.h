// JSON forms of the market-data records as the interface receives them: compact, keys in field order,
// every key present (absent optionals as null), decimals as strings of their exact text. A DataSource
// carries its type's JSON text ("SbiHyperSbi2"); instruments and actions their lower-case texts.
#pragma once

#include <span>
#include <string>

#include "model/market.h"

namespace kelvatro {

// {"id","code","name","market_code","market_name","sector_code","sector_name","instrument_type",
//  "listed_at","delisted_at","is_active"}
void write_instrument(std::string& out, const Instrument& instrument);
// An array of write_instrument objects ([] when empty).
void write_instruments(std::string& out, std::span<const Instrument> instruments);

// {"id","source_type","source_name","config_json","priority","last_synced_at","is_enabled"}; config_json
// is the stored text as one string, not parsed.
void write_data_source(std::string& out, const DataSource& source);
void write_data_sources(std::string& out, std::span<const DataSource> sources);

// {"id","instrument_id","action_type","effective_date","ratio","cash_amount","source_id","imported_at"}
void write_corporate_action(std::string& out, const CorporateAction& action);
// An array of write_corporate_action objects ([] when empty).
void write_corporate_actions(std::string& out, std::span<const CorporateAction> actions);

}  // namespace kelvatro
