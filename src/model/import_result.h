// The reply of both import commands: what the import stored (the instrument, the source, the rows kept,
// the skipped rows' warnings) and its diagnosis of the file's rows (ImportDiagnosis).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/market.h"

namespace kelvatro {

// What an import reports about the rows of one parsed file (built by the import command from it).
struct ImportDiagnosis {
  std::string detected_format;
  std::optional<std::pair<std::string, std::string>> date_range;  // first and last date, "%Y-%m-%d"
  std::optional<std::string> estimated_market;                    // "JP", "US" or absent
  std::uint64_t gap_count = 0;
  std::vector<std::string> gap_details;
  std::vector<std::string> ohlc_warnings;
  bool has_adjusted_prices = false;
  std::uint64_t repeated_date_count = 0;  // rows another row of the same date replaces
};

// Its JSON form (write_import_result) gives the stored part's keys first, then the diagnosis's.
struct ImportResult {
  std::int64_t instrument_id = 0;
  std::string instrument_code;
  DataSourceType source_type = DataSourceType::CustomCsv;  // written as its database text
  std::uint64_t row_count = 0;
  std::vector<std::string> warnings;
  ImportDiagnosis diagnosis;
};

}  // namespace kelvatro
