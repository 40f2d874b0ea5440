// The export row: save_export_file's arguments in the order it reads them, bound to its body in
// export_commands.cpp. Asynchronous, so a large file does not hold up the other commands.
#include "commands/command_binding.h"
#include "commands/command_rows.h"
#include "commands/export/export_commands.h"

namespace kelvatro {

namespace {

constexpr CommandRow kExportRows[] = {
    {"save_export_file", with_args<save_export_file, arg::db, arg::text("filename"), arg::text("content")>,
     CommandMode::Asynchronous},
};

}  // namespace

std::span<const CommandRow> export_command_rows() { return kExportRows; }

}  // namespace kelvatro
