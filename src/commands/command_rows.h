// The command table, area by area: each area's rows in its own rows file (settings_rows.cpp,
// market/market_rows.cpp, backtest/backtest_rows.cpp, export/export_rows.cpp), each row naming its
// command's arguments in the order it reads them, and the whole table joined from them
// (command_rows.cpp), which the dispatcher serves.
#pragma once

#include <span>
#include <vector>

#include "commands/command.h"

namespace kelvatro {

// settings/settings_rows.cpp: health_check, the settings, the error-report consent and onboarding.
std::span<const CommandRow> settings_command_rows();

// market/market_rows.cpp: the price-file import, the corporate actions, the data sources and the
// instruments ...
std::span<const CommandRow> market_command_rows();
// ... and the custom-mapping import, the saved mappings and the file preview.
std::span<const CommandRow> custom_mapping_command_rows();

// backtest/backtest_rows.cpp: the history (the list, its pages, the detail and the edits) ...
std::span<const CommandRow> backtest_history_command_rows();
// ... run_backtest (synchronous; `db`, `request`) ...
std::span<const CommandRow> backtest_run_command_rows();
// ... and the run control: audit_backtest (synchronous; `db`, `request`), start_backtest (asynchronous;
// `db`, `registry`, `request`) and cancel_backtest (synchronous; `registry`, `backtestId`).
std::span<const CommandRow> backtest_run_control_command_rows();

// export/export_rows.cpp: save_export_file, asynchronous.
std::span<const CommandRow> export_command_rows();

// Every registered command, area after area.
std::vector<CommandRow> all_command_rows();

}  // namespace kelvatro
