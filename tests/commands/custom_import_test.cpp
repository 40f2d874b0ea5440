// import_csv_custom and list_custom_mappings on an encrypted database: the checks before the database
// is touched, the whole reply, the source found or created by mapping name with its saved mapping, a
// disabled source refusing the import with nothing left behind, the listing's filter and order, and the
// columnMapping argument as the row reads it.
#include "commands/market/custom_import_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/command_rows.h"
#include "dispatch/dispatcher.h"
#include "market_fixture.h"
#include "tests/adapters/fixtures.h"

namespace kelvatro {
namespace {

using testing::bytes_of;
using testing::failure_of;
using testing::read_fixture;
using testing::reply_of;
using Strings = std::vector<std::string>;

// The six numbers are the zero-based date, open, high, low, close and volume columns, in that
// order; the closing true says the file starts with a header line. This mapping fits kTwoDays and
// is import_custom's default.
const ColumnMapping kHyphen{0, 1, 2, 3, 4, 5, DateFormat::HyphenYmd, CsvDelimiter::Comma, true};
const ColumnMapping kHyphenTab{0, 1, 2, 3, 4, 5, DateFormat::HyphenYmd, CsvDelimiter::Tab, true};
// Two consecutive weekdays, so an import stores two rows. The one-letter headers do no harm,
// because the mapping finds columns by index and not by name.
const std::string kTwoDays = "Date,O,H,L,C,V\n2024-01-04,100,110,90,105,1000\n2024-01-05,105,115,100,110,2000\n";

// Expected JSON comes from the same writer the program uses, so these tests pin which name and
// mapping are stored or listed, not how the JSON is spelled.
std::string saved_json(std::string_view name, const ColumnMapping& mapping) {
  return write_saved_mapping(SavedMapping{std::string(name), mapping});
}

// Direct calls, dispatched rows and the SQL checks all work on the fixture's one database, so what
// one step stores the next one sees. Ids count up within a test, and several expectations rely on
// the first source or instrument being 1.
class CustomImportTest : public testing::MarketTest {
 protected:
  // The order differs from run_custom_import's: mapping and mapping name come right after the
  // text, so a test can vary them and leave the instrument at 7203. No chosen market is passed on;
  // the last test calls run_custom_import itself for that.
  CommandReply import_custom(const std::string& text, const ColumnMapping& mapping = kHyphen,
                             std::optional<std::string> mapping_name = std::nullopt, std::string_view code = "7203",
                             std::optional<std::string> name = std::nullopt,
                             std::optional<std::string> type = std::nullopt,
                             std::optional<std::string> market_name = std::nullopt) {
    return run_custom_import(*state, bytes_of(text), code, name, type, market_name, mapping, mapping_name, false);
  }

  std::string listed() { return reply_of(list_custom_mappings(*state)); }
  // Tells two absences apart: "-" is an instrument stored without a market, while "<no row>" from
  // query means that the instrument does not exist.
  std::string market_of(const std::string& code) {
    return query("SELECT coalesce(market_code, '-') FROM instruments WHERE code = '" + code + "'");
  }

  // A row of the custom-mapping area run as the dispatcher runs it; the reply JSON.
  std::string call(std::string_view command, std::string payload) {
    // The list needs a name of its own, since the iterator found below points into it and is used
    // until run_command returns.
    const auto rows = custom_mapping_command_rows();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const CommandRow& r) { return r.name == command; });
    if (row == rows.end()) return "<no row>";
    // The callback writes into this local by reference and the value is read as soon as
    // run_command returns. A command that had not answered by then would show as "<no reply>".
    std::string reply = "<no reply>";
    ManagedState managed;
    managed.db = state;
    run_command(
        *row, managed,
        InvokeCall{std::string(command), std::move(payload), [&](InvokeReply r) { reply = r.json; }, AppHandle{}});
    return reply;
  }

