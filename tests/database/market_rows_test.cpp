// Row access of instruments, data sources, raw and adjusted prices and corporate actions: upserts keep
// ids and replace what they should, bulk writes are all-or-nothing, stored values that do not decode
// end the call with a database error, and missing rows give their NotFound texts.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "database/corporate_actions.h"
#include "database/data_sources.h"
#include "database/instruments.h"
#include "database/prices.h"
#include "database/query.h"
#include "tests/support/checked_values.h"
#include "tests/support/migrated_database.h"

namespace kelvatro {
namespace {

using testing::dec;
using testing::error_of;
using testing::outcome;
using testing::StorageTest;

// The row that the instrument tests start from. Its optional market, sector and listing fields are
// filled in, so that a later write that leaves one out shows whether the stored value is cleared
// or kept. Tests that need a second instrument copy it and change only the code, since a row with
// the code 7203 again updates the first one.
NewInstrument toyota() {
  NewInstrument row;
  row.code = "7203";
  row.name = "Toyota";
  row.market_code = "JP";
  row.market_name = "Prime";
  row.sector_code = "3700";
  row.sector_name = "Transport";
  row.instrument_type = InstrumentType::Stock;
  row.listed_at = Date::from_ymd(1949, 5, 16);
  row.is_active = true;
  return row;
}

// Only the instrument, day, close and source vary. The close is handed over as text, so its
// trailing zeros matter: "104.50" is not the same stored text as "104.5". It may lie outside the
// fixed low of 99.25 and high of 110.5; tests store closes such as 1 or 299, and the writes take
// them.
NewRawPrice raw_day(std::int64_t instrument, Date date, std::string_view close, std::int64_t source) {
  return {instrument, date, dec("100.0"), dec("110.5"), dec("99.25"), dec(close), 1200, source};
}

// Each test starts with one instrument and one data source already stored. Price rows refer to
// both by foreign key, so no price could be written without them, and an id such as instrument_id
// + 100 gives a row that the database must refuse.
class MarketRows : public StorageTest {
 protected:
  void SetUp() override {
    // The base class prepares the database that the two inserts below write to, so it has to run
    // first. A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs with
    // the ids still 0.
    StorageTest::SetUp();
    auto instrument = upsert_instrument(db, toyota());
    ASSERT_TRUE(instrument.has_value()) << outcome(instrument);
    instrument_id = instrument->id;
    // The priority is left absent, so the stored one is the default for this type, 2.
    // DataSourceListings counts on it when it expects SBI between priorities 3 and 1.
    NewDataSource source{DataSourceType::SbiHyperSbi2, "SBI", std::nullopt, std::nullopt, true};
    auto stored = insert_data_source(db, source);
    ASSERT_TRUE(stored.has_value()) << outcome(stored);
    source_id = stored->id;
  }
  std::int64_t instrument_id = 0;
  std::int64_t source_id = 0;
};

// The code decides whether an upsert inserts or updates. On an update the id stays, and fields
// that the new row leaves absent are cleared, with the market code as the one exception.
TEST_F(MarketRows, UpsertInstrumentKeepsTheIdAndReplacesAllButAnAbsentMarketCode) {
  auto first = get_instrument(db, instrument_id);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->code, "7203");
  EXPECT_EQ(first->market_code, "JP");
  EXPECT_EQ(first->listed_at, Date::from_ymd(1949, 5, 16));

  // Market code, market name, both sector fields and the listing date stay absent here, which is
  // what the checks below turn on.
  NewInstrument again;
  again.code = "7203";
  again.name = "Toyota Motor";
  again.instrument_type = InstrumentType::Etf;
  again.is_active = false;
  auto updated = upsert_instrument(db, again);
  ASSERT_TRUE(updated.has_value()) << outcome(updated);
  EXPECT_EQ(updated->id, instrument_id);
  EXPECT_EQ(updated->name, "Toyota Motor");
  EXPECT_EQ(updated->market_code, "JP") << "an absent market code keeps the stored one";
  EXPECT_EQ(updated->market_name, std::nullopt);
  EXPECT_EQ(updated->sector_code, std::nullopt);
  EXPECT_EQ(updated->sector_name, std::nullopt);
  EXPECT_EQ(updated->instrument_type, InstrumentType::Etf);
  EXPECT_EQ(updated->listed_at, std::nullopt);
  EXPECT_FALSE(updated->is_active);

  // The same row under another code has to become a row of its own, so the code alone tells
  // instruments apart, not the name.
  NewInstrument other = toyota();
  other.code = "6758";
  auto second = upsert_instrument(db, other);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->id, instrument_id);
}

// An import may lack fields that the stored row has. imported_instrument returns the row together
// with `given`, which tells the upsert which fields the import really supplied; the others keep
// their stored values instead of being cleared as in a plain upsert.
TEST_F(MarketRows, ImportedInstrumentFieldsNotGivenKeepTheStoredValues) {
  struct Case {
    // An absent value stands for a field that the import does not have at all, as opposed to one
    // that is present but blank.
    std::optional<std::string_view> name, type, market_name;
    const char* expected;  // name|type|market name after the re-import
  };
  // Blank texts count as not given, and the ideographic space U+3000 is blank too. Type names
  // match only in lower case: "ETF" leaves the stored stock alone, while "etf" replaces it. A name
  // that is not blank is stored untrimmed, so " Toyota Motor " keeps its outer spaces.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "Toyota|stock|Prime"},
      {" \t\u3000", "ETF", "  ", "Toyota|stock|Prime"},
      {"", "Stock", "", "Toyota|stock|Prime"},
      {" Toyota Motor ", "etf", "Tokyo Prime", " Toyota Motor |etf|Tokyo Prime"},
      {"Denso", std::nullopt, std::nullopt, "Denso|stock|Prime"},
      {std::nullopt, "reit", std::nullopt, "Toyota|reit|Prime"},
  };
  for (const Case& c : cases) {
    // Puts name, type and market name back to the starting values, so no case sees what the case
    // before it stored.
    ASSERT_TRUE(upsert_instrument(db, toyota()).has_value());
    // The last argument, the market code, is absent in every case, so JP has to survive each
    // import.
    ImportedInstrument imported = imported_instrument("7203", c.name, c.type, c.market_name, std::nullopt);
    auto stored = upsert_instrument(db, imported.row, imported.given);
    ASSERT_TRUE(stored.has_value()) << outcome(stored);
    EXPECT_EQ(stored->id, instrument_id);
    EXPECT_EQ(stored->name + "|" + std::string(instrument_type_text(stored->instrument_type)) + "|" +
                  stored->market_name.value_or("-"),
              c.expected);
    EXPECT_EQ(stored->market_code, "JP");
  }
}

