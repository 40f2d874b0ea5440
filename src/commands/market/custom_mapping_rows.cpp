// The custom-mapping rows: each command's arguments in the order it reads them, bound to its body in
// custom_import_commands.cpp or csv_preview_commands.cpp.
#include "commands/market/custom_mapping_rows.h"

#include "commands/command_binding.h"
#include "commands/market/csv_preview_commands.h"
#include "commands/market/custom_import_commands.h"

namespace kelvatro {

namespace {

constexpr CommandRow kCustomMappingRows[] = {
    {"import_csv_custom",
     with_args<run_custom_import, arg::db, arg::byte_list("fileBytes"), arg::text("instrumentCode"),
               arg::optional_text("instrumentName"), arg::optional_text("instrumentType"),
               arg::optional_text("marketName"), arg::record<read_column_mapping>("columnMapping"),
               arg::optional_text("saveMappingName"), arg::optional_flag("replaceStoredDays"),
               arg::optional_text("marketCode")>,
     CommandMode::Import},
    {"list_custom_mappings", with_args<list_custom_mappings, arg::db>},
    // No database: a task of the pool, so reading a large file's bytes out of the request holds up no
    // read sent after it.
    {"preview_csv_file", with_args<preview_csv_file, arg::byte_list("fileBytes"), arg::row_count("previewRows")>,
     CommandMode::Asynchronous},
};

}  // namespace

std::span<const CommandRow> custom_mapping_command_rows() { return kCustomMappingRows; }

}  // namespace kelvatro
