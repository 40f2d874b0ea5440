// The command table joined from the areas' rows, one line per area's list.
#include "commands/command_rows.h"

namespace kelvatro {

std::vector<CommandRow> all_command_rows() {
  std::vector<CommandRow> rows;
  // One line per area's list; the order is only the order of the listing.
  for (std::span<const CommandRow> area : {
           settings_command_rows(),
           market_command_rows(),
           custom_mapping_command_rows(),
           backtest_history_command_rows(),
           backtest_run_command_rows(),
           backtest_run_control_command_rows(),
           export_command_rows(),
       }) {
    rows.insert(rows.end(), area.begin(), area.end());
  }
  return rows;
}

}  // namespace kelvatro