// With no stored row to fall back on, fields that are not given need defaults: the blank name
// becomes the code AAPL, and the unknown type "fund" becomes stock rather than an error.
TEST_F(MarketRows, ImportedNewInstrumentGetsTheCodeAsNameAndStockAsType) {
  ImportedInstrument imported = imported_instrument("AAPL", "  ", "fund", std::nullopt, std::string("US"));
  auto stored = upsert_instrument(db, imported.row, imported.given);
  ASSERT_TRUE(stored.has_value()) << outcome(stored);
  EXPECT_EQ(stored->name, "AAPL");
  EXPECT_EQ(stored->instrument_type, InstrumentType::Stock);
  EXPECT_EQ(stored->market_code, "US");
  EXPECT_EQ(stored->market_name, std::nullopt);
  EXPECT_TRUE(stored->is_active);
}

// This update finds its row by id, not by code, so a missing id is an error instead of an insert,
// and a code that another row holds is a conflict instead of an update of that row.
TEST_F(MarketRows, UpdateInstrumentRow) {
  NewInstrument row = toyota();
  row.name = "Renamed";
  // An empty text is stored as an empty text and not turned into an absent one. The import path
  // differs: there "" means that the stored value stays.
  row.market_name = "";
  auto updated = update_instrument_row(db, instrument_id, row);
  ASSERT_TRUE(updated.has_value()) << outcome(updated);
  EXPECT_EQ(updated->name, "Renamed");
  EXPECT_EQ(updated->market_name, "");

  EXPECT_EQ(error_of(update_instrument_row(db, 999, row)), AppError::not_found("Instrument with id 999 not found"));
  EXPECT_EQ(error_of(get_instrument(db, 999)), AppError::not_found("Instrument with id 999 not found"));

  NewInstrument other = toyota();
  other.code = "6758";
  auto sony = upsert_instrument(db, other);
  ASSERT_TRUE(sony.has_value());
  // Gives the second instrument the code 7203, which the first one still holds. The unique
  // constraint refuses it, and database_code has to carry SQLite's extended code, which tells a
  // unique conflict from a foreign key failure.
  auto clash = update_instrument_row(db, sony->id, toyota());
  ASSERT_FALSE(clash.has_value());
  EXPECT_EQ(clash.error().kind, AppErrorKind::Database);
  EXPECT_EQ(clash.error().database_code, SQLITE_CONSTRAINT_UNIQUE);
}

TEST_F(MarketRows, StoredInstrumentTextsMatchCaseSensitively) {
  // Plain SQL gets past the typed writer, which takes an InstrumentType and so could not store
  // this spelling.
  exec("UPDATE instruments SET instrument_type = 'Stock'");
  auto read = get_instrument(db, instrument_id);
  ASSERT_FALSE(read.has_value());
  // The code is 0 because SQLite read the row without trouble; it is the conversion that failed.
  // The position 7 depends on the column order of the instrument select, so moving a column there
  // changes this text.
  EXPECT_EQ(read.error(),
            AppError::database(0, "Conversion error from type Text at index: 7, Unknown instrument type: Stock"));
  // The user sees only a general sentence; the column and the stored value stay in the error
  // itself.
  EXPECT_EQ(to_user_message(read.error()), "A database error occurred");
}

// The reader hands out one row per call, so a bad row fails only the call that reaches it, and
// rows before it have already been delivered.
TEST_F(MarketRows, InstrumentSearchReaderStopsAtTheFirstBadRow) {
  NewInstrument other = toyota();
  other.code = "6758";
  ASSERT_TRUE(upsert_instrument(db, other).has_value());
  // Month 13 has the shape of a date but names no day, so the failure comes from parsing the text
  // and not from its storage class.
  exec("UPDATE instruments SET listed_at = '1949-13-01' WHERE code = '6758'");
  // Descending order puts 7203 before 6758, so the good row is read first and the damaged one
  // second.
  auto query = prepare(db, std::string(kInstrumentColumns) + " FROM instruments ORDER BY code DESC");
  ASSERT_TRUE(query.has_value());
  auto first = next_instrument_row(query->get());
  // Two levels have to be checked: the outer result says whether the read worked, the inner
  // optional whether it gave a row.
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ((*first)->code, "7203");
  auto second = next_instrument_row(query->get());
  ASSERT_FALSE(second.has_value());
  // Only the start is compared, because the rest of the message comes from the date parser.
  EXPECT_TRUE(second.error().text.starts_with("Conversion error from type Text at index: 8, ")) << second.error().text;
}

