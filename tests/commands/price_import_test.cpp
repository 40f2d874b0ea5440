// import_csv_file end to end on an encrypted database: the length checks before the file is read, the
// whole reply, the layout's data source (created, reused, stamped, disabled), the instrument's texts,
// the adjusted series of the US file against the rebuilt one, and that a failed import changes nothing.
#include "commands/market/price_import_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "adapters/broker_csv.h"
#include "commands/backtest/run_prices.h"
#include "commands/market/adjusted_price_rebuild.h"
#include "market_fixture.h"
#include "tests/adapters/fixtures.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::dec;
using testing::failure_of;
using testing::reply_of;
using testing::sbi_file;
using testing::us_file;
using Strings = std::vector<std::string>;

class ImportTest : public testing::MarketTest {};

const std::string kTwoSbiDays = sbi_file({"2024/01/04,100,110,90,105,1000", "2024/01/05,105,115,100,110,2000"});

TEST_F(ImportTest, LengthChecksComeBeforeTheFileIsRead) {
  struct Case {
    const char* what;
    std::string code;
    std::optional<std::string> name;
    std::optional<std::string> market;
    std::string expected;
  };
  const std::string full_width_7 = "７２０３７２０";  // 7 characters, 21 bytes
  const std::string full_width_6 = "７２０３７２";    // 6 characters, 18 bytes
  const Case cases[] = {
      {"21 ASCII bytes", std::string(21, '7'), std::nullopt, std::nullopt,
       "Instrument code must be 20 characters or less"},
      {"20 ASCII bytes pass on to the file", std::string(20, '7'), std::nullopt, std::nullopt,
       "Empty CSV: no data rows found"},
      {"seven full-width digits", full_width_7, std::nullopt, std::nullopt,
       "Instrument code must be 20 characters or less"},
      {"19 characters between two blanks, before trimming", " " + std::string(19, 'A') + " ", std::nullopt,
       std::nullopt, "Instrument code must be 20 characters or less"},
      {"101 characters of name", "7203", std::string(101, 'n'), std::nullopt,
       "Instrument name must be 100 characters or less"},
      {"100 characters of name between blanks", "7203", "  " + std::string(100, 'n') + "\u3000", std::nullopt,
       "Empty CSV: no data rows found"},
      {"101 characters of market name", "7203", "Toyota", std::string(101, 'm'),
       "Market name must be 100 characters or less"},
      {"the name is checked before the market name", "7203", std::string(101, 'n'), std::string(101, 'm'),
       "Instrument name must be 100 characters or less"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(import_text("", c.code, c.name, std::nullopt, c.market)), c.expected) << c.what;
  }
  // Six full-width digits pass the length check and fail normalisation.
  EXPECT_EQ(failure_of(import_text(kTwoSbiDays, full_width_6)), "Invalid instrument code: " + full_width_6);
  EXPECT_EQ(failure_of(import_text("a,b\n1,2\n")), "Unknown CSV format: could not detect source type from header");
  EXPECT_EQ(query("SELECT COUNT(*) FROM instruments"), "0");
}

TEST_F(ImportTest, ReplyCarriesRowsWarningsAndDiagnosis) {
  const std::string file =
      sbi_file({"2024/01/05,100,110,90,105,1000", "x,1,1,1,1,1", "2024/01/15,105,115,100,110,2000"});
  EXPECT_EQ(reply_of(import_text(file, "7203.T")),
            "{\"instrument_id\":1,\"instrument_code\":\"7203\",\"source_type\":\"sbi_hyper_sbi2\",\"row_count\":2,"
            "\"warnings\":[\"Row 3: Date parse error at row 3: x\"],\"detected_format\":\"SBI HYPER SBI 2\","
            "\"date_range\":[\"2024-01-05\",\"2024-01-15\"],\"has_adjusted_prices\":false,\"gap_count\":1,"
            "\"gap_details\":[\"2024-01-05 -> 2024-01-15 (5 business days)\"],\"ohlc_warnings\":[],"
            "\"estimated_market\":\"JP\"}");
  EXPECT_EQ(query("SELECT code || ' ' || name || ' ' || market_code || ' ' || instrument_type FROM instruments"),
            "7203 7203 JP stock");
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || open || ' ' || close || ' ' || volume, ', ') FROM "
                  "(SELECT * FROM daily_prices_raw ORDER BY date)"),
            "2024-01-05 100 105 1000, 2024-01-15 105 110 2000");
  EXPECT_EQ(adjusted_rows(1), (Strings{"2024-01-05 100 110 90 105 1000", "2024-01-15 105 115 100 110 2000"}));
}