  // One "id|name|mapping|enabled" entry per source, as in "1|custom_csv|null|1". IFNULL is needed
  // because || with a NULL gives NULL and group_concat skips NULLs, so a source without a mapping
  // would vanish from the text. The inner SELECT puts the rows in id order.
  std::string sources() {
    return query(
        "SELECT group_concat(id || '|' || source_name || '|' || IFNULL(config_json, 'null') || '|' || "
        "is_enabled, '; ') FROM (SELECT * FROM data_sources ORDER BY id)");
  }
};

TEST_F(CustomImportTest, ChecksBeforeTheDatabaseLeaveItUntouched) {
  ColumnMapping repeated = kHyphen;
  // Columns 0 and 2 are now both used twice, by date and open and by high and low. The expected
  // message names column 0, so the check stops at the first repeat.
  repeated.open_col = 0;
  repeated.high_col = 2;
  repeated.low_col = 2;
  struct Case {
    const char* what;
    std::string code;
    std::optional<std::string> name;
    std::optional<std::string> market;
    std::string file;
    ColumnMapping mapping;
    std::string expected;
  };
  // The code's limit counts bytes: seven characters of three bytes make 21 and are refused, while
  // 20 hyphens pass the length check and fail only as a code.
  const std::string kanji_7 = "東京証券取引所";  // 7 characters, 21 bytes
  // Some cases carry two faults to fix the order of the checks: the empty code is reported
  // although the mapping repeats columns too. In the last case the slashed date does not match
  // HyphenYmd, so the only record is skipped and the file counts as empty.
  const Case cases[] = {
      {"21 bytes of code", std::string(21, '7'), std::nullopt, std::nullopt, kTwoDays, kHyphen,
       "Instrument code must be 20 characters or less"},
      {"7 characters of 3 bytes", kanji_7, std::nullopt, std::nullopt, kTwoDays, kHyphen,
       "Instrument code must be 20 characters or less"},
      {"20 bytes pass on to the code check", std::string(20, '-'), std::nullopt, std::nullopt, kTwoDays, kHyphen,
       "Invalid instrument code: " + std::string(20, '-')},
      {"101 characters of name after trimming", "7203", " " + std::string(101, 'n') + " ", std::nullopt, kTwoDays,
       kHyphen, "Instrument name must be 100 characters or less"},
      {"101 characters of market name", "7203", std::nullopt, std::string(101, 'm'), kTwoDays, kHyphen,
       "Market name must be 100 characters or less"},
      {"the code is normalised before the columns are checked", "", std::nullopt, std::nullopt, kTwoDays, repeated,
       "Invalid instrument code: empty"},
      {"the first repeated column", "7203", std::nullopt, std::nullopt, kTwoDays, repeated,
       "Duplicate column assignment: column 0 assigned to multiple fields"},
      {"a header line alone", "7203", std::nullopt, std::nullopt, "Date,O,H,L,C,V\n", kHyphen,
       "Empty CSV: no data rows found"},
      {"every record skipped", "7203", std::nullopt, std::nullopt, "Date,O,H,L,C,V\n2024/01/04,1,1,1,1,1\n", kHyphen,
       "Empty CSV: no data rows found"},
  };
  for (const auto& c : cases) {
    // A mapping name is always given, so an import that got too far would leave a source behind as
    // well as an instrument.
    EXPECT_EQ(failure_of(import_custom(c.file, c.mapping, "saved", c.code, c.name, std::nullopt, c.market)), c.expected)
        << c.what;
  }
  // The sum is zero only if both tables are empty, and it is taken after the whole loop, so a
  // leftover from any case fails here.
  EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM instruments) + (SELECT COUNT(*) FROM data_sources)"), "0");
}