TEST_F(MarketRows, InsertDataSourceDefaultPriorities) {
  struct Case {
    DataSourceType type;
    std::optional<std::int32_t> priority;
    std::int32_t stored;
  };
  // An absent priority is replaced by a default that depends on the type: 3 for YahooFinanceVip, 1
  // for CustomCsv, 2 for the other types here. A given one is stored as it is, even when negative,
  // as -4 shows.
  const Case cases[] = {
      {DataSourceType::SbiHyperSbi2, std::nullopt, 2},
      {DataSourceType::RakutenMarketSpeed2, std::nullopt, 2},
      {DataSourceType::YahooFinanceVip, std::nullopt, 3},
      {DataSourceType::InvestingCom, std::nullopt, 2},
      {DataSourceType::YahooFinanceUs, std::nullopt, 2},
      {DataSourceType::CustomCsv, std::nullopt, 1},
      {DataSourceType::CustomCsv, 9, 9},
      {DataSourceType::YahooFinanceVip, -4, -4},
  };
  for (const Case& c : cases) {
    // Every case uses the same name, and two types occur twice, so the insert must accept a
    // repeated type and name.
    auto stored = insert_data_source(db, {c.type, "src", std::string("{\"m\":1}"), c.priority, false});
    ASSERT_TRUE(stored.has_value()) << outcome(stored);
    EXPECT_EQ(stored->source_type, c.type);
    EXPECT_EQ(stored->priority, c.stored);
    EXPECT_EQ(stored->config_json, "{\"m\":1}");
    EXPECT_FALSE(stored->is_enabled);
    EXPECT_EQ(stored->last_synced_at, std::nullopt);
  }
}

TEST_F(MarketRows, DataSourceListings) {
  ASSERT_TRUE(
      insert_data_source(db, {DataSourceType::CustomCsv, "mine", std::nullopt, std::nullopt, true}).has_value());
  ASSERT_TRUE(
      insert_data_source(db, {DataSourceType::YahooFinanceVip, "vip", std::nullopt, std::nullopt, true}).has_value());
  // A new source has no sync time, so the test sets one by SQL to see that the listing decodes it.
  exec("UPDATE data_sources SET last_synced_at = '2024-05-01 12:00:00' WHERE source_name = 'vip'");

  auto by_priority = list_data_sources_by_priority(db);
  ASSERT_TRUE(by_priority.has_value());
  std::string names;
  // Joins names and priorities in the order returned, so one comparison checks order, defaults and
  // completeness: the highest priority comes first, 3, 2, 1, although the sources were inserted as
  // 2, 1, 3.
  for (const DataSource& s : *by_priority) names += s.source_name + "(" + std::to_string(s.priority) + ") ";
  EXPECT_EQ(names, "vip(3) SBI(2) mine(1) ");
  EXPECT_EQ(by_priority->front().last_synced_at, *parse_sql_datetime("2024-05-01 12:00:00"));

  auto custom = list_custom_csv_sources(db);
  ASSERT_TRUE(custom.has_value());
  ASSERT_EQ(custom->size(), 1u);
  EXPECT_EQ(custom->front().source_name, "mine");

  // collect_data_sources works on a statement that the caller has prepared and bound, so any WHERE
  // clause will do as long as the select starts with kDataSourceColumns, whose order the row
  // reader relies on.
  auto query = prepare(db, std::string(kDataSourceColumns) + " FROM data_sources WHERE source_name = ?1");
  ASSERT_TRUE(query.has_value());
  ASSERT_TRUE(bind_params(query->get(), {text_param("SBI")}).has_value());
  auto collected = collect_data_sources(query->get());
  ASSERT_TRUE(collected.has_value());
  ASSERT_EQ(collected->size(), 1u);
  EXPECT_EQ(collected->front().id, source_id);

  EXPECT_EQ(error_of(get_data_source(db, 404)), AppError::not_found("DataSource with id 404 not found"));
}

// A single row with an unknown type makes the whole listing an error, even though the fixture's
// own source is readable; the row is not left out silently.
TEST_F(MarketRows, UnknownStoredSourceTypeFailsEveryListThatMeetsIt) {
  exec("INSERT INTO data_sources (source_type, source_name) VALUES ('yahoo', 'old')");
  const AppError expected =
      AppError::database(0, "Conversion error from type Text at index: 1, Unknown source type: yahoo");
  EXPECT_EQ(error_of(list_data_sources_by_priority(db)), expected);
  // The row inserted by SQL follows the fixture's source directly, so its id is one higher.
  EXPECT_EQ(error_of(get_data_source(db, source_id + 1)), expected);
  EXPECT_EQ(display_text(expected),
            "Database error: Conversion error from type Text at index: 1, Unknown source type: yahoo");
}

TEST_F(MarketRows, UpsertRawPricesInsertsAndUpdatesInPlace) {
  // The later day is given first. The list read back below is in date order, so it cannot pass by
  // merely returning the rows as they were inserted.
  const NewRawPrice first[] = {raw_day(instrument_id, Date::from_ymd(2024, 3, 2), "105.00", source_id),
                               raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "104.50", source_id)};
  EXPECT_EQ(upsert_raw_prices(db, first), AppResult<std::size_t>(2));
  // An old stamp on both rows makes an update visible: a row written again gets the current time,
  // an untouched one keeps the year 2000.
  exec("UPDATE daily_prices_raw SET imported_at = '2000-01-01 00:00:00'");
  const std::string id_of_march_1 = query("SELECT id FROM daily_prices_raw WHERE date = '2024-03-01'");

  // A second source lets the test see that an update also moves a price to the source that
  // delivered it last.
  auto other_source = insert_data_source(db, {DataSourceType::CustomCsv, "mine", std::nullopt, std::nullopt, true});
  ASSERT_TRUE(other_source.has_value());
  NewRawPrice changed = raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "1.50", other_source->id);
  changed.volume = 77;
  // One day already stored and one new day. 2 March is in neither row and must come through
  // unchanged.
  const NewRawPrice second[] = {changed, raw_day(instrument_id, Date::from_ymd(2024, 3, 4), "2", source_id)};
  EXPECT_EQ(upsert_raw_prices(db, second), AppResult<std::size_t>(2)) << "counts rows given, updated or new";

  auto rows = list_raw_prices(db, instrument_id);
  ASSERT_TRUE(rows.has_value()) << outcome(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ(format_date((*rows)[0].date), "2024-03-01");
  // The update has to keep the row's id, which deleting the row and inserting it again would not
  // guarantee.
  EXPECT_EQ(std::to_string((*rows)[0].id), id_of_march_1);
  EXPECT_EQ(to_string((*rows)[0].close), "1.50");
  EXPECT_EQ(to_string((*rows)[0].low), "99.25");
  EXPECT_EQ((*rows)[0].volume, 77);
  EXPECT_EQ((*rows)[0].source_id, other_source->id);
  EXPECT_NE(format_datetime_sql((*rows)[0].imported_at), "2000-01-01 00:00:00");
  EXPECT_EQ(format_datetime_sql((*rows)[1].imported_at), "2000-01-01 00:00:00") << "untouched day keeps its stamp";
  EXPECT_EQ(format_date((*rows)[2].date), "2024-03-04");

  // Two, because 1 March now belongs to the other source, which leaves 2 March and the new 4
  // March. An unknown source counts 0 and is not an error.
  EXPECT_EQ(count_source_prices(db, source_id), AppResult<std::int64_t>(2));
  EXPECT_EQ(count_source_prices(db, 12345), AppResult<std::int64_t>(0));
}

