// The rows of the custom-mapping import screen: import_csv_custom, list_custom_mappings and
// preview_csv_file, each reading its arguments in the order its row lists them before its body.
#pragma once

#include <span>

#include "commands/command.h"

namespace kelvatro {

std::span<const CommandRow> custom_mapping_command_rows();

}  // namespace kelvatro