TEST_F(ImportTest, TheLayoutsSourceIsCreatedOnceAndStampedByEveryImport) {
  ASSERT_TRUE(import_text(kTwoSbiDays).has_value());
  EXPECT_EQ(query("SELECT source_type || ' ' || source_name || ' ' || priority || ' ' || is_enabled FROM data_sources"),
            "sbi_hyper_sbi2 sbi_hyper_sbi2 " + std::to_string(default_priority(DataSourceType::SbiHyperSbi2)) + " 1");
  EXPECT_EQ(query("SELECT last_synced_at IS NOT NULL FROM data_sources"), "1");
  EXPECT_EQ(query("SELECT COUNT(*) FROM daily_prices_raw WHERE source_id = 1"), "2");

  exec("UPDATE data_sources SET last_synced_at = '2000-01-01 00:00:00'");
  ASSERT_TRUE(import_text(kTwoSbiDays, "9984").has_value());
  EXPECT_EQ(query("SELECT COUNT(*) FROM data_sources"), "1");
  EXPECT_EQ(query("SELECT last_synced_at > '2000-01-01 00:00:00' FROM data_sources"), "1");
}

// The market chosen on the import form is the instrument's where the file's layout decides none (the
// international portal); a layout that decides one keeps it, and a text that is neither market is refused
// before the file is read.
TEST_F(ImportTest, TheChosenMarketIsTakenWhereTheLayoutDecidesNone) {
  const std::string portal = testing::read_fixture("investing_com_utf16le_bom.csv");
  const std::string broker = testing::sbi_file({"2024/01/05,1,1,1,1,1"});
  struct Case {
    const char* what;
    std::string file;
    std::string code;
    std::optional<std::string> chosen;
    const char* stored;  // the instrument's market, "-" for none, or the failure text
  };
  const Case cases[] = {
      {"the portal without a choice", portal, "AAPL", std::nullopt, "-"},
      {"the portal, US chosen", portal, "MSFT", "US", "US"},
      {"the portal, JP chosen", portal, "6758", "JP", "JP"},
      {"a broker's layout decides JP over the choice", broker, "7203", "US", "JP"},
      {"neither market", portal, "NVDA", "NASDAQ", "Invalid market code: NASDAQ (expected JP or US)"},
  };
  for (const Case& c : cases) {
    CommandReply reply = import_csv_file(*state, testing::bytes_of(c.file), c.code, std::nullopt, std::nullopt,
                                         std::nullopt, false, c.chosen);
    const std::string got =
        reply ? query("SELECT coalesce(market_code, '-') FROM instruments WHERE code = '" + c.code + "'")
              : failure_of(reply);
    EXPECT_EQ(got, c.stored) << c.what;
  }
  EXPECT_EQ(query("SELECT count(*) FROM instruments WHERE code = 'NVDA'"), "0");
}

TEST_F(ImportTest, ADisabledSourceRefusesTheImportAndNothingChanges) {
  ASSERT_TRUE(import_text(kTwoSbiDays, "7203", "Toyota", "etf", "Prime").has_value());
  exec("UPDATE data_sources SET is_enabled = 0");
  const std::string newer = sbi_file({"2024/01/05,1,1,1,1,1", "2024/01/08,1,1,1,1,1"});
  EXPECT_EQ(failure_of(import_text(newer, "7203", "Other", "reit", "Growth")), "data_source_disabled");
  EXPECT_EQ(failure_of(import_text(newer, "9984")), "data_source_disabled");
  EXPECT_EQ(query("SELECT group_concat(code || ' ' || name || ' ' || instrument_type || ' ' || market_name) "
                  "FROM instruments"),
            "7203 Toyota etf Prime");
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || close) FROM daily_prices_raw"), "2024-01-04 105,2024-01-05 110");
}

