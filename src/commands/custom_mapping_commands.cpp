// Argument reading of the custom-mapping commands; the work is in custom_import.cpp and csv_preview.cpp.
// Each adapter reads its arguments in table order and stops at the first that fails.
#include "commands/custom_mapping_commands.h"

#include "commands/csv_preview.h"
#include "commands/custom_import.h"

namespace kelvatro {

namespace {

// Turns three named commands into calls on the import, listing and preview functions. Each
// argument reader yields a value or an error, and the first error is moved into the reply, so the
// working function runs only when all its arguments were read. The adapters are local to this file
// and leave it only through the row table, which the function at the end hands out.
CommandReply import_csv_custom_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto file_bytes = arg_byte_list(call, "fileBytes");
  if (!file_bytes) return std::unexpected(std::move(file_bytes.error()));
  auto code = arg_text(call, "instrumentCode");
  if (!code) return std::unexpected(std::move(code.error()));
  auto name = arg_optional_text(call, "instrumentName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto type = arg_optional_text(call, "instrumentType");
  if (!type) return std::unexpected(std::move(type.error()));
  auto market_name = arg_optional_text(call, "marketName");
  if (!market_name) return std::unexpected(std::move(market_name.error()));
  auto mapping = arg_record(call, "columnMapping", read_column_mapping);
  if (!mapping) return std::unexpected(std::move(mapping.error()));
  auto mapping_name = arg_optional_text(call, "saveMappingName");
  if (!mapping_name) return std::unexpected(std::move(mapping_name.error()));
  return run_custom_import(**db, *file_bytes, *code, *name, *type, *market_name, *mapping, *mapping_name);
}

// The first star of `**db` opens the expected, which is undefined behaviour if it holds an error,
// so the check must come first.
CommandReply list_custom_mappings_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  return list_custom_mappings(**db);
}

// Takes no database argument: a preview depends on the sent bytes and the row count alone.
CommandReply preview_csv_file_command(const CommandCall& call) {
  auto file_bytes = arg_byte_list(call, "fileBytes");
  if (!file_bytes) return std::unexpected(std::move(file_bytes.error()));
  auto row_count = arg_row_count(call, "previewRows");
  if (!row_count) return std::unexpected(std::move(row_count.error()));
  return preview_csv_file(*file_bytes, *row_count);
}

// A row without a third value takes the mode CommandRow defaults to; only the import names one.
constexpr CommandRow kCustomMappingRows[] = {
    {"import_csv_custom", import_csv_custom_command, CommandMode::Asynchronous},
    {"list_custom_mappings", list_custom_mappings_command},
    {"preview_csv_file", preview_csv_file_command},
};

}  // namespace

// The span copies nothing and stays valid because the array has static storage; its length follows
// the array, so an added row needs no change here.
std::span<const CommandRow> custom_mapping_command_rows() { return kCustomMappingRows; }

}  // namespace kelvatro