TEST_F(MarketRows, UpsertRawPricesIsAllOrNothing) {
  EXPECT_EQ(upsert_raw_prices(db, {}), AppResult<std::size_t>(0));
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_raw"), "0");

  // The first two rows are valid and the third names an instrument that does not exist, so the
  // zero rows counted afterwards show that the valid ones were undone too.
  const NewRawPrice rows[] = {raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "1", source_id),
                              raw_day(instrument_id, Date::from_ymd(2024, 3, 2), "2", source_id),
                              raw_day(instrument_id + 100, Date::from_ymd(2024, 3, 3), "3", source_id)};
  auto failed = upsert_raw_prices(db, rows);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, AppErrorKind::Database);
  EXPECT_EQ(failed.error().database_code, SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_raw"), "0");
  // A value other than 0 means that no transaction is open. A failed call that left its own open
  // would keep later writes from being committed.
  EXPECT_NE(sqlite3_get_autocommit(db), 0);

  // When one call gives a date twice, the later row wins. The result still counts the rows given,
  // 2, although only one is stored.
  const NewRawPrice twice[] = {raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "1", source_id),
                               raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "9.9", source_id)};
  EXPECT_EQ(upsert_raw_prices(db, twice), AppResult<std::size_t>(2));
  EXPECT_EQ(query("SELECT count(*) || ':' || close FROM daily_prices_raw"), "1:9.9");
}

// Long lists go to the database many rows to a statement; rows must keep their order across the
// statements (a date given twice keeps its later row) and a failure in a later statement must undo
// the earlier ones.
TEST_F(MarketRows, LongRawListsKeepTheirOrderAndStayAllOrNothing) {
  std::vector<NewRawPrice> rows;
  // With 128 rows to a statement, 300 rows make three: rows 0 to 127, 128 to 255 and 256 to 299.
  // The close is the row's number, so a stored close tells which row it came from.
  for (int i = 0; i < 300; ++i) {
    rows.push_back(raw_day(instrument_id, Date{Date::from_ymd(2000, 1, 1).days + std::chrono::days{i}},
                           std::to_string(i), source_id));
  }
  rows[250].date = rows[20].date;  // a duplicate far from its first row, in another statement
  EXPECT_EQ(upsert_raw_prices(db, rows), AppResult<std::size_t>(300));
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_raw"), "299");
  // 21 January is the first day plus 20, the date that rows 20 and 250 share. The close 250 shows
  // that the second statement ran after the first.
  EXPECT_EQ(query("SELECT close FROM daily_prices_raw WHERE date = '2000-01-21'"), "250");
  // Reading by id shows the order of insertion: the first four days must have received their ids
  // in the order of the list.
  EXPECT_EQ(query("SELECT group_concat(close, ',') FROM (SELECT close FROM daily_prices_raw WHERE date < '2000-01-05' "
                  "ORDER BY id)"),
            "0,1,2,3");

  exec("DELETE FROM daily_prices_raw");
  // Gives row 250 a date of its own again. The other rows end in October 2000, so 2001-01-01 is
  // free and the foreign key is the only thing that can fail.
  rows[250].date = Date::from_ymd(2001, 1, 1);
  rows[299].instrument_id = instrument_id + 100;  // the last statement fails
  auto failed = upsert_raw_prices(db, rows);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().database_code, SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_raw"), "0");
}

// Every stored row of the two price tables in id order, with the storage class of each text.
std::string stored_price_rows(sqlite3* db) {
  // Sorting is by the whole text, so adjusted rows come before raw ones and id 10 before id 2.
  // That is enough here, as two dumps of the same rows still come out equal. The typeof parts tell
  // a text from a blob or number that would print alike. imported_at is left out because it
  // depends on the clock.
  return testing::query_text(
      db,
      "SELECT group_concat(r, ';') FROM (SELECT 'raw ' || id || ' ' || instrument_id || ' ' || date || ' ' || open || "
      "' ' || high || ' ' || low || ' ' || close || ' ' || volume || ' ' || source_id || ' ' || typeof(date) || "
      "typeof(open) || typeof(close) || typeof(volume) AS r FROM daily_prices_raw UNION ALL SELECT 'adjusted ' || id "
      "|| ' ' || instrument_id || ' ' || date || ' ' || adj_open || ' ' || adj_high || ' ' || adj_low || ' ' || "
      "adj_close || ' ' || adj_volume || ' ' || typeof(date) || typeof(adj_open) || typeof(adj_close) || "
      "typeof(adj_volume) FROM daily_prices_adjusted ORDER BY 1)");
}

