// The instrument commands of the instrument list: the search with market and sector filters, the count
// and date span of an instrument's stored prices, and the edit of an instrument's code, name, type,
// market name and market (JP or US: what its currency, lot size and the market filters follow). Bodies
// take typed arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "commands/state.h"
#include "core/json_reader.h"

namespace kelvatro {

// The argument `request` of update_instrument.
struct UpdateInstrumentRequest {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::string instrument_type;
  std::optional<std::string> market_name;
  // "JP" or "US"; absent or null keeps the stored market (also none).
  std::optional<std::string> market_code;
};

// From an object (snake_case keys) or an array of the five values, a sixth (the market) allowed; cited
// as "struct UpdateInstrumentRequest".
JsonRead<UpdateInstrumentRequest> read_update_instrument_request(JsonView value);

// Instruments whose code or name contains the query literally (ASCII letters in either case), filtered by
// the market and sector codes given, ordered by code.
CommandReply search_instruments(DbState& state, std::string_view query, const std::optional<std::string>& market_code,
                                const std::optional<std::string>& sector_code);

// {"instrument_id","price_count","earliest_date","latest_date"} over the instrument's raw rows, then
// "has_file_adjusted_prices": true only when some of its days carry a file's adjusted close.
CommandReply get_price_summary(DbState& state, std::int64_t instrument_id);

// Checks the trimmed code and name and the type before the lock ("Instrument code is required",
// "Instrument name is required", "Invalid instrument type: Unknown instrument type: {}", "Invalid market
// code: {} (expected JP or US)"), then overwrites code, name, type, market name and, when given, the
// market, keeping every other column; replies the stored instrument.
CommandReply update_instrument(DbState& state, const UpdateInstrumentRequest& request);

}  // namespace kelvatro