TEST_F(CustomImportTest, ReplyStoresFileOrderAndDiagnosesTheDates) {
  // Newest first, with two lines that store nothing: the one with three cells gives a warning, the
  // one with dashes for prices does not. The header counts as row 1, so the short line is row 3.
  const std::string file =
      "Date,O,H,L,C,V\n"
      "2024-01-15,105,115,100,110,2000\n"
      "2024-01-12,1,1\n"
      "2024-01-11,-,-,-,-,0\n"
      "2024-01-05,100,110,90,105,1000\n";
  // The gap is measured between the dates that were stored: from Friday the 5th to Monday the 15th
  // there are five weekdays in between, the 8th to the 12th. The code loses its ".T" before it is
  // stored and replied.
  EXPECT_EQ(reply_of(import_custom(file, kHyphen, std::nullopt, "7203.T", "  ")),
            "{\"instrument_id\":1,\"instrument_code\":\"7203\",\"source_type\":\"custom_csv\",\"row_count\":2,"
            "\"warnings\":[\"Row 3: expected at least 6 columns, got 3\"],\"detected_format\":\"Custom CSV\","
            "\"date_range\":[\"2024-01-05\",\"2024-01-15\"],\"has_adjusted_prices\":false,\"gap_count\":1,"
            "\"gap_details\":[\"2024-01-05 -> 2024-01-15 (5 business days)\"],\"ohlc_warnings\":[],"
            "\"estimated_market\":null}");
  // A blank name gives the code; no market is guessed for a custom file.
  EXPECT_EQ(query("SELECT code || '|' || name || '|' || IFNULL(market_code, 'null') || '|' || instrument_type "
                  "FROM instruments"),
            "7203|7203|null|stock");
  // Raw rows get their ids in file order, so the newest comes first here, while the adjusted rows
  // below are expected by date.
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || close, ', ') FROM (SELECT * FROM daily_prices_raw ORDER BY id)"),
            "2024-01-15 110, 2024-01-05 105");
  EXPECT_EQ(adjusted_rows(1), (Strings{"2024-01-05 100 110 90 105 1000", "2024-01-15 105 115 100 110 2000"}));
  EXPECT_EQ(query("SELECT last_synced_at IS NOT NULL FROM data_sources"), "1");
}

TEST_F(CustomImportTest, InstrumentTextsAsGiven) {
  // 103 characters in all, but 100 once trimmed, so the length check accepts it. The name is then
  // stored with its blanks: trimming serves the check and the test for a blank name, not the
  // stored text.
  const std::string name_100 = "  " + std::string(100, 'n') + " ";
  // The type "fund" is stored as "stock", the same value a missing type gets, whereas "etf" below
  // is kept.
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, std::nullopt, "7203", name_100, "fund", "Prime").has_value());
  EXPECT_EQ(query("SELECT name || '|' || instrument_type || '|' || market_name FROM instruments"),
            name_100 + "|stock|Prime");
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, std::nullopt, "9984", std::nullopt, "etf").has_value());
  EXPECT_EQ(query("SELECT name || '|' || instrument_type FROM instruments WHERE code = '9984'"), "9984|etf");
}

TEST_F(CustomImportTest, TheSourceIsFoundByMappingNameAndHoldsTheLastMapping) {
  // Unnamed imports share one source, which holds no mapping.
  ASSERT_TRUE(import_custom(kTwoDays).has_value());
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, std::nullopt, "9984").has_value());
  EXPECT_EQ(sources(), "1|custom_csv|null|1");

  // The date is not in kTwoDays, so a raw row for 2024-01-08 can only come from this file. The
  // query further down uses it to show that the second "My broker" import went into source 2.
  const std::string tab_file = "Date\tO\tH\tL\tC\tV\n2024-01-08\t1\t1\t1\t1\t1\n";
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, "My broker").has_value());
  ASSERT_TRUE(import_custom(tab_file, kHyphenTab, "My broker").has_value());
  // An empty name is no name (the shared source, no mapping saved), and the name "custom_csv" saves
  // into the shared source.
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, "").has_value());
  // Importing twice under one name leaves one source, whose mapping is now the tab one. The first
  // mapping is replaced, not kept beside it.
  EXPECT_EQ(sources(), "1|custom_csv|null|1; 2|My broker|" + saved_json("My broker", kHyphenTab) + "|1");
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, "custom_csv").has_value());
  EXPECT_EQ(sources(), "1|custom_csv|" + saved_json("custom_csv", kHyphen) + "|1; 2|My broker|" +
                           saved_json("My broker", kHyphenTab) + "|1");
  EXPECT_EQ(query("SELECT COUNT(*) FROM daily_prices_raw WHERE source_id = 2 AND date = '2024-01-08'"), "1");
  // Source 1 is listed only now that it holds a mapping; the unnamed imports had left it without
  // one.
  EXPECT_EQ(listed(), "[" + saved_json("custom_csv", kHyphen) + "," + saved_json("My broker", kHyphenTab) + "]");
}

