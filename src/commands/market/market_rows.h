// The market-data rows of the command table: the price-file import, the corporate-action commands and
// the instrument and data-source commands, each reading its arguments in the order its row lists them.
#pragma once

#include <span>

#include "commands/command.h"

namespace kelvatro {

std::span<const CommandRow> market_command_rows();

}  // namespace kelvatro