// The plain way to store the same rows, one statement per row with the texts copied by the engine: the
// bulk writes must leave exactly what it leaves, ids included.
void upsert_raw_prices_one_by_one(sqlite3* db, std::span<const NewRawPrice> rows) {
  for (const NewRawPrice& row : rows) {
    // ON CONFLICT DO UPDATE changes the stored row in place and so keeps its id, where INSERT OR
    // REPLACE would delete it and insert a new one. `excluded` names the row that could not be
    // inserted.
    auto done = execute_statement(
        db,
        "INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(instrument_id, date) DO UPDATE SET open = excluded.open, "
        "high = excluded.high, low = excluded.low, close = excluded.close, volume = excluded.volume, "
        "source_id = excluded.source_id, imported_at = datetime('now')",
        {int_param(row.instrument_id), date_param(row.date), decimal_param(row.open), decimal_param(row.high),
         decimal_param(row.low), decimal_param(row.close), int_param(row.volume), int_param(row.source_id)});
    // A failed ASSERT leaves only this function. The caller runs on, with the test already marked
    // as failed.
    ASSERT_TRUE(done.has_value()) << outcome(done);
  }
}

void replace_adjusted_prices_one_by_one(sqlite3* db, std::int64_t instrument, std::span<const AdjustedPrice> rows) {
  // Removing the instrument's whole series first is what makes this a replacement: days that the
  // new list lacks must not stay behind.
  ASSERT_TRUE(
      execute_statement(db, "DELETE FROM daily_prices_adjusted WHERE instrument_id = ?1", {int_param(instrument)})
          .has_value());
  for (const AdjustedPrice& row : rows) {
    // The conflict clause is needed even after the delete, because the list itself may give a date
    // twice, and the later row has to win.
    auto done = execute_statement(
        db,
        "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, adj_volume) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(instrument_id, date) DO UPDATE SET "
        "adj_open = excluded.adj_open, adj_high = excluded.adj_high, adj_low = excluded.adj_low, "
        "adj_close = excluded.adj_close, adj_volume = excluded.adj_volume",
        {int_param(row.instrument_id), date_param(row.date), decimal_param(row.adj_open), decimal_param(row.adj_high),
         decimal_param(row.adj_low), decimal_param(row.adj_close), int_param(row.adj_volume)});
    ASSERT_TRUE(done.has_value()) << outcome(done);
  }
}

// The bulk writes bind their texts without a copy, from slots reused statement after statement: lists
// that end on, just before and just after a statement's 128 rows, texts short and long (a long one is
// kept outside its slot), a date given again in a later statement, and a second write over part of
// the stored days, each against the one-row-per-statement store in the same database state.
TEST_F(MarketRows, BulkWritesStoreWhatOneRowPerStatementStores) {
  struct Case {
    const char* what;
    int rows;
    int stored_before;  // days already stored, from the first day on, with other values
    int repeated;       // a row that repeats the date of row 3 (-1 for none)
  };
  // Rows are numbered from 0, so row 5 repeats a date within its own statement, row 200 does so
  // from the second statement and row 290 from the third. In the last case days 0 to 139 are
  // stored already and get updated, while later days are new.
  const Case cases[] = {
      {"one row", 1, 0, -1},
      {"127 rows", 127, 0, -1},
      {"exactly one full statement", 128, 0, -1},
      {"one row past a full statement", 129, 0, 5},
      {"three statements, a date again in the last", 300, 0, 290},
      {"over stored days, some updated and some new", 300, 140, 200},
  };
  const auto day_of = [](int i) { return Date{Date::from_ymd(1999, 12, 1).days + std::chrono::days{i}}; };
  for (const Case& c : cases) {
    // Each case starts from empty tables, so that only its own rows appear in the dumps.
    exec("DELETE FROM daily_prices_raw; DELETE FROM daily_prices_adjusted");
    std::vector<NewRawPrice> before;
    for (int i = 0; i < c.stored_before; ++i) before.push_back(raw_day(instrument_id, day_of(i), "7", source_id));
    ASSERT_TRUE(upsert_raw_prices(db, before).has_value()) << c.what;

    std::vector<NewRawPrice> rows;
    std::vector<AdjustedPrice> adjusted;
    for (int i = 0; i < c.rows; ++i) {
      // Every seventh price is too long for a short string's own buffer.
      const std::string close = i % 7 == 0 ? "12345678901234567890." + std::to_string(i) : std::to_string(i) + ".50";
      // The repeating row takes the date of row 3 but keeps its own close and volume, so the dump
      // shows which of the two won. With -1 no row matches.
      NewRawPrice row = raw_day(instrument_id, day_of(i == c.repeated ? 3 : i), close, source_id);
      row.volume = 1000 + i;
      rows.push_back(row);
      // The close also goes into adj_high, so a long text is bound in two columns of the same row,
      // and the doubled volume keeps adjusted rows distinct from raw ones.
      adjusted.push_back({instrument_id, row.date, row.open, dec(close), row.low, row.close, row.volume * 2});
    }
    std::string expected;
    {
      // The reference rows are written and dumped inside a transaction that is never committed.
      // When it goes out of scope they vanish, and the bulk writes below start from the same
      // stored days and the same next ids. The dump has to be taken before the block ends.
      auto reference = begin_transaction(db);
      ASSERT_TRUE(reference.has_value());
      upsert_raw_prices_one_by_one(db, rows);
      replace_adjusted_prices_one_by_one(db, instrument_id, adjusted);
      expected = stored_price_rows(db);
    }  // rolled back, the ids with it
    ASSERT_TRUE(upsert_raw_prices(db, rows).has_value()) << c.what;
    ASSERT_TRUE(replace_adjusted_prices(db, instrument_id, adjusted).has_value()) << c.what;
    // Equal dumps mean equal ids, values and storage classes in both tables, so a bulk write that
    // used up an extra id or bound a text as a blob would fail here.
    EXPECT_EQ(stored_price_rows(db), expected) << c.what;
  }
}

