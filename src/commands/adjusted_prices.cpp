// Rebuild of the stored adjusted series.
#include "commands/adjusted_prices.h"

#include <algorithm>

#include "core/json_writer.h"
#include "database/corporate_actions.h"
#include "database/prices.h"

namespace kelvatro {

void write_rebuild_summary(std::string& out, const RebuildSummary& summary) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "instrument_id", summary.instrument_id);
  write_u64_field(object, "adjusted_count", summary.adjusted_count);
  write_u64_field(object, "actions_applied", summary.actions_applied);
  end_json_object(object);
}

AppResult<RebuildSummary> rebuild_instrument_adjusted_prices(sqlite3* db, std::int64_t instrument_id) {
  auto raw_rows = list_raw_prices(db, instrument_id);
  if (!raw_rows) return std::unexpected(std::move(raw_rows.error()));
  auto actions = select_corporate_actions(db, instrument_id);
  if (!actions) return std::unexpected(std::move(actions.error()));
  auto adjusted = compute_adjusted_prices(*raw_rows, *actions);
  if (!adjusted) return std::unexpected(adjustment_failure_error(adjusted.error()));
  auto written = replace_adjusted_prices(db, instrument_id, *adjusted);
  if (!written) return std::unexpected(std::move(written.error()));

  RebuildSummary summary{instrument_id, *written, 0};
  summary.actions_applied = static_cast<std::size_t>(std::count_if(actions->begin(), actions->end(), [](const auto& a) {
    return (a.action_type == CorporateActionType::Split || a.action_type == CorporateActionType::ReverseSplit) &&
           a.ratio.has_value();
  }));
  return summary;
}

}  // namespace kelvatro
