// The analysis an import reports about the rows of one parsed file: the layout's display name and
// market, the date range, the gaps of five or more business days and the rows that fail the OHLC check.
// Pure; shared by the broker-layout and the custom-mapping import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/import_records.h"
#include "core/date.h"
#include "model/import_result.h"
#include "model/market.h"

namespace kelvatro {

// detected_format_name, the layout's display name, is declared with the import records: the parser
// names the layout in its own failures too.
// "JP" for the three Japanese tools, "US" for the US portal, absent for the others. Also the market code
// an import gives the instrument.
std::optional<std::string> estimated_market(DataSourceType source);

// Monday-to-Friday days strictly between `a` and `b` (0 when b is not after a); no holiday calendar.
std::int64_t business_days_between(Date a, Date b);

// Only the file's rows are looked at. Gaps come from the sorted distinct dates: each pair of neighbours
// with five or more business days between them gives "{a} -> {b} ({n} business days)", in date order.
// Each row failing validate_ohlc gives "{date}: {message}", in row order. Rows beyond the first of each
// date are counted as repeated.
ImportDiagnosis build_import_diagnosis(const ParsedCsv& parsed);

}  // namespace kelvatro
