// The market-data rows: each command's arguments in the order it reads them, bound to its body in the
// bodies' own files (price import, corporate actions, data sources, instruments; the custom-mapping
// import, the saved mappings and the file preview).
#include "commands/command_binding.h"
#include "commands/command_rows.h"
#include "commands/market/corporate_action_commands.h"
#include "commands/market/csv_preview_commands.h"
#include "commands/market/custom_import_commands.h"
#include "commands/market/data_source_commands.h"
#include "commands/market/instrument_commands.h"
#include "commands/market/price_import_commands.h"

namespace kelvatro {

namespace {

constexpr CommandRow kMarketRows[] = {
    {"import_csv_file",
     with_args<import_csv_file, arg::db, arg::byte_list("fileBytes"), arg::text("instrumentCode"),
               arg::optional_text("instrumentName"), arg::optional_text("instrumentType"),
               arg::optional_text("marketName"), arg::optional_flag("replaceStoredDays"),
               arg::optional_text("marketCode")>,
     CommandMode::Import},
    {"rebuild_adjusted_prices", with_args<rebuild_adjusted_prices, arg::db, arg::integer("instrumentId")>,
     CommandMode::Write},
    {"list_corporate_actions", with_args<list_corporate_actions, arg::db, arg::integer("instrumentId")>},
    {"add_corporate_action",
     with_args<add_corporate_action, arg::db, arg::record<read_add_corporate_action_request>("request")>,
     CommandMode::Write},
    {"delete_corporate_action",
     with_args<delete_corporate_action, arg::db, arg::integer("actionId"), arg::integer("instrumentId")>,
     CommandMode::Write},
    {"list_data_sources", with_args<list_data_sources, arg::db>},
    {"get_data_source_stats", with_args<get_data_source_stats, arg::db, arg::integer("sourceId")>},
    {"toggle_data_source", with_args<toggle_data_source, arg::db, arg::integer("sourceId"), arg::flag("isEnabled")>,
     CommandMode::Write},
    {"delete_data_source", with_args<delete_data_source, arg::db, arg::integer("sourceId")>, CommandMode::Write},
    {"search_instruments", with_args<search_instruments, arg::db, arg::text("query"), arg::optional_text("marketCode"),
                                     arg::optional_text("sectorCode")>},
    {"get_price_summary", with_args<get_price_summary, arg::db, arg::integer("instrumentId")>},
    {"update_instrument", with_args<update_instrument, arg::db, arg::record<read_update_instrument_request>("request")>,
     CommandMode::Write},
};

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

std::span<const CommandRow> market_command_rows() { return kMarketRows; }
std::span<const CommandRow> custom_mapping_command_rows() { return kCustomMappingRows; }

}  // namespace kelvatro
