// The pre-run audit the setup page asks for while a run definition is edited: the command loads the bars
// of the definition's period and hands their count, closes and last close, and whether they are raw for
// want of a whole adjusted series, with the definition's own values, to the audit's rules
// (market/audit_rules.h).
#pragma once

#include "commands/command.h"
#include "commands/state.h"
#include "engine/request.h"
#include "market/audit_rules.h"

namespace kelvatro {

// The audit_backtest body after argument decoding: the texts of validate_run_request unchanged, a
// failing price load through to_user_message, else the report as JSON. Holds the DbState lock only
// while the bars load; writes nothing.
CommandReply audit_backtest(DbState& state, const RunBacktestRequest& request);

}  // namespace kelvatro