// A mapping is saved under its name trimmed, of at most 100 characters; a name that trims to nothing
// saves no mapping. A refused name stores nothing.
TEST_F(CustomImportTest, TheMappingNameIsTrimmedAndAtMostAHundredCharacters) {
  // 400 bytes of UTF-8 but 100 characters. A limit counted in bytes would refuse it, so this case
  // holds the mapping name's limit to characters.
  const std::string emoji_100 = [] {
    std::string out;
    for (int i = 0; i < 100; ++i) out += "😀";
    return out;
  }();
  struct Case {
    const char* what;
    std::string name;
    std::string expected;  // the failure text, or the sources after the import
  };
  const Case cases[] = {
      {"101 characters after trimming", "  " + std::string(101, 'm') + " ",
       "Mapping name must be 100 characters or less"},
      {"a megabyte", std::string(1 << 20, 'm'), "Mapping name must be 100 characters or less"},
      {"blank: no mapping saved", " \u3000\t ", "1|custom_csv|null|1"},
      {"trimmed", "\u3000 My broker \n", "1|My broker|" + saved_json("My broker", kHyphen) + "|1"},
      {"100 characters of four bytes, blanks around", " " + emoji_100 + " ",
       "1|" + emoji_100 + "|" + saved_json(emoji_100, kHyphen) + "|1"},
  };
  for (const auto& c : cases) {
    // Price rows go before the instruments and sources they refer to. Clearing sqlite_sequence
    // restarts the ids, without which the expected "1|" would hold only for the first case that
    // stores something.
    exec(
        "DELETE FROM daily_prices_adjusted; DELETE FROM daily_prices_raw; DELETE FROM instruments; "
        "DELETE FROM data_sources; DELETE FROM sqlite_sequence");
    auto reply = import_custom(kTwoDays, kHyphen, c.name);
    // The start of the expected text picks the branch, so a refusal worded differently would be
    // compared with the list of sources instead.
    if (c.expected.starts_with("Mapping name")) {
      EXPECT_EQ(failure_of(reply), c.expected) << c.what;
      EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM instruments) + (SELECT COUNT(*) FROM data_sources)"), "0")
          << c.what;
    } else {
      ASSERT_TRUE(reply.has_value()) << c.what << ": " << failure_of(reply);
      EXPECT_EQ(sources(), c.expected) << c.what;
    }
  }
}

TEST_F(CustomImportTest, ADisabledSourceRefusesTheImportAndNothingIsLeftBehind) {
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, "My broker", "7203", "Toyota").has_value());
  // The old time stamp is a marker: an import that updated the source before being refused would
  // replace it.
  exec("UPDATE data_sources SET is_enabled = 0, last_synced_at = '2000-01-01 00:00:00'");
  const std::string before = sources();
  const std::string newer = "Date\tO\tH\tL\tC\tV\n2024-01-08\t1\t1\t1\t1\t1\n";
  // The first attempt would add an instrument and the second would rename an existing one. Both
  // also bring another mapping and a new date, so each kind of write would show in the checks
  // below.
  EXPECT_EQ(failure_of(import_custom(newer, kHyphenTab, "My broker", "9984", "SoftBank")), "data_source_disabled");
  EXPECT_EQ(failure_of(import_custom(newer, kHyphenTab, "My broker", "7203", "Renamed")), "data_source_disabled");
  EXPECT_EQ(sources(), before);
  EXPECT_EQ(query("SELECT group_concat(code || ' ' || name) FROM instruments"), "7203 Toyota");
  EXPECT_EQ(query("SELECT COUNT(*) FROM daily_prices_raw"), "2");
  EXPECT_EQ(query("SELECT last_synced_at FROM data_sources"), "2000-01-01 00:00:00");
  // Another name is not blocked.
  EXPECT_TRUE(import_custom(newer, kHyphenTab, "Other").has_value());
}

