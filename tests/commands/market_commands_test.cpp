// The market-data rows as the dispatcher runs them: every command is registered, reads its arguments
// by their camelCase keys in table order, and replies its body's JSON or failure text.
#include "commands/market_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

class MarketRowsTest : public testing::MarketTest {
 protected:
  // The reply JSON (a failure arrives as a JSON string).
  std::string call(std::string_view command, std::string payload) {
    const auto rows = market_command_rows();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const CommandRow& r) { return r.name == command; });
    if (row == rows.end()) return "<no row>";
    std::string reply = "<no reply>";
    ManagedState managed;
    managed.db = state;
    run_command(*row, managed, InvokeCall{std::string(command), std::move(payload),
                                          [&](InvokeReply r) { reply = r.json; }, AppHandle{}});
    return reply;
  }
};

TEST_F(MarketRowsTest, EveryCommandIsRegisteredOnce) {
  std::vector<std::string> names;
  for (const CommandRow& row : all_command_rows()) names.emplace_back(row.name);
  for (const char* name : {"import_csv_file", "rebuild_adjusted_prices", "list_corporate_actions", "add_corporate_action",
                           "delete_corporate_action", "list_data_sources", "get_data_source_stats", "toggle_data_source",
                           "delete_data_source", "search_instruments", "get_price_summary", "update_instrument"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  EXPECT_EQ(market_command_rows().size(), 12u);
}

TEST_F(MarketRowsTest, ArgumentsByKeyInTableOrder) {
  std::string file_bytes = "[";
  for (unsigned char c : testing::sbi_file({"2024/01/04,1,1,1,1,5"})) {
    file_bytes += (file_bytes.size() > 1 ? "," : "") + std::to_string(c);
  }
  file_bytes += "]";
  struct Case {
    const char* command;
    std::string payload;
    std::string expected;
  };
  const Case cases[] = {
      {"import_csv_file", R"({"fileBytes":)" + file_bytes + R"(,"instrumentCode":"7203","instrumentName":null})",
       R"({"instrument_id":1,"instrument_code":"7203","source_type":"sbi_hyper_sbi2","row_count":1,"warnings":[],)"
       R"("detected_format":"SBI HYPER SBI 2","date_range":["2024-01-04","2024-01-04"],"has_adjusted_prices":false,)"
       R"("gap_count":0,"gap_details":[],"ohlc_warnings":[],"estimated_market":"JP"})"},
      {"import_csv_file", R"({"instrumentCode":"7203"})",
       R"("invalid args `fileBytes` for command `import_csv_file`: command import_csv_file missing required key fileBytes")"},
      {"import_csv_file", R"({"fileBytes":[],"instrumentCode":"7203","instrumentName":5})",
       R"("invalid args `instrumentName` for command `import_csv_file`: invalid type: integer `5`, expected a string")"},
      {"search_instruments", R"({"query":"72","marketCode":"JP","sectorCode":null})", R"([{"id":1,"code":"7203")"},
      {"get_price_summary", R"({"instrumentId":1})",
       R"({"instrument_id":1,"price_count":1,"earliest_date":"2024-01-04","latest_date":"2024-01-04"})"},
      {"update_instrument", R"({"request":{"id":1,"code":"7203","name":"Toyota","instrument_type":"etf"}})",
       R"({"id":1,"code":"7203","name":"Toyota")"},
      {"update_instrument", R"({"request":{"id":1}})",
       R"("invalid args `request` for command `update_instrument`: missing field `code`")"},
      {"add_corporate_action",
       R"({"request":{"instrument_id":1,"action_type":"split","effective_date":"2024-01-05","ratio":"2"}})",
       R"([{"id":1,"instrument_id":1,"action_type":"split")"},
      {"list_corporate_actions", R"({"instrumentId":1})", R"([{"id":1,)"},
      {"rebuild_adjusted_prices", R"({"instrumentId":1})",
       R"({"instrument_id":1,"adjusted_count":1,"actions_applied":1})"},
      {"delete_corporate_action", R"({"actionId":1})",
       R"("invalid args `instrumentId` for command `delete_corporate_action`: command delete_corporate_action missing required key instrumentId")"},
      {"delete_corporate_action", R"({"actionId":1,"instrumentId":1})", "[]"},
      {"list_data_sources", R"({"extra":1})", R"([{"id":1,"source_type":"SbiHyperSbi2")"},
      {"get_data_source_stats", R"({"SourceId":1})",
       R"("invalid args `sourceId` for command `get_data_source_stats`: command get_data_source_stats missing required key sourceId")"},
      {"get_data_source_stats", R"({"sourceId":1})", R"({"source_id":1,"price_count":1})"},
      {"toggle_data_source", R"({"sourceId":1})",
       R"("invalid args `isEnabled` for command `toggle_data_source`: command toggle_data_source missing required key isEnabled")"},
      {"toggle_data_source", R"({"sourceId":1,"isEnabled":false})", R"({"id":1,"source_type":"SbiHyperSbi2")"},
      {"delete_data_source", R"({"sourceId":2})", R"("DataSource with id 2 not found")"},
      {"delete_data_source", R"({"sourceId":1})", "null"},
  };
  for (const auto& c : cases) {
    const std::string reply = call(c.command, c.payload);
    EXPECT_EQ(reply.substr(0, c.expected.size()), c.expected) << c.command << " " << c.payload;
  }
}

}  // namespace
}  // namespace kelvatro
