// Reading the backtest request from the JSON the interface sends, and writing the compact JSON texts that
// a stored run keeps of its parts (params_json, commission_json, slippage_json, position_sizing_json,
// order_type_json). The written texts read back unchanged, so a stored run can be sent again as it is.
#pragma once

#include <string>

#include "core/error.h"
#include "core/json_document.h"
#include "core/json_reader.h"
#include "engine/request.h"

namespace kelvatro {

// Each returns the part or the message of the first value that cannot be read: the first bad value in
// ascending key order wins, then the first missing required field in field order.
JsonRead<RunBacktestRequest> deserialize_run_backtest_request(JsonView value);
JsonRead<StrategyComposition> deserialize_strategy_composition(JsonView value);
JsonRead<StrategyParams> deserialize_strategy_params(JsonView value);
JsonRead<PositionSizing> deserialize_position_sizing(JsonView value);
JsonRead<OrderType> deserialize_order_type(JsonView value);
JsonRead<CommissionConfig> deserialize_commission_config(JsonView value);
JsonRead<SlippageConfig> deserialize_slippage_config(JsonView value);
JsonRead<CombiningMode> deserialize_combining_mode(JsonView value);
JsonRead<SizingType> deserialize_sizing_type(JsonView value);

// One strategy: {"type":"RsiReversal","period":14,"oversold":"30","overbought":"70"}.
void write_strategy_params(std::string& out, const StrategyParams& params);

// {"strategies":[...],"combining_mode":"Majority"}.
std::string params_json(const StrategyComposition& composition);
// {"rate":"0.001","minimum":"0"}.
std::string commission_json(const CommissionConfig& commission);
// {"rate":"0.001"}.
std::string slippage_json(const SlippageConfig& slippage);
// All three keys always: {"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null}.
std::string serialize_position_sizing(const PositionSizing& sizing);
// {"type":"Limit","offset_pct":"0.001"}; Market alone is {"type":"Market"} (stored runs keep null instead).
std::string serialize_order_type(const OrderType& order_type);

// The stored sizing of a run that never had one: byte-equal to the `position_sizing_json` column default.
inline constexpr std::string_view kDefaultPositionSizingJson =
    R"({"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null})";

// AppError::Conversion with the error's message, and " at line {} column {}" when it has a position.
AppError app_error_from_json_error(const JsonError& error);

}  // namespace kelvatro
