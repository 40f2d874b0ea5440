// The market-data rows as the dispatcher runs them: every command is registered, reads its arguments
// by their camelCase keys in table order, and replies its body's JSON or failure text. Each case starts
// from its own fresh database and compares the whole reply.
#include "commands/command_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "dispatch/dispatcher.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

// What is in the database before the call.
enum class Given {
  Nothing,
  OneImportedDay,     // instrument 1 "7203" with 2024-01-04 from source 1 (the second Japanese layout)
  OneDayAndOneSplit,  // the same with action 1, a 2:1 split on 2024-01-05
};

// One call through the dispatcher: the state to prepare, the command with its raw JSON arguments,
// and the whole reply expected.
struct Case {
  const char* name;
  Given given;
  const char* command;
  std::string payload;
  std::string expected;  // the reply JSON with every timestamp as "<time>"; a failure is a JSON string
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// With a single day imported into a fresh database, the instrument and source ids and the price
// counts in the expected replies are all 1.
std::string one_day_file() { return testing::sbi_file({"2024/01/04,1,1,1,1,5"}); }

// Writes the text as a JSON array of byte values, so "AB" gives [65,66] and an empty text gives
// []. The unsigned loop variable matters: bytes above 127, as in Japanese text, would otherwise
// come out negative where char is signed. A length above 1 means that something already follows
// the opening bracket, so a comma is due.
std::string file_bytes_json(const std::string& text) {
  std::string out = "[";
  for (unsigned char c : text) out += (out.size() > 1 ? "," : "") + std::to_string(c);
  return out + "]";
}

// Stamps such as imported_at and last_synced_at are the time of the call.
std::string without_times(const std::string& reply) {
  // The pattern needs the T and a time of day, so plain dates such as 2024-01-04 stay in the reply
  // and are still compared. The fraction of a second is optional.
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?)");
  return std::regex_replace(reply, stamp, "<time>");
}

// The instrument as the import leaves it: its name repeats the code, and the columns the file does
// not fill are null.
constexpr const char* kInstrument7203 =
    R"({"id":1,"code":"7203","name":"7203","market_code":"JP","market_name":null,"sector_code":null,)"
    R"("sector_name":null,"instrument_type":"stock","listed_at":null,"delisted_at":null,"is_active":true})";
// The source type is spelled "SbiHyperSbi2" in this row, while the import's reply uses
// "sbi_hyper_sbi2", which is here the source name. The two must not be swapped in expected
// replies.
constexpr const char* kSbiSource =
    R"({"id":1,"source_type":"SbiHyperSbi2","source_name":"sbi_hyper_sbi2","config_json":null,"priority":2,)"
    R"("last_synced_at":"<time>","is_enabled":true})";
// Expected both after the add command and after the fixture's own insert, so the two ways of
// adding an action must give the same row.
constexpr const char* kSplit =
    R"({"id":1,"instrument_id":1,"action_type":"split","effective_date":"2024-01-05","ratio":"2",)"
    R"("cash_amount":null,"source_id":null,"imported_at":"<time>"})";