TEST_F(ImportTest, AFailedAdjustmentUndoesTheInstrumentSourceAndRawRows) {
  const std::int64_t instrument = add_instrument("7203", "Toyota");
  add_action(instrument, CorporateActionType::Split, "2030-01-01", "79228162514264337593543950335");
  add_action(instrument, CorporateActionType::ReverseSplit, "2030-01-01", "79228162514264337593543950335");
  EXPECT_EQ(failure_of(import_text(kTwoSbiDays, "7203", "Renamed")).substr(0, 52),
            "Split ratios out of range: the prices of 2024-01-04 ");
  EXPECT_EQ(query("SELECT name || ' ' || IFNULL(market_code, 'none') FROM instruments"), "Toyota none");
  EXPECT_EQ(query("SELECT COUNT(*) FROM data_sources"), "0");
  EXPECT_EQ(query("SELECT COUNT(*) FROM daily_prices_raw"), "0");
}

TEST_F(ImportTest, AFailedReimportLeavesTheEarlierRowsExactlyAsTheyWere) {
  ASSERT_TRUE(import_text(kTwoSbiDays, "7203", "Toyota").has_value());
  const std::string before = query("SELECT group_concat(date || ' ' || close || ' ' || volume) FROM daily_prices_raw");
  const std::string adjusted = query("SELECT group_concat(date || ' ' || adj_close) FROM daily_prices_adjusted");
  const std::int64_t instrument = std::stoll(query("SELECT id FROM instruments"));
  // Other values on the same dates (the user confirmed replacing them), and one more day, whose adjusted
  // series cannot be computed.
  add_action(instrument, CorporateActionType::Split, "2030-01-01", "79228162514264337593543950335");
  add_action(instrument, CorporateActionType::ReverseSplit, "2030-01-01", "79228162514264337593543950335");
  const std::string newer = sbi_file({"2024/01/04,1,1,1,1,7", "2024/01/05,1,1,1,1,7", "2024/01/08,1,1,1,1,7"});
  EXPECT_EQ(failure_of(import_text(newer, "7203", "Renamed", std::nullopt, std::nullopt, true)).substr(0, 52),
            "Split ratios out of range: the prices of 2024-01-04 ");
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || close || ' ' || volume) FROM daily_prices_raw"), before);
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || adj_close) FROM daily_prices_adjusted"), adjusted);
  EXPECT_EQ(query("SELECT name FROM instruments"), "Toyota");
  // Nothing of the failed import is left open on the connection.
  EXPECT_NE(sqlite3_get_autocommit(db), 0);
}