TEST_F(CustomImportTest, ListingKeepsReadableMappingsInIdOrder) {
  EXPECT_EQ(listed(), "[]");
  const std::string stored_b = saved_json("B inside", kHyphenTab);
  // The listing rewrites what it read: the array form comes back as the object form.
  const std::string stored_a = R"(["A inside",[0,1,2,3,4,5,"HyphenYmd",{"Comma":null},true]])";
  // Ids run from 1 to 5 in this order. Only b and a are listed: the others have no mapping, an
  // unreadable one, or another source type. Source b is disabled and still listed, and the names
  // shown are those inside the JSON, not source_name. The JSON goes straight into the SQL text, so
  // it must hold no single quote.
  exec(
      "INSERT INTO data_sources (source_type, source_name, config_json, priority, is_enabled) VALUES "
      "('custom_csv', 'b', '" +
      stored_b +
      "', 1, 0), "
      "('custom_csv', 'null', NULL, 1, 1), "
      "('custom_csv', 'broken', '{\"name\":\"x\"}', 1, 1), "
      "('sbi_hyper_sbi2', 'sbi', '" +
      stored_b +
      "', 1, 1), "
      "('custom_csv', 'a', '" +
      stored_a + "', 1, 1)");
  EXPECT_EQ(listed(), "[" + stored_b + "," + saved_json("A inside", kHyphen) + "]");
  // An import under the broken mapping's name overwrites it, after which it is listed.
  ASSERT_TRUE(import_custom(kTwoDays, kHyphen, "broken").has_value());
  // The overwritten source keeps id 3, which places it between b and a rather than at the end.
  EXPECT_EQ(listed(),
            "[" + stored_b + "," + saved_json("broken", kHyphen) + "," + saved_json("A inside", kHyphen) + "]");
}

TEST_F(CustomImportTest, FixturesEndToEnd) {
  // This first import creates instrument 1 under the default code, so the second one, for 9984, is
  // the instrument 2 that the query below asks for.
  auto spreadsheet = import_custom(read_fixture("custom_mapping/spreadsheet_tab_utf16le.txt"),
                                   ColumnMapping{0, 1, 2, 3, 4, 5, DateFormat::SlashDmy, CsvDelimiter::Tab, true});
  ASSERT_TRUE(spreadsheet.has_value()) << failure_of(spreadsheet);
  EXPECT_NE(spreadsheet->find(R"("date_range":["2024-01-05","2024-01-25"])"), std::string::npos) << *spreadsheet;
  auto japanese = import_custom(read_fixture("custom_mapping/japanese_header_newest_first.csv"),
                                ColumnMapping{1, 3, 4, 5, 2, 6, DateFormat::JapaneseYmd, CsvDelimiter::Comma, true},
                                std::nullopt, "9984");
  ASSERT_TRUE(japanese.has_value()) << failure_of(japanese);
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || open || ' ' || close) FROM (SELECT * FROM daily_prices_raw "
                  "WHERE instrument_id = 2 ORDER BY id)"),
            "2024-01-15 2500 2520,2024-01-05 2470 2490");
}

TEST_F(CustomImportTest, RowsReadTheMappingArgument) {
  std::string bytes = "[";
  // The size test leaves out the comma before the first number, when only "[" is there. Reading
  // through unsigned char keeps each value within 0 to 255.
  for (unsigned char c : kTwoDays) bytes += (bytes.size() > 1 ? "," : "") + std::to_string(c);
  bytes += "]";
  // Left open after the key: each case that uses it adds the mapping's value, any further
  // arguments and the closing brace.
  const std::string head = R"({"fileBytes":)" + bytes + R"(,"instrumentCode":"7203","columnMapping":)";
  const std::string fields = R"("date_col":0,"open_col":1,"high_col":2,"low_col":3,"close_col":4,"volume_col":5,)";
  const std::string bad = "\"invalid args `columnMapping` for command `import_csv_custom`: ";
  struct Case {
    const char* what;
    std::string payload;
    std::string expected;  // the reply, or its start
  };
  // Arguments are read in a fixed order: with a bad mapping and a bad name the mapping is
  // reported, and once the mapping is valid, here in its array form, the name is. Only the first
  // case gets as far as importing.
  const Case cases[] = {
      {"a unit-variant object",
       head + "{" + fields +
           R"("date_format":{"HyphenYmd":null},"delimiter":"Comma",)"
           R"("has_header":true},"saveMappingName":"m"})",
       R"({"instrument_id":1,"instrument_code":"7203","source_type":"custom_csv","row_count":2,)"},
      {"a variant in lower case",
       head + "{" + fields +
           R"("date_format":"hyphenymd","delimiter":"Comma",)"
           R"("has_header":true}})",
       bad + "unknown variant `hyphenymd`, expected one of `SlashYmd`, `HyphenYmd`, `JapaneseYmd`, `SlashDmy`, "
             "`SlashMdy`\""},
      {"a repeated key",
       head + "{" + fields +
           R"("date_format":"HyphenYmd","delimiter":"Comma","has_header":true,)"
           R"("volume_col":5}})",
       bad + "duplicate field `volume_col`\""},
      {"no mapping", R"({"fileBytes":[],"instrumentCode":"7203"})",
       bad + "command import_csv_custom missing required key columnMapping\""},
      {"the mapping before the name", head + R"(8,"saveMappingName":1})",
       bad + "invalid type: integer `8`, expected struct ColumnMapping\""},
      {"then the name", head + R"([0,1,2,3,4,5,"HyphenYmd","Comma",true],"saveMappingName":1})",
       "\"invalid args `saveMappingName` for command `import_csv_custom`: invalid type: integer `1`, expected a "
       "string\""},
  };
  for (const auto& c : cases) {
    const std::string reply = call("import_csv_custom", c.payload);
    EXPECT_EQ(reply.substr(0, c.expected.size()), c.expected) << c.what << "\n" << reply;
  }
  // The one saved mapping is from the first case. Its {"HyphenYmd":null} is written back in the
  // plain form.
  EXPECT_EQ(call("list_custom_mappings", "{}"), "[" + saved_json("m", kHyphen) + "]");

  std::vector<std::string> names;
  for (const CommandRow& row : all_command_rows()) names.emplace_back(row.name);
  for (const char* name : {"import_csv_custom", "list_custom_mappings", "preview_csv_file"}) {
    // Exactly one, so a command left out of the full table fails here, and so does one registered
    // twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
}

// A custom layout decides no market: the one chosen on the form is the instrument's, and a re-import
// without one keeps it.
TEST_F(CustomImportTest, TheChosenMarketIsTheInstruments) {
  // Calls run_custom_import directly because the chosen market is its last argument, which
  // import_custom does not pass.
  auto run = [&](std::string_view code, std::optional<std::string> market) {
    return run_custom_import(*state, bytes_of(kTwoDays), code, std::nullopt, std::nullopt, std::nullopt, kHyphen,
                             std::nullopt, false, market);
  };
  ASSERT_TRUE(run("NVDA", "US").has_value());
  EXPECT_EQ(market_of("NVDA"), "US");
  ASSERT_TRUE(run("NVDA", std::nullopt).has_value());
  EXPECT_EQ(market_of("NVDA"), "US");
  ASSERT_TRUE(run("SONY", std::nullopt).has_value());
  EXPECT_EQ(market_of("SONY"), "-");
  // Market codes are matched by case, and the refusal comes before the instrument is created: the
  // next line expects no row at all, not a row without a market.
  EXPECT_EQ(failure_of(run("AMD", "us")), "Invalid market code: us (expected JP or US)");
  EXPECT_EQ(market_of("AMD"), "<no row>");
}

}  // namespace
}  // namespace kelvatro