// Top-level argument keys are camelCase, but the fields inside "request" are snake_case. A missing
// key and a value of the wrong type give different texts after the same "invalid args" start. The
// import with a number as name also has an empty file, yet the name is what gets reported:
// arguments are read before the command's body runs. Deleting an action replies with the list that
// remains, here [], while deleting a source replies null.
const Case kCases[] = {
    {"ImportReadsTheFileBytes", Given::Nothing, "import_csv_file",
     R"({"fileBytes":)" + file_bytes_json(one_day_file()) + R"(,"instrumentCode":"7203","instrumentName":null})",
     R"({"instrument_id":1,"instrument_code":"7203","source_type":"sbi_hyper_sbi2","row_count":1,"warnings":[],)"
     R"("detected_format":"SBI HYPER SBI 2","date_range":["2024-01-04","2024-01-04"],"has_adjusted_prices":false,)"
     R"("gap_count":0,"gap_details":[],"ohlc_warnings":[],"estimated_market":"JP"})"},
    {"ImportWithoutFileBytes", Given::Nothing, "import_csv_file", R"({"instrumentCode":"7203"})",
     R"("invalid args `fileBytes` for command `import_csv_file`: command import_csv_file missing required key fileBytes")"},
    {"ImportWithANumberAsName", Given::Nothing, "import_csv_file",
     R"({"fileBytes":[],"instrumentCode":"7203","instrumentName":5})",
     R"("invalid args `instrumentName` for command `import_csv_file`: invalid type: integer `5`, expected a string")"},
    {"SearchByCodeAndMarket", Given::OneImportedDay, "search_instruments",
     R"({"query":"72","marketCode":"JP","sectorCode":null})", std::string("[") + kInstrument7203 + "]"},
    {"PriceSummary", Given::OneImportedDay, "get_price_summary", R"({"instrumentId":1})",
     R"({"instrument_id":1,"price_count":1,"earliest_date":"2024-01-04","latest_date":"2024-01-04"})"},
    {"UpdateInstrument", Given::OneImportedDay, "update_instrument",
     R"({"request":{"id":1,"code":"7203","name":"Toyota","instrument_type":"etf"}})",
     R"({"id":1,"code":"7203","name":"Toyota","market_code":"JP","market_name":null,"sector_code":null,)"
     R"("sector_name":null,"instrument_type":"etf","listed_at":null,"delisted_at":null,"is_active":true})"},
    {"UpdateInstrumentWithoutCode", Given::OneImportedDay, "update_instrument", R"({"request":{"id":1}})",
     R"("invalid args `request` for command `update_instrument`: missing field `code`")"},
    {"AddCorporateAction", Given::OneImportedDay, "add_corporate_action",
     R"({"request":{"instrument_id":1,"action_type":"split","effective_date":"2024-01-05","ratio":"2"}})",
     std::string("[") + kSplit + "]"},
    {"ListCorporateActions", Given::OneDayAndOneSplit, "list_corporate_actions", R"({"instrumentId":1})",
     std::string("[") + kSplit + "]"},
    {"RebuildAdjustedPrices", Given::OneDayAndOneSplit, "rebuild_adjusted_prices", R"({"instrumentId":1})",
     R"({"instrument_id":1,"adjusted_count":1,"actions_applied":1})"},
    {"DeleteActionWithoutInstrument", Given::OneDayAndOneSplit, "delete_corporate_action", R"({"actionId":1})",
     R"("invalid args `instrumentId` for command `delete_corporate_action`: command delete_corporate_action missing required key instrumentId")"},
    {"DeleteAction", Given::OneDayAndOneSplit, "delete_corporate_action", R"({"actionId":1,"instrumentId":1})", "[]"},
    {"ListSourcesIgnoresOtherKeys", Given::OneImportedDay, "list_data_sources", R"({"extra":1})",
     std::string("[") + kSbiSource + "]"},
    {"SourceStatsKeyIsCaseExact", Given::OneImportedDay, "get_data_source_stats", R"({"SourceId":1})",
     R"("invalid args `sourceId` for command `get_data_source_stats`: command get_data_source_stats missing required key sourceId")"},
    {"SourceStats", Given::OneImportedDay, "get_data_source_stats", R"({"sourceId":1})",
     R"({"source_id":1,"price_count":1})"},
    {"ToggleSourceWithoutFlag", Given::OneImportedDay, "toggle_data_source", R"({"sourceId":1})",
     R"("invalid args `isEnabled` for command `toggle_data_source`: command toggle_data_source missing required key isEnabled")"},
    {"ToggleSource", Given::OneImportedDay, "toggle_data_source", R"({"sourceId":1,"isEnabled":false})",
     R"({"id":1,"source_type":"SbiHyperSbi2","source_name":"sbi_hyper_sbi2","config_json":null,"priority":2,)"
     R"("last_synced_at":"<time>","is_enabled":false})"},
    {"DeleteMissingSource", Given::OneImportedDay, "delete_data_source", R"({"sourceId":2})",
     R"("DataSource with id 2 not found")"},
    {"DeleteSource", Given::OneImportedDay, "delete_data_source", R"({"sourceId":1})", "null"},
};

// Runs commands through their table rows and the dispatcher, so argument reading and reply
// encoding are tested along with the command bodies.
class MarketRowsTest : public testing::MarketTest {
 protected:
  // The reply JSON (a failure arrives as a JSON string).
  std::string call(std::string_view command, std::string payload) {
    // The rows are held in a local because the iterator found below points into them and is used
    // until the command has run.
    const auto rows = market_command_rows();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const CommandRow& r) { return r.name == command; });
    if (row == rows.end()) return "<no row>";
    // This text remains if the command never answers. The callback writes to the local by
    // reference, so the answer has to arrive before run_command returns.
    std::string reply = "<no reply>";
    ManagedState managed;
    // The command works on the fixture's own database, the one that give() has filled.
    managed.db = state;
    run_command(
        *row, managed,
        InvokeCall{std::string(command), std::move(payload), [&](InvokeReply r) { reply = r.json; }, AppHandle{}});
    return reply;
  }

  // Prepares the state a case asks for. The import must come before the split, because it creates
  // the instrument 1 that the action refers to.
  void give(Given given) {
    if (given == Given::Nothing) return;
    auto imported = import_text(one_day_file());
    ASSERT_TRUE(imported.has_value()) << imported.error().text;
    // The split takes effect the day after the only stored day, so that day lies before it and the
    // rebuild case counts one adjusted day and one applied action.
    if (given == Given::OneDayAndOneSplit) add_action(1, CorporateActionType::Split, "2024-01-05", "2");
  }
};

TEST_F(MarketRowsTest, EveryCommandIsRegisteredOnce) {
  std::vector<std::string> names;
  // Names are counted over the table of all commands, so a second row of the same name outside the
  // market rows would be noticed too.
  for (const CommandRow& row : all_command_rows()) names.emplace_back(row.name);
  for (const char* name :
       {"import_csv_file", "rebuild_adjusted_prices", "list_corporate_actions", "add_corporate_action",
        "delete_corporate_action", "list_data_sources", "get_data_source_stats", "toggle_data_source",
        "delete_data_source", "search_instruments", "get_price_summary", "update_instrument"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  // The list above has twelve names. A new market command changes this size and needs its name
  // added to the list as well.
  EXPECT_EQ(market_command_rows().size(), 12u);
}

// Adds the case parameter in a class of its own, so the registration test on the base fixture runs
// once and not once per case.
class MarketRowCase : public MarketRowsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(MarketRowCase, ArgumentsByKeyInTableOrder) {
  const Case& c = GetParam();
  // A failed assertion inside give() ends only that function; the call below still runs and may
  // then report a second failure.
  give(c.given);
  EXPECT_EQ(without_times(call(c.command, c.payload)), c.expected) << c.command << " " << c.payload;
}

// The case's name becomes the last part of the test's name, as in
// Rows/MarketRowCase.ArgumentsByKeyInTableOrder/PriceSummary. GoogleTest therefore needs the names
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MarketRowCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvatro
