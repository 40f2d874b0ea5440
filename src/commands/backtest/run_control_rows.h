// The command rows of the setup page's run control: the pre-run audit, the background start and the
// cancellation. The rows name their arguments; the bodies live in audit.h and background_run.h.
#pragma once

#include <span>

#include "commands/command.h"

namespace kelvatro {

// audit_backtest (synchronous; `db`, `request`), start_backtest (asynchronous; `db`, `registry`,
// `request`) and cancel_backtest (synchronous; `registry`, `backtestId`).
std::span<const CommandRow> backtest_run_control_command_rows();

}  // namespace kelvatro