// A row that fails in the middle of a middle statement undoes the statements before it and leaves the
// days stored before the call as they were.
TEST_F(MarketRows, ABadRowInTheMiddleLeavesTheStoredDaysAsTheyWere) {
  std::vector<NewRawPrice> before;
  for (int i = 0; i < 10; ++i) {
    before.push_back(
        raw_day(instrument_id, Date{Date::from_ymd(2000, 1, 1).days + std::chrono::days{i}}, "7", source_id));
  }
  ASSERT_TRUE(upsert_raw_prices(db, before).has_value());
  // A snapshot with ids and closes, so that the comparison after the failure also notices a row
  // that was deleted and written again.
  const std::string stored = stored_price_rows(db);
  std::vector<NewRawPrice> rows;
  // The first ten rows fall on the stored days with close 1 instead of 7. The first statement
  // therefore really updates them before the second one fails, and undoing it has to bring the 7
  // back.
  for (int i = 0; i < 300; ++i) {
    rows.push_back(
        raw_day(instrument_id, Date{Date::from_ymd(2000, 1, 1).days + std::chrono::days{i}}, "1", source_id));
  }
  rows[150].source_id = source_id + 100;  // row 23 of the second statement
  auto failed = upsert_raw_prices(db, rows);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().database_code, SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(stored_price_rows(db), stored);
  EXPECT_NE(sqlite3_get_autocommit(db), 0);
}

TEST_F(MarketRows, BulkWritesInsideTheCallersTransactionLastOnlyWithItsCommit) {
  {
    // SQLite allows no BEGIN inside an open transaction, so the bulk write has to work within the
    // caller's and must neither open nor end it.
    auto transaction = begin_transaction(db);
    ASSERT_TRUE(transaction.has_value());
    const NewRawPrice rows[] = {raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "1", source_id)};
    ASSERT_EQ(upsert_raw_prices(db, rows), AppResult<std::size_t>(1));
    // 0 means that a transaction is still open: the bulk write has not committed the caller's
    // work.
    EXPECT_EQ(sqlite3_get_autocommit(db), 0);
  }
  // The block ended without a commit, so the row that the bulk write reported as stored is gone
  // again.
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_raw"), "0");
}

TEST_F(MarketRows, RawRowThatDoesNotDecodeFailsTheWholeList) {
  const NewRawPrice rows[] = {raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "1", source_id),
                              raw_day(instrument_id, Date::from_ymd(2024, 3, 2), "2", source_id)};
  ASSERT_TRUE(upsert_raw_prices(db, rows).has_value());
  // Changes the storage class of one close from text to blob. The reader accepts only text there,
  // whatever the bytes say, and the readable row of 1 March is not returned on its own.
  exec("UPDATE daily_prices_raw SET close = X'322E35' WHERE date = '2024-03-02'");
  EXPECT_EQ(error_of(list_raw_prices(db, instrument_id)),
            AppError::database(0, "Invalid column type Blob at index: 6, name: close"));
  // Both reads must report the same position and name, so close has to stay at index 6 in the
  // shorter select as well.
  EXPECT_EQ(error_of(list_raw_prices_before(db, instrument_id, Date::from_ymd(2024, 3, 3))),
            AppError::database(0, "Invalid column type Blob at index: 6, name: close"))
      << "the rebuild's read fails as the full read does";
}

// The rebuild's read gives every column the full read gives but the stamp, which it does not read.
TEST_F(MarketRows, RawRowsBeforeADateAreTheFullRowsLessTheStamp) {
  const NewRawPrice rows[] = {raw_day(instrument_id, Date::from_ymd(2024, 3, 1), "1.0", source_id),
                              raw_day(instrument_id, Date::from_ymd(2024, 3, 4), "2.50", source_id),
                              raw_day(instrument_id, Date::from_ymd(2024, 3, 5), "3", source_id)};
  ASSERT_TRUE(upsert_raw_prices(db, rows).has_value());
  // The full read has to come before the stamps are spoiled by the next statement, as it supplies
  // the expected values.
  auto full = list_raw_prices(db, instrument_id);
  // With a stamp that is no time, the read before a date can succeed only if it does not touch
  // that column.
  exec("UPDATE daily_prices_raw SET imported_at = 'not a time'");
  // The end date itself is excluded: of 1, 4 and 5 March only the first two come back.
  auto before = list_raw_prices_before(db, instrument_id, Date::from_ymd(2024, 3, 5));
  ASSERT_TRUE(full.has_value() && before.has_value()) << outcome(before);
  ASSERT_EQ(before->size(), 2u);
  // Prices are compared by their text, because a comparison by value might not notice that 2.50
  // had come back as 2.5.
  const auto text = [](const DailyPrice& p) {
    return std::to_string(p.id) + " " + std::to_string(p.instrument_id) + " " + format_date(p.date) + " " +
           to_string(p.open) + " " + to_string(p.high) + " " + to_string(p.low) + " " + to_string(p.close) + " " +
           std::to_string(p.volume) + " " + std::to_string(p.source_id) + " " + format_datetime_sql(p.imported_at);
  };
  for (std::size_t i = 0; i < before->size(); ++i) {
    DailyPrice expected = (*full)[i];
    // The short read leaves the stamp at its default value, so callers must not take it for an
    // import time.
    expected.imported_at = DateTime{};
    EXPECT_EQ(text((*before)[i]), text(expected)) << i;
  }
}