// An import enlarges the connection's page cache for its transaction only, and its pages are all in the
// file once it is kept: a failure in its last statement (the source's stamp) undoes the instrument,
// source, raw and adjusted rows; then a kept import's rows are read again through a new connection.
// After both the cache has the size the connection had.
TEST_F(ImportTest, AFailedLastStatementUndoesEverythingAndTheCacheComesBack) {
  exec("PRAGMA cache_size=-1000");
  std::string file = sbi_file({});
  for (int i = 0; i < 3000; ++i) {
    std::string date = format_date(Date{Date::from_ymd(2000, 1, 3).days + std::chrono::days{i}});
    std::replace(date.begin(), date.end(), '-', '/');
    file += date + ",100,110,90,105,0,0,0,0," + std::to_string(1000 + i) + "\n";
  }
  exec(
      "CREATE TEMP TRIGGER refuse_stamp BEFORE UPDATE OF last_synced_at ON main.data_sources "
      "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END");
  EXPECT_EQ(failure_of(import_text(file, "7203")), "A database error occurred");
  EXPECT_EQ(query("PRAGMA cache_size"), "-1000");
  for (const char* table : {"instruments", "data_sources", "daily_prices_raw", "daily_prices_adjusted"}) {
    EXPECT_EQ(query(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
  }
  EXPECT_NE(sqlite3_get_autocommit(db), 0);

  exec("DROP TRIGGER refuse_stamp");
  ASSERT_TRUE(import_text(file, "7203").has_value());
  EXPECT_EQ(query("PRAGMA cache_size"), "-1000");
  auto reopened = testing::open_migrated_database(dir.path / "kelvatro.db");
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(testing::query_text(reopened->get(), "SELECT COUNT(*) || ' ' || SUM(volume) FROM daily_prices_raw"),
            "3000 " + std::to_string(3000 * 1000 + 2999 * 3000 / 2));
  EXPECT_EQ(testing::query_text(reopened->get(),
                                "SELECT COUNT(*) || ' ' || MIN(id) || ' ' || MAX(id) FROM "
                                "daily_prices_adjusted"),
            "3000 1 3000");
}

TEST_F(ImportTest, InstrumentTextsAndWhatAReimportWithoutThemKeeps) {
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> market;
    std::string stored;  // name|type|market name
  };
  const Case cases[] = {
      {"all given, the name with its blanks", " Toyota ", "etf", "Prime", " Toyota |etf|Prime"},
      {"none given keeps them all", std::nullopt, std::nullopt, std::nullopt, " Toyota |etf|Prime"},
      {"blank texts and an unknown type count as not given", "\u3000 ", "Stock", "  ", " Toyota |etf|Prime"},
      {"a known type replaces", std::nullopt, "reit", std::nullopt, " Toyota |reit|Prime"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(import_text(kTwoSbiDays, "7203", c.name, c.type, c.market).has_value()) << c.what;
    EXPECT_EQ(query("SELECT name || '|' || instrument_type || '|' || IFNULL(market_name, 'null') FROM instruments"),
              c.stored)
        << c.what;
  }
  // A new instrument without texts takes the code as its name and the stock type.
  ASSERT_TRUE(import_text(kTwoSbiDays, "9984", "  ", "fund").has_value());
  EXPECT_EQ(query("SELECT name || '|' || instrument_type || '|' || IFNULL(market_name, 'null') FROM instruments "
                  "WHERE code = '9984'"),
            "9984|stock|null");
}

TEST_F(ImportTest, OfTwoRowsWithOneDateTheLaterWins) {
  ASSERT_TRUE(import_text(sbi_file({"2024/01/04,1,1,1,1,1", "2024/01/04,2,2,2,2,2"})).has_value());
  EXPECT_EQ(query("SELECT group_concat(close || ' ' || volume) FROM daily_prices_raw"), "2 2");
  EXPECT_EQ(adjusted_rows(1), Strings{"2024-01-04 2 2 2 2 2"});
}

TEST_F(ImportTest, ARepeatedDateIsWarnedAndTheCountIsOfTheRowsStored) {
  // A portal export with one day written twice (its second copy a few rows further down).
  auto reply = import_text(us_file({"2014-12-26,46.189999,46.290001,45.970001,46.000000,44.595097,6226400",
                                    "2014-12-29,45.849998,46.130001,45.759998,45.970001,44.566017,7426900",
                                    "2014-12-30,45.810001,45.990002,45.290001,45.439999,44.052193,9588600",
                                    "2014-12-29,45.849998,46.130001,45.759998,45.970001,44.566017,7426900",
                                    "2014-12-31,45.459999,45.650002,44.959999,44.970001,43.596550,10446300"}),
                           "ORCL");
  ASSERT_TRUE(reply.has_value()) << failure_of(reply);
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_raw"), "4");
  EXPECT_NE(reply->find("\"row_count\":4,"), std::string::npos) << *reply;
  EXPECT_NE(reply->find("\"warnings\":[\"Row 3: repeated date 2014-12-29; row 5 is stored instead\"]"),
            std::string::npos)
      << *reply;
  EXPECT_TRUE(reply->ends_with(",\"repeated_date_count\":1}")) << *reply;
}

TEST_F(ImportTest, AUsFileMergesItsAdjustedClosesIntoTheKeptOnes) {
  auto first = import_text(us_file({"2024-01-04,100,110,90,100,50,1001"}), "AAPL");
  ASSERT_TRUE(first.has_value()) << failure_of(first);
  EXPECT_NE(first->find("\"has_adjusted_prices\":true"), std::string::npos);
  EXPECT_NE(first->find("\"estimated_market\":\"US\""), std::string::npos);
  EXPECT_EQ(adjusted_rows(1), Strings{"2024-01-04 50.0 55.0 45.0 50 2002"});

  // Another day: the earlier file's day stays.
  ASSERT_TRUE(import_text(us_file({"2024-01-05,100,100,100,100,40,1"}), "AAPL").has_value());
  EXPECT_EQ(adjusted_rows(1), (Strings{"2024-01-04 50.0 55.0 45.0 50 2002", "2024-01-05 40.0 40.0 40.0 40 2"}));
  // The same day again: the newer file's close replaces the kept one.
  ASSERT_TRUE(import_text(us_file({"2024-01-04,100,110,90,100,25,1001"}), "AAPL").has_value());
  EXPECT_EQ(adjusted_rows(1), (Strings{"2024-01-04 25.00 27.50 22.50 25 4004", "2024-01-05 40.0 40.0 40.0 40 2"}));

  // Another layout's days are copies of their raw days; where it replaces a file's day, that day's
  // adjusted close is forgotten with the raw row it belonged to.
  ASSERT_TRUE(import_text(sbi_file({"2024/01/05,100,100,100,100,7", "2024/01/08,98,98,98,98,8"}), "AAPL").has_value());
  EXPECT_EQ(adjusted_rows(1), (Strings{"2024-01-04 25.00 27.50 22.50 25 4004", "2024-01-05 100 100 100 100 7",
                                       "2024-01-08 98 98 98 98 8"}));
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || adj_close) FROM file_adjusted_closes"), "2024-01-04 25");
  EXPECT_EQ(query("SELECT market_code FROM instruments"), "JP");
}

// A US portal's whole history, then a file of its last year alone under the same code: a run over the
// whole history still reads the file's adjusted series of every day.
TEST_F(ImportTest, ATopUpKeepsTheWholeAdjustedHistoryARunReads) {
  const std::string history = us_file({
      "2013-12-30,36.959999,37.299999,36.810001,37.200001,34.451698,12345600",
      "2013-12-31,37.310001,38.349998,37.299999,38.259998,35.433403,23456700",
      "2014-01-02,37.779999,38.000000,37.540001,37.840000,35.044437,19876500",
      "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.840710,15432100",
  });
  const std::string last_year = us_file({
      "2014-01-02,37.779999,38.000000,37.540001,37.840000,35.044437,19876500",
      "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.840710,15432100",
  });
  ASSERT_TRUE(import_text(history, "ORCL").has_value());
  const std::vector<std::string> whole = adjusted_rows(1);
  ASSERT_TRUE(import_text(last_year, "ORCL").has_value());
  EXPECT_EQ(adjusted_rows(1), whole);

  auto loaded = load_backtest_prices(db, 1, day("2013-12-30"), day("2014-01-03"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
  ASSERT_EQ(loaded->bars.size(), 4u);
  EXPECT_EQ(to_string(loaded->bars.front().close), "34.451698");
  EXPECT_EQ(to_string(loaded->bars.back().close), "34.840710");
  EXPECT_EQ(adjustment_method_text(loaded->adjustment_method), "file_adjusted");
  EXPECT_FALSE(loaded->price_warning.has_value());
}

// A top-up downloaded after a dividend or a split gives the days it shares with the history lower
// closes in one proportion; the history's other days follow it, so the series a run reads has no step
// where the two files meet: across that day it moves as the history did, and the top-up's days are its
// own closes.
TEST_F(ImportTest, ATopUpDownloadedAfterADividendOrASplitLeavesNoStep) {
  const std::string history = us_file({
      "2013-12-30,36.959999,37.299999,36.810001,37.200001,34.451698,12345600",
      "2013-12-31,37.310001,38.349998,37.299999,38.259998,35.433403,23456700",
      "2014-01-02,37.779999,38.000000,37.540001,37.840000,35.044437,19876500",
      "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.840710,15432100",
  });
  struct Case {
    const char* what;
    std::string top_up;
    const char* first_close;  // the history's first day, after the top-up
  };
  const Case cases[] = {
      {"a dividend: 1 % lower",
       us_file({"2014-01-02,37.779999,38.000000,37.540001,37.840000,34.693993,19876500",
                "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.492303,15432100",
                "2014-01-06,37.619999,37.700001,37.000000,37.200000,33.712000,11111100"}),
       "34.107181383741847529181307721"},
      {"a 2:1 split",
       us_file({"2014-01-02,18.889999,19.000000,18.770001,18.920000,17.522219,39753000",
                "2014-01-03,18.940001,18.975000,18.799999,18.809999,17.420355,30864200",
                "2014-01-06,18.809999,18.850000,18.500000,18.600000,16.856000,22222200"}),
       "17.225849491543037201596361785"},
      {"a 2:1 split to the last digit: the carried closes are exact, and still stored as carried",
       us_file({"2014-01-02,18.889999,19.000000,18.770001,18.920000,17.5222185,39753000",
                "2014-01-03,18.940001,18.975000,18.799999,18.809999,17.420355,30864200",
                "2014-01-06,18.809999,18.850000,18.500000,18.600000,16.856000,22222200"}),
       "17.225849"},
  };
  int count = 0;
  for (const Case& c : cases) {
    // One instrument a case.
    const std::string code = "ORCL" + std::to_string(++count);
    ASSERT_TRUE(import_text(history, code).has_value()) << c.what;
    const std::int64_t instrument = std::stoll(query("SELECT id FROM instruments WHERE code = '" + code + "'"));
    auto before = load_backtest_prices(db, instrument, day("2013-12-30"), day("2014-01-03"));
    ASSERT_TRUE(before.has_value()) << c.what;
    ASSERT_TRUE(import_text(c.top_up, code).has_value()) << c.what;
    auto after = load_backtest_prices(db, instrument, day("2013-12-30"), day("2014-01-06"));
    ASSERT_TRUE(after.has_value()) << after.error().text;
    ASSERT_EQ(after->bars.size(), 5u) << c.what;
    EXPECT_EQ(adjustment_method_text(after->adjustment_method), "file_adjusted") << c.what;
    EXPECT_FALSE(after->price_warning.has_value()) << c.what;
    EXPECT_EQ(after->bars[0].close, dec(c.first_close)) << c.what;
    // The carried days read back as carried: a later top-up's check tells them from closes a file wrote.
    auto stored = list_file_adjusted_closes(db, instrument);
    ASSERT_TRUE(stored.has_value()) << c.what;
    ASSERT_EQ(stored->size(), 5u) << c.what;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_GE((*stored)[i].adj_close.scale(), 20u) << c.what << ", day " << i;
    for (std::size_t i = 2; i < 5; ++i) EXPECT_LE((*stored)[i].adj_close.scale(), 7u) << c.what << ", day " << i;
    // Each day's move is the history's own up to the file's first day, to the decimal range (without the
    // carried basis the move into the file's first day is off by 1 % or by half).
    for (std::size_t i = 1; i < 3; ++i) {
      const Decimal was = *checked_div(before->bars[i].close, before->bars[i - 1].close);
      const Decimal is = *checked_div(after->bars[i].close, after->bars[i - 1].close);
      EXPECT_LT(abs(*checked_sub(is, was)), dec("0.00000000000000000001")) << c.what << ", day " << i;
    }
    // The top-up's own days are its closes, and its open, high and low follow them.
    const auto parsed_top_up =
        parse_broker_csv(std::span(reinterpret_cast<const std::uint8_t*>(c.top_up.data()), c.top_up.size()), code);
    ASSERT_TRUE(parsed_top_up.has_value()) << c.what;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(after->bars[i + 2].close, (*parsed_top_up->adjusted_closes)[i]) << c.what << ", day " << i;
    }
  }
}

// A second top-up that reaches further back than the first, downloaded after one more dividend: the
// days the first one carried over follow the second's basis too, so the history's own moves hold across
// both joins.
TEST_F(ImportTest, ASecondTopUpReachingFurtherBackFollowsItsBasisToo) {
  const char* const raw[] = {
      "2013-12-30,36.959999,37.299999,36.810001,37.200001,", "2013-12-31,37.310001,38.349998,37.299999,38.259998,",
      "2014-01-02,37.779999,38.000000,37.540001,37.840000,", "2014-01-03,37.880001,37.950001,37.599998,37.619999,",
      "2014-01-06,37.619999,37.700001,37.000000,37.200000,", "2014-01-07,37.200001,37.900002,37.099998,37.799999,"};
  auto file = [&](std::size_t first, const Strings& adjusted_and_volume) {
    std::string text = us_file({});
    for (std::size_t i = 0; i < adjusted_and_volume.size(); ++i) {
      text += std::string(raw[first + i]) + adjusted_and_volume[i] + "\n";
    }
    return text;
  };
  ASSERT_TRUE(
      import_text(file(0, {"34.451698,100", "35.433403,100", "35.044437,100", "34.840710,100"}), "ORCL").has_value());
  auto history = load_backtest_prices(db, 1, day("2013-12-30"), day("2014-01-03"));
  ASSERT_TRUE(history.has_value());
  // A quarter later, 1 % lower; then another quarter later, from the history's second day, 0.5 % lower.
  ASSERT_TRUE(import_text(file(2, {"34.693993,100", "34.492303,100", "33.782222,100"}), "ORCL").has_value());
  ASSERT_TRUE(
      import_text(file(1, {"34.903674,100", "34.520523,100", "34.319841,100", "33.613311,100", "34.038950,100"}),
                  "ORCL")
          .has_value());
  auto after = load_backtest_prices(db, 1, day("2013-12-30"), day("2014-01-07"));
  ASSERT_TRUE(after.has_value()) << after.error().text;
  ASSERT_EQ(after->bars.size(), 6u);
  EXPECT_EQ(adjustment_method_text(after->adjustment_method), "file_adjusted");
  for (std::size_t i = 1; i < 4; ++i) {
    const Decimal was = *checked_div(history->bars[i].close, history->bars[i - 1].close);
    const Decimal is = *checked_div(after->bars[i].close, after->bars[i - 1].close);
    EXPECT_LT(abs(*checked_sub(is, was)), dec("0.000001")) << "day " << i;
  }
  EXPECT_EQ(to_string(after->bars[1].close), "34.903674");
}

// A first US file into an instrument with actions takes its raw rows and adjusted closes from the file
// rather than reading them back: the series it stores is the one a rebuild from the stored rows gives,
// digit for digit, and the days' ids, sources and stamps are the stored ones.
TEST_F(ImportTest, AFirstUsFileStoresTheSeriesARebuildGives) {
  const std::int64_t instrument = add_instrument("ORCL");
  add_action(instrument, CorporateActionType::Split, "2014-01-02", "2");
  add_action(instrument, CorporateActionType::Dividend, "2014-01-03", std::nullopt, "0.12");
  auto reply = import_text(us_file({"2013-12-30,36.959999,37.299999,36.810001,37.200001,34.451698,12345600",
                                    "2013-12-31,37.310001,38.349998,37.299999,38.259998,35.433403,23456700",
                                    "2014-01-02,37.779999,38.000000,37.540001,37.840000,35.044437,19876500",
                                    "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.840710,15432100"}),
                           "ORCL");
  ASSERT_TRUE(reply.has_value()) << failure_of(reply);
  const std::vector<std::string> imported = adjusted_rows(instrument);
  ASSERT_EQ(imported.size(), 4u);
  EXPECT_EQ(imported.front().substr(0, 11), "2013-12-30 ");
  auto rebuilt = rebuild_instrument_adjusted_prices(db, instrument);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().text;
  EXPECT_EQ(rebuilt->adjusted_count, 4u);
  EXPECT_EQ(rebuilt->actions_applied, 1u);
  EXPECT_EQ(adjusted_rows(instrument), imported);
}

}  // namespace
}  // namespace kelvatro
