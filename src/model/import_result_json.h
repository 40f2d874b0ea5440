// The JSON form of an ImportResult, the successful reply of both import commands: one compact object
// whose source_type is the database text ("sbi_hyper_sbi2"), not the JSON text a DataSource reply uses.
#pragma once

#include <string>

#include "core/json_writer.h"
#include "model/import_result.h"

namespace kelvatro {

// {"instrument_id","instrument_code","source_type","row_count","warnings","detected_format","date_range",
//  "has_adjusted_prices","gap_count","gap_details","ohlc_warnings","estimated_market"}; date_range is null
// or [first, last].
void write_import_result(std::string& out, const ImportResult& result);
// The same keys into an object the caller opened (and closes, after keys of its own).
void write_import_result_fields(JsonObjectWriter& object, const ImportResult& result);

}  // namespace kelvatro