TEST_F(MarketRows, ReplaceAdjustedPrices) {
  auto adjusted = [&](int day, std::string_view close) {
    return AdjustedPrice{instrument_id, Date::from_ymd(2024, 3, day), dec("1"), dec("2"), dec("0.5"), dec(close), 10};
  };
  // Shows the whole series as one text. For an empty table group_concat gives NULL, which reads
  // back as the word NULL.
  auto dump = [&] {
    return query(
        "SELECT group_concat(date || '=' || adj_close, ',') FROM "
        "(SELECT * FROM daily_prices_adjusted ORDER BY date)");
  };
  const AdjustedPrice first[] = {adjusted(1, "1.10"), adjusted(2, "1.20"), adjusted(3, "1.30")};
  EXPECT_EQ(replace_adjusted_prices(db, instrument_id, first), AppResult<std::size_t>(3));
  // Shares only 2 March with the first list. Days 1 and 3 have to disappear, which shows that the
  // series is replaced and not merged.
  const AdjustedPrice second[] = {adjusted(2, "2.20"), adjusted(5, "2.50")};
  EXPECT_EQ(replace_adjusted_prices(db, instrument_id, second), AppResult<std::size_t>(2));
  EXPECT_EQ(dump(), "2024-03-02=2.20,2024-03-05=2.50");

  // The call names the fixture's instrument, but this row carries an id that no instrument has. It
  // comes after a valid row, so by the time it fails the old series is deleted and a new day
  // written; both steps have to be undone together.
  AdjustedPrice orphan = adjusted(6, "9");
  orphan.instrument_id = instrument_id + 100;
  const AdjustedPrice failing[] = {adjusted(7, "7"), orphan};
  ASSERT_FALSE(replace_adjusted_prices(db, instrument_id, failing).has_value());
  EXPECT_EQ(dump(), "2024-03-02=2.20,2024-03-05=2.50") << "the deleted rows are back";

  // An empty list is a valid replacement: it removes the series and reports 0 rows, where an empty
  // raw upsert changes nothing.
  EXPECT_EQ(replace_adjusted_prices(db, instrument_id, {}), AppResult<std::size_t>(0));
  EXPECT_EQ(dump(), "NULL");
}

TEST_F(MarketRows, AdjustedRowMapper) {
  const AdjustedPrice rows[] = {
      {instrument_id, Date::from_ymd(2024, 3, 1), dec("1.0"), dec("2.00"), dec("0.5"), dec("1.75"), 42}};
  ASSERT_TRUE(replace_adjusted_prices(db, instrument_id, rows).has_value());
  auto query = prepare(db, std::string(kAdjustedPriceColumns) + " FROM daily_prices_adjusted");
  ASSERT_TRUE(query.has_value());
  // value_or(false) turns a failed step into the same result as no row, so the mapper is reached
  // only with a row to read.
  ASSERT_TRUE(step(query->get()).value_or(false));
  auto row = map_adjusted_price_row(query->get());
  ASSERT_TRUE(row.has_value()) << outcome(row);
  EXPECT_EQ(row->instrument_id, instrument_id);
  // The prices keep the number of decimals they were written with, 2.00 as well as 1.0.
  EXPECT_EQ(to_string(row->adj_open) + " " + to_string(row->adj_high) + " " + to_string(row->adj_low) + " " +
                to_string(row->adj_close),
            "1.0 2.00 0.5 1.75");
  EXPECT_EQ(row->adj_volume, 42);
}

TEST_F(MarketRows, UpsertCorporateAction) {
  NewCorporateAction split{
      instrument_id, CorporateActionType::Split, Date::from_ymd(2024, 4, 1), dec("2"), std::nullopt, source_id};
  EXPECT_EQ(upsert_corporate_action(db, split), AppResult<bool>(true));
  exec("UPDATE corporate_actions SET imported_at = '2000-01-01 00:00:00'");
  // Stored second but dated earlier than the split, so its place at the front of the list below
  // shows that the order follows the date and not the id.
  NewCorporateAction dividend{
      instrument_id, CorporateActionType::Dividend, Date::from_ymd(2023, 9, 30), std::nullopt, dec("30.00"),
      std::nullopt};
  EXPECT_EQ(upsert_corporate_action(db, dividend), AppResult<bool>(true));

  // Instrument, action type and date are the same as in the split, so this updates that row. The
  // ratio and source it leaves absent are cleared, unlike an instrument's absent market code,
  // which is kept.
  NewCorporateAction again = split;
  again.ratio = std::nullopt;
  again.cash_amount = dec("1.5");
  again.source_id = std::nullopt;
  EXPECT_EQ(upsert_corporate_action(db, again), AppResult<bool>(true)) << "an update changes a row too";

  auto actions = select_corporate_actions(db, instrument_id);
  ASSERT_TRUE(actions.has_value()) << outcome(actions);
  ASSERT_EQ(actions->size(), 2u);
  EXPECT_EQ((*actions)[0].action_type, CorporateActionType::Dividend);
  EXPECT_EQ((*actions)[0].source_id, std::nullopt) << "NULL source reads back absent";
  EXPECT_EQ(to_string(*(*actions)[0].cash_amount), "30.00");
  const CorporateAction& updated = (*actions)[1];
  // The split was the first row of a fresh table, so it has id 1, and the update must not change
  // that.
  EXPECT_EQ(updated.id, 1);
  EXPECT_EQ(updated.ratio, std::nullopt);
  EXPECT_EQ(to_string(*updated.cash_amount), "1.5");
  EXPECT_EQ(updated.source_id, std::nullopt);
  EXPECT_NE(format_datetime_sql(updated.imported_at), "2000-01-01 00:00:00");

  // Action types, too, are matched by case: the capital letter alone makes the stored text unknown
  // and the list fail.
  exec("UPDATE corporate_actions SET action_type = 'Split' WHERE id = 1");
  EXPECT_EQ(error_of(select_corporate_actions(db, instrument_id)),
            AppError::database(0, "Conversion error from type Text at index: 2, Unknown action type: Split"));
}

// How far the adjusted series and the file's adjusted closes cover a period, against the counts one
// lookup per raw day gives (the statement below): the raw days are matched to the other tables' days of
// the same instrument by their stored texts, whatever else those tables hold.
TEST_F(MarketRows, PeriodCoverageCountsAsALookupPerRawDay) {
  // A second instrument whose stored days must never be counted for the first one.
  auto other = upsert_instrument(db, [] {
    NewInstrument row = toyota();
    row.code = "6758";
    return row;
  }());
  ASSERT_TRUE(other.has_value()) << outcome(other);
  // The days are texts and not Date values, so that spellings can be stored which a Date would not
  // produce. For "adjusted days missing at both ends and inside", four raw days meet one adjusted
  // day and no file day, which gives "4 3 0".
  const struct {
    const char* what;
    std::vector<const char*> raw, adjusted, file;
  } cases[] = {
      {"nothing stored", {}, {}, {}},
      {"every day in all three",
       {"2024-03-01", "2024-03-04", "2024-03-05"},
       {"2024-03-01", "2024-03-04", "2024-03-05"},
       {"2024-03-01", "2024-03-04", "2024-03-05"}},
      {"adjusted days missing at both ends and inside",
       {"2024-03-01", "2024-03-04", "2024-03-05", "2024-03-06"},
       {"2024-03-04"},
       {}},
      {"adjusted and file days the raw rows lack",
       {"2024-03-04"},
       {"2024-03-01", "2024-03-04", "2024-03-29"},
       {"2024-02-28", "2024-03-02", "2024-03-04", "2024-03-05"}},
      {"days outside the period",
       {"2024-02-29", "2024-03-04", "2024-04-01"},
       {"2024-02-29", "2024-04-01"},
       {"2024-02-29", "2024-03-04", "2024-04-01"}},
      {"a text that names the same day differently",
       {"2024-03-04", "2024-3-05"},
       {"2024-3-4", "2024-03-05"},
       {"2024-3-05"}},
      {"the period's first and last day", {"2024-03-01", "2024-03-31"}, {"2024-03-31"}, {"2024-03-01"}},
      {"a text that starts with another day's text",
       {"2024-03-04", "2024-03-04 ", "2024-03-05"},
       {"2024-03-04 ", "2024-03-05"},
       {"2024-03-04", "2024-03-05 "}},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM daily_prices_raw; DELETE FROM daily_prices_adjusted; DELETE FROM file_adjusted_closes");
    // Writes by SQL so that the day is stored exactly as spelled. As text, 2024-3-05 sorts after
    // 2024-03-31 and so falls outside the period; in that case one raw day is left with no partner
    // in either table, giving "1 1 0".
    const auto insert = [&](std::int64_t instrument, const char* table, const char* date) {
      const std::string id = std::to_string(instrument), day = std::string("'") + date + "'";
      if (std::string_view(table) == "raw") {
        exec("INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id) VALUES (" +
             id + ", " + day + ", '1', '1', '1', '1', 1, " + std::to_string(source_id) + ")");
      } else if (std::string_view(table) == "adjusted") {
        exec(
            "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, "
            "adj_volume) VALUES (" +
            id + ", " + day + ", '1', '1', '1', '1', 1)");
      } else {
        exec("INSERT INTO file_adjusted_closes (instrument_id, date, adj_close) VALUES (" + id + ", " + day + ", '1')");
      }
    };
    for (const char* date : c.raw) insert(instrument_id, "raw", date);
    for (const char* date : c.adjusted) insert(instrument_id, "adjusted", date);
    for (const char* date : c.file) insert(instrument_id, "file", date);
    // The other instrument has every day of the period in the other two tables, so a walk that strays
    // across instruments shows.
    for (int day = 1; day <= 31; ++day) {
      const std::string date = format_date(Date::from_ymd(2024, 3, static_cast<unsigned>(day)));
      insert(other->id, "adjusted", date.c_str());
      insert(other->id, "file", date.c_str());
    }
    // Counts the slow way, with one lookup per raw day. EXISTS gives 0 or 1, so SUM counts days;
    // with no raw rows it gives NULL, which COALESCE turns into 0, as otherwise the whole joined
    // text would be NULL.
    const std::string expected = query(
        "SELECT COUNT(*) || ' ' || COALESCE(SUM(NOT EXISTS (SELECT 1 FROM daily_prices_adjusted AS a "
        "WHERE a.instrument_id = r.instrument_id AND a.date = r.date)), 0) || ' ' || "
        "COALESCE(SUM(EXISTS (SELECT 1 FROM file_adjusted_closes AS f "
        "WHERE f.instrument_id = r.instrument_id AND f.date = r.date)), 0) "
        "FROM daily_prices_raw AS r WHERE r.instrument_id = " +
        std::to_string(instrument_id) + " AND r.date >= '2024-03-01' AND r.date <= '2024-03-31'");
    // Both ends belong to the period, as in the >= and <= of the statement above; the case with
    // raw days on 1 and 31 March expects both to be counted.
    auto coverage = period_coverage(db, instrument_id, Date::from_ymd(2024, 3, 1), Date::from_ymd(2024, 3, 31));
    ASSERT_TRUE(coverage.has_value()) << c.what << ": " << outcome(coverage);
    EXPECT_EQ(std::to_string(coverage->raw_days) + " " + std::to_string(coverage->raw_days_without_adjusted) + " " +
                  std::to_string(coverage->raw_days_with_file_close),
              expected)
        << c.what;
  }
}

}  // namespace
}  // namespace kelvatro
