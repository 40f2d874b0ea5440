// The schema migrations: a new database gets the whole schema (checked column by column against the
// table layouts) and twenty bookkeeping rows; old databases get exactly the steps above their level;
// data-rewriting steps keep what they must; a failing step leaves nothing of itself behind.
#include "database/migrations.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/support/migrated_database.h"

namespace kelvatro {
namespace {

using testing::exec_sql;
using testing::outcome;
using testing::query_text;
using testing::TempDir;
using testing::test_key;

// "name type notnull default pk" per column, default "-" when there is none.
std::vector<std::string> table_columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> out;
  // A NULL operand makes the whole || chain NULL, so a missing default has to become '-' first.
  // The column name "notnull" is quoted because NOTNULL is an SQLite keyword. pk is the column's
  // position in the primary key counted from 1, with 0 for columns outside it, and ordering by cid
  // gives the declared column order.
  auto query = prepare(db,
                       "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || coalesce(dflt_value, '-') || "
                       "' ' || pk FROM pragma_table_info(?1) ORDER BY cid");
  EXPECT_TRUE(query.has_value());
  EXPECT_TRUE(bind_params(query->get(), {text_param(table)}).has_value());
  // A failing step ends the loop just as the last row does, so an error shows up as a list that is
  // too short.
  while (step(query->get()).value_or(false))
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query->get(), 0)));
  return out;
}

using Lines = std::vector<std::string>;

// To read an entry: "is_active INTEGER 1 1 0" is an INTEGER column, NOT NULL, with default 1,
// outside the primary key. The default is the SQL text from the schema, so a string default keeps
// its quotes, as in 'stock'. An id shows 0 for notnull because its declaration does not spell out
// NOT NULL, although an INTEGER PRIMARY KEY cannot hold NULL.
const Lines kInstruments = {
    "id INTEGER 0 - 1",       "code TEXT 1 - 0",        "name TEXT 1 - 0",         "market_code TEXT 0 - 0",
    "market_name TEXT 0 - 0", "sector_code TEXT 0 - 0", "sector_name TEXT 0 - 0",  "instrument_type TEXT 1 'stock' 0",
    "listed_at TEXT 0 - 0",   "delisted_at TEXT 0 - 0", "is_active INTEGER 1 1 0",
};
const Lines kDataSources = {
    "id INTEGER 0 - 1",       "source_type TEXT 1 - 0",    "source_name TEXT 1 - 0",   "config_json TEXT 0 - 0",
    "priority INTEGER 1 1 0", "last_synced_at TEXT 0 - 0", "is_enabled INTEGER 1 1 0",
};
// source_id may be NULL here, unlike in the price tables: an action can be stored without a data
// source. The rebuild test further down inserts such a row.
const Lines kCorporateActions = {
    "id INTEGER 0 - 1",        "instrument_id INTEGER 1 - 0",
    "action_type TEXT 1 - 0",  "effective_date TEXT 1 - 0",
    "ratio TEXT 0 - 0",        "cash_amount TEXT 0 - 0",
    "source_id INTEGER 0 - 0", "imported_at TEXT 1 datetime('now') 0",
};
const Lines kRawPrices = {
    "id INTEGER 0 - 1",        "instrument_id INTEGER 1 - 0",
    "date TEXT 1 - 0",         "open TEXT 1 - 0",
    "high TEXT 1 - 0",         "low TEXT 1 - 0",
    "close TEXT 1 - 0",        "volume INTEGER 1 - 0",
    "source_id INTEGER 1 - 0", "imported_at TEXT 1 datetime('now') 0",
};
const Lines kAdjustedPrices = {
    "id INTEGER 0 - 1",    "instrument_id INTEGER 1 - 0", "date TEXT 1 - 0",      "adj_open TEXT 1 - 0",
    "adj_high TEXT 1 - 0", "adj_low TEXT 1 - 0",          "adj_close TEXT 1 - 0", "adj_volume INTEGER 1 - 0",
};
const Lines kIndexPrices = {
    "id INTEGER 0 - 1", "index_code TEXT 1 - 0", "date TEXT 1 - 0",  "open TEXT 1 - 0",
    "high TEXT 1 - 0",  "low TEXT 1 - 0",        "close TEXT 1 - 0", "source_id INTEGER 1 - 0",
};
// The comparison goes element by element, so the order counts as much as the content. ALTER TABLE
// puts an added column at the end, which means a new column belongs at the end of this list.
// SQLite accepts an added NOT NULL column only with a non-NULL default, and that default is also
// what rows already stored will show.
const Lines kBacktests = {
    "id INTEGER 0 - 1",
    "name TEXT 1 - 0",
    "status TEXT 1 'pending' 0",
    "from_date TEXT 1 - 0",
    "to_date TEXT 1 - 0",
    "strategy_type TEXT 1 - 0",
    "params_json TEXT 1 - 0",
    "initial_cash TEXT 1 - 0",
    "commission_json TEXT 1 '{}' 0",
    "slippage_json TEXT 1 '{}' 0",
    "engine_version TEXT 1 - 0",
    "created_at TEXT 1 datetime('now') 0",
    "completed_at TEXT 0 - 0",
    "lot_size INTEGER 1 1 0",
    "order_validity_days INTEGER 1 0 0",
    "instrument_id INTEGER 1 0 0",
    "tags TEXT 1 '' 0",
    "memo TEXT 1 '' 0",
    "is_favorite INTEGER 1 0 0",
    "adjustment_method TEXT 1 'none' 0",
    "position_sizing_json TEXT 1 '{\"sizing_type\":\"AllIn\",\"fixed_shares\":null,\"fixed_amount\":null}' 0",
    "take_profit_pct TEXT 0 - 0",
    "stop_loss_pct TEXT 0 - 0",
    "order_type_json TEXT 0 - 0",
    "allow_short INTEGER 1 0 0",
    "benchmark_instrument_id INTEGER 0 - 0",
};
const Lines kResults = {
    "id INTEGER 0 - 1",
    "backtest_id INTEGER 1 - 0",
    "total_return TEXT 1 - 0",
    "cagr TEXT 1 - 0",
    "max_drawdown TEXT 1 - 0",
    "win_rate TEXT 1 - 0",
    "trade_count INTEGER 1 - 0",
    "sharpe_ratio TEXT 1 - 0",
    "profit_factor TEXT 1 - 0",
    "benchmark_return TEXT 0 - 0",
    "excess_return TEXT 0 - 0",
    "equity_curve_json TEXT 1 '[]' 0",
    "equity_curve_dates_json TEXT 1 '[]' 0",
    "avg_profit TEXT 1 '0' 0",
    "avg_loss TEXT 1 '0' 0",
    "benchmark_equity_curve_json TEXT 0 - 0",
    "benchmark_equity_dates_json TEXT 0 - 0",
    "warmup_warning TEXT 0 - 0",
    "price_warning TEXT 0 - 0",
};
const Lines kTrades = {
    "id INTEGER 0 - 1",      "backtest_id INTEGER 1 - 0", "instrument_id INTEGER 1 - 0", "entry_date TEXT 1 - 0",
    "exit_date TEXT 0 - 0",  "entry_price TEXT 1 - 0",    "exit_price TEXT 0 - 0",       "quantity INTEGER 1 - 0",
    "net_profit TEXT 0 - 0", "direction TEXT 1 'long' 0", "legs_json TEXT 0 - 0",
};
// The last numbers 1 and 2 describe a composite key, instrument_id first and date second, so an
// instrument has at most one file close per date.
const Lines kFileAdjustedCloses = {"instrument_id INTEGER 1 - 1", "date TEXT 1 - 2", "adj_close TEXT 1 - 0"};
// key reports 0 for notnull even though it is the primary key: SQLite does not derive NOT NULL
// from a TEXT primary key.
const Lines kSettings = {"key TEXT 0 - 1", "value TEXT 1 - 0", "updated_at TEXT 1 datetime('now') 0"};
// The default appears without the outer parentheses that the CREATE TABLE statement needs around
// an expression; compare the statement in build_level().
const Lines kBookkeeping = {"version INTEGER 0 - 1", "name TEXT 1 - 0", "applied_at TEXT 1 datetime('now') 0"};

// This has the exact format of recorded(): version, blank, name, joined by commas in ascending
// order. Versions 16 and 19 do not exist. A new migration has to be added here, and it also
// changes the version list in the last test, the count of 21 rows in the version sixteen test and
// the highest level used in HighestRecordedVersionDecidesWhatRuns.
const char* const kAllVersions =
    "1 initial_schema,2 add_equity_curve,3 add_settings,4 migrate_params_json,5 add_trade_direction,"
    "6 add_execution_fields,7 add_backtest_instrument_id,8 add_tags_memo,9 add_avg_profit_loss,10 add_favorite,"
    "11 add_adjustment_method,12 corporate_action_nullable_source,13 add_benchmark_curve,14 add_execution_settings,"
    "15 add_trade_legs,17 add_warmup_warning,18 add_file_adjusted_closes,20 add_backtest_benchmark,"
    "21 seed_file_adjusted_closes,22 add_backtest_list_indexes";

// Each test starts with its own directory and a freshly opened database on which no migration has
// run. A test then either calls run_migrations() straight away, or first sets up an older state
// with build_level() or plain SQL and migrates from there.
class Migrations : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(dir.path / "kelvatro.db", test_key());
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on with an
    // empty connection.
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    connection = std::move(*opened);
  }
  sqlite3* db() { return connection.get(); }
  std::string query(const std::string& sql) { return query_text(db(), sql); }
  std::string recorded() {
    // group_concat joins rows in the order it receives them, hence the sorted subquery. Without it
    // the text could depend on how SQLite happens to scan the table.
    return query("SELECT group_concat(version || ' ' || name, ',') FROM (SELECT * FROM _migrations ORDER BY version)");
  }

  // Brings the database to `level` the way an older build of the program did: each step's batch, then
  // its bookkeeping row.
  void build_level(std::int32_t level) {
    // There is no IF NOT EXISTS, so build_level() can be used once per database, and only before
    // run_migrations() has created the table. The layout has to agree with kBookkeeping, because
    // the migrations later add their rows to this same table.
    exec_sql(db(),
             "CREATE TABLE _migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
             "applied_at TEXT NOT NULL DEFAULT (datetime('now')))");
    for (const SchemaMigration& m : schema_migrations()) {
      // Stopping at the first higher version relies on the list being in ascending order, which
      // the last test checks. A level without a step of its own is fine: build_level(16) would do
      // the same as build_level(15).
      if (m.version > level) break;
      exec_sql(db(), std::string(m.sql));
      exec_sql(db(), "INSERT INTO _migrations (version, name) VALUES (" + std::to_string(m.version) + ", '" +
                         std::string(m.name) + "')");
    }
  }

  // Members are destroyed in reverse order, so dir has to stay above connection: the connection
  // then goes before the directory that holds its file.
  TempDir dir;
  Connection connection;
};

TEST_F(Migrations, NewDatabaseGetsTheWholeSchema) {
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(recorded(), kAllVersions);
  // The name filter leaves out SQLite's internal tables, such as the sqlite_sequence table that
  // AUTOINCREMENT brings with it. Because the list must match in full, a helper table left behind
  // by a migration would fail here too. The underscore sorts before lowercase letters, which puts
  // _migrations first.
  EXPECT_EQ(query("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                  "AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "_migrations,backtest_results,backtest_trades,backtests,corporate_actions,daily_prices_adjusted,"
            "daily_prices_raw,data_sources,file_adjusted_closes,index_daily_prices,instruments,user_settings");

  const std::pair<const char*, const Lines*> tables[] = {
      {"instruments", &kInstruments},
      {"data_sources", &kDataSources},
      {"corporate_actions", &kCorporateActions},
      {"daily_prices_raw", &kRawPrices},
      {"daily_prices_adjusted", &kAdjustedPrices},
      {"index_daily_prices", &kIndexPrices},
      {"backtests", &kBacktests},
      {"backtest_results", &kResults},
      {"backtest_trades", &kTrades},
      {"user_settings", &kSettings},
      {"file_adjusted_closes", &kFileAdjustedCloses},
      {"_migrations", &kBookkeeping},
  };
  // The table name is added to the failure message, since the two column lists alone would not
  // tell which table differs.
  for (const auto& [table, expected] : tables) EXPECT_EQ(table_columns(db(), table), *expected) << table;
}

TEST_F(Migrations, ConstraintsAndIndexes) {
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  // Plain indexes by name, with their columns; the UNIQUE constraints as the automatic indexes behind them.
  EXPECT_EQ(query("SELECT group_concat(ix, ' ') FROM (SELECT m.name || '(' || m.tbl_name || ':' || "
                  "(SELECT group_concat(name, ',') FROM pragma_index_info(m.name)) || ')' AS ix "
                  "FROM sqlite_master m WHERE m.type = 'index' AND m.name LIKE 'idx_%' ORDER BY m.name)"),
            "idx_backtest_trades_backtest(backtest_trades:backtest_id) "
            "idx_backtests_created(backtests:created_at,id) "
            "idx_backtests_instrument_created(backtests:instrument_id,created_at,id) "
            "idx_corporate_actions_instrument(corporate_actions:instrument_id,effective_date) "
            "idx_daily_prices_adjusted_date(daily_prices_adjusted:instrument_id,date) "
            "idx_daily_prices_raw_date(daily_prices_raw:instrument_id,date) "
            "idx_index_daily_prices_date(index_daily_prices:index_code,date) "
            "idx_instruments_code(instruments:code) idx_instruments_name(instruments:name)");
  // A unique index would reject rows where a plain one only speeds up lookups, so the indexes
  // created by name must stay non-unique. Uniqueness comes from the table constraints checked
  // next.
  EXPECT_EQ(
      query("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' AND sql LIKE '%UNIQUE%'"),
      "0");
  // SQLite backs a UNIQUE constraint or a non-INTEGER primary key with an index named
  // sqlite_autoindex_. An INTEGER PRIMARY KEY is the rowid itself and needs none, which is why
  // _migrations is absent while user_settings(key) is listed. backtest_results(backtest_id) means
  // that a backtest has at most one result row.
  EXPECT_EQ(query("SELECT group_concat(ix, ' ') FROM (SELECT m.tbl_name || '(' || "
                  "(SELECT group_concat(name, ',') FROM pragma_index_info(m.name)) || ')' AS ix "
                  "FROM sqlite_master m WHERE m.type = 'index' AND m.name LIKE 'sqlite_autoindex_%' ORDER BY ix)"),
            "backtest_results(backtest_id) corporate_actions(instrument_id,effective_date,action_type) "
            "daily_prices_adjusted(instrument_id,date) daily_prices_raw(instrument_id,date) "
            "file_adjusted_closes(instrument_id,date) index_daily_prices(index_code,date) instruments(code) "
            "user_settings(key)");
  // Foreign keys: table.column -> parent.column, none with an action.
  EXPECT_EQ(query("SELECT group_concat(fk, ' ') FROM (SELECT m.name || '.' || f.\"from\" || '>' || f.\"table\" || "
                  "'.' || f.\"to\" || (CASE WHEN f.on_delete = 'NO ACTION' AND f.on_update = 'NO ACTION' "
                  "THEN '' ELSE '!' END) AS fk FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                  "WHERE m.type = 'table' ORDER BY fk)"),
            "backtest_results.backtest_id>backtests.id backtest_trades.backtest_id>backtests.id "
            "backtest_trades.instrument_id>instruments.id corporate_actions.instrument_id>instruments.id "
            "corporate_actions.source_id>data_sources.id daily_prices_adjusted.instrument_id>instruments.id "
            "daily_prices_raw.instrument_id>instruments.id daily_prices_raw.source_id>data_sources.id "
            "file_adjusted_closes.instrument_id>instruments.id index_daily_prices.source_id>data_sources.id");
  // group_concat over no rows is NULL, which query_text() returns as the text "NULL". The expected
  // value therefore says that neither of the two tables uses AUTOINCREMENT.
  EXPECT_EQ(
      query("SELECT group_concat(name, ',') FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%' AND type = 'table'"
            " AND name IN ('user_settings', '_migrations')"),
      "NULL");
}

TEST_F(Migrations, SecondRunAppliesNothing) {
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  // The old date works as a marker. Both runs may fall within the same second, so a row written
  // again with the datetime('now') default could otherwise look unchanged.
  exec_sql(db(), "UPDATE _migrations SET applied_at = '2000-01-01 00:00:00'");
  const std::string schema = query("SELECT group_concat(sql, ';') FROM sqlite_master");
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(recorded(), kAllVersions);
  EXPECT_EQ(query("SELECT count(*) FROM _migrations WHERE applied_at <> '2000-01-01 00:00:00'"), "0");
  EXPECT_EQ(query("SELECT group_concat(sql, ';') FROM sqlite_master"), schema);
}

TEST_F(Migrations, LevelSeventeenOpensWithItsRowsAndGetsTheFileAdjustedCloses) {
  build_level(17);
  // Both tables are empty at this point, so the instrument and the data source each get id 1,
  // which the price rows then refer to. Prices are stored as text, and the trailing zeros in
  // '37.840000' would reveal a migration that passed them through a number.
  exec_sql(db(),
           "INSERT INTO instruments (code, name) VALUES ('ORCL', 'Oracle');"
           "INSERT INTO data_sources (source_type, source_name) VALUES ('yahoo_finance_us', 'yahoo_finance_us');"
           "INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id) "
           "VALUES (1, '2014-01-02', '37.779999', '38.000000', '37.540001', '37.840000', 19876500, 1);"
           "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, "
           "adj_volume) VALUES (1, '2014-01-02', '34.9', '35.1', '34.7', '35.044437', 21462000);");
  // The text taken before the migration is "37.840000 35.044437". Comparing it with the same query
  // afterwards shows that both price tables kept their values.
  const std::string rows = query(
      "SELECT group_concat(r.close || ' ' || a.adj_close) FROM daily_prices_raw r "
      "JOIN daily_prices_adjusted a USING (instrument_id, date)");
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(recorded(), kAllVersions);
  EXPECT_EQ(query("SELECT group_concat(r.close || ' ' || a.adj_close) FROM daily_prices_raw r "
                  "JOIN daily_prices_adjusted a USING (instrument_id, date)"),
            rows);
  // The US portal's day kept the file's adjusted close in the adjusted table: it is the file's close.
  EXPECT_EQ(query("SELECT group_concat(instrument_id || ' ' || date || ' ' || adj_close) FROM file_adjusted_closes"),
            "1 2014-01-02 35.044437");
  EXPECT_EQ(table_columns(db(), "file_adjusted_closes"), kFileAdjustedCloses);
  EXPECT_EQ(table_columns(db(), "backtest_results"), kResults);
}

// The US portal's histories as the release before migration 18 left them: its import wrote the file's
// series into the adjusted table over every adjusted day, a rebuild wrote every raw day's (copied or
// derived from the actions). Only an action-free instrument's US portal days whose adjusted row is the
// file's become its file adjusted closes.
TEST_F(Migrations, LevelSeventeenSeedsTheFileAdjustedClosesOfItsUsPortalHistories) {
  build_level(17);
  // The ids are given explicitly because the day strings below name their source by number.
  exec_sql(db(),
           "INSERT INTO data_sources (id, source_type, source_name) VALUES (1, 'yahoo_finance_us', 'us'), "
           "(2, 'sbi_hyper_sbi2', 'sbi'), (3, 'yahoo_finance_vip', 'vip')");
  struct Case {
    const char* code;
    const char* what;
    const char* days;  // "date source close adjusted-close" per day, source 1 the US portal, "-": no adjusted row
    bool has_action;
    const char* seeded;  // "date adj_close" of each seeded close
  };
  // ORCL and AMZN are plain histories from source 1. AMZN and GE both have adjusted closes equal
  // to the raw ones, but GE also has an adjusted row on a day from source 2, the sign of a
  // rebuild, so nothing of it is seeded. IBM's day from source 2 has no adjusted row and does not
  // stand in the way of the other day. In MSFT, the day without an adjusted row is left out and
  // the other one is still seeded.
  const Case cases[] = {
      {"ORCL", "a US portal history", "2014-01-02 1 37.84 35.04,2014-01-03 1 37.62 34.84", false,
       "2014-01-02 35.04,2014-01-03 34.84"},
      {"AMZN", "a US portal history whose file adjusted nothing (no dividend): its closes are the file's too",
       "2024-01-02 1 149.93 149.93", false, "2024-01-02 149.93"},
      {"MSFT", "a US top-up after the history: the earlier days lost their adjusted rows",
       "2014-01-02 1 37.84 -,2014-01-03 1 37.62 34.84", false, "2014-01-03 34.84"},
      {"IBM", "a broker's days, then the US portal's file: only the file's days have adjusted rows",
       "2014-01-02 2 180 -,2014-01-03 1 181 150", false, "2014-01-03 150"},
      {"GE", "a broker's file after the US portal's: the rebuild copied every raw day",
       "2014-01-02 1 25 25,2014-01-03 2 26 26", false, ""},
      {"KO", "a split entered on it: the series is derived from the actions", "2014-01-02 1 40 20,2014-01-03 1 41 41",
       true, ""},
      {"7203", "the Japanese portal: its adjusted closes were not read", "2014-01-06 3 6500 6500", false, ""},
  };
  // The ASSERT macros need a function that returns void, which this lambda does. A failure inside
  // leaves only the lambda, so the loop below carries on with its next statement.
  auto run = [&](const std::string& sql, std::initializer_list<SqlParam> params) {
    auto statement = prepare(db(), sql);
    ASSERT_TRUE(statement.has_value());
    ASSERT_TRUE(bind_params(statement->get(), params).has_value());
    ASSERT_TRUE(run_to_end(statement->get()).has_value()) << sql;
  };
  for (const Case& c : cases) {
    run("INSERT INTO instruments (code, name) VALUES (?1, 'n')", {text_param(c.code)});
    // This has to be read before the price inserts below, because each of them changes the last
    // inserted rowid.
    const std::int64_t id = sqlite3_last_insert_rowid(db());
    // A day such as "2014-01-02 1 37.84 35.04" is cut out at the comma and then split at blanks
    // into date, source, close and adjusted close.
    std::istringstream days(c.days);
    for (std::string day; std::getline(days, day, ',');) {
      std::istringstream fields(day);
      std::string date, close, adj_close;
      std::int64_t source = 0;
      fields >> date >> source >> close >> adj_close;
      // ?3 is bound once and used four times, so the close also serves as open, high and low. Only
      // the closes matter to the cases.
      run("INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id) "
          "VALUES (?1, ?2, ?3, ?3, ?3, ?3, 100, ?4)",
          {int_param(id), text_param(date), text_param(close), int_param(source)});
      if (adj_close == "-") continue;
      run("INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, "
          "adj_volume) VALUES (?1, ?2, ?3, ?3, ?3, ?3, 100)",
          {int_param(id), text_param(date), text_param(adj_close)});
    }
    // The split by 2 on 2014-01-03 fits KO's numbers: the close of 40 on the day before becomes 20
    // adjusted, and the 41 on the day itself stays 41. The source is left out, which level 17
    // allows because migration 12 has already run.
    if (c.has_action) {
      run("INSERT INTO corporate_actions (instrument_id, action_type, effective_date, ratio) "
          "VALUES (?1, 'split', '2014-01-03', '2')",
          {int_param(id)});
    }
  }
  // Seeding may read the adjusted table but must not change it. This copy is compared again at the
  // end of the test.
  const std::string adjusted =
      query("SELECT group_concat(instrument_id || date || adj_close) FROM daily_prices_adjusted");
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  for (const Case& c : cases) {
    // An instrument without seeded closes gives NULL from group_concat. coalesce turns that into
    // the empty string used as the expected value of such cases.
    EXPECT_EQ(query(std::string("SELECT coalesce(group_concat(f.date || ' ' || f.adj_close), '') FROM "
                                "(SELECT * FROM file_adjusted_closes ORDER BY date) AS f "
                                "JOIN instruments AS i ON i.id = f.instrument_id WHERE i.code = '") +
                    c.code + "'"),
              c.seeded)
        << c.what;
  }
  EXPECT_EQ(query("SELECT group_concat(instrument_id || date || adj_close) FROM daily_prices_adjusted"), adjusted);
}

// A database migrated past 18 by a build without the seeding step: an instrument a later import gave file
// closes keeps its own and nothing else, the ones imported before get theirs.
TEST_F(Migrations, LevelTwentySeedsOnlyTheHistoriesWithoutFileCloses) {
  // Level 20 includes migration 18, so file_adjusted_closes already exists and can be filled
  // below. Only migrations 21 and 22 are left to run.
  build_level(20);
  // ORCL becomes instrument 1 and has no file closes. AAPL becomes instrument 2 and has one, for
  // 2014-01-03. Its day 2014-01-02 comes from the US portal and has an adjusted row of 80, so
  // seeding day by day would add it; the expected result lacks it, because one existing file close
  // excludes the whole instrument.
  exec_sql(db(),
           "INSERT INTO data_sources (source_type, source_name) VALUES ('yahoo_finance_us', 'us');"
           "INSERT INTO instruments (code, name) VALUES ('ORCL', 'Oracle'), ('AAPL', 'Apple');"
           "INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id) VALUES "
           "(1, '2014-01-02', '37.84', '37.84', '37.84', '37.84', 100, 1), "
           "(2, '2014-01-02', '80', '80', '80', '80', 100, 1), (2, '2014-01-03', '81', '81', '81', '81', 100, 1);"
           "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, "
           "adj_volume) VALUES (1, '2014-01-02', '35.04', '35.04', '35.04', '35.04', 100), "
           "(2, '2014-01-02', '80', '80', '80', '80', 100), (2, '2014-01-03', '70', '70', '70', '70', 100);"
           "INSERT INTO file_adjusted_closes (instrument_id, date, adj_close) VALUES (2, '2014-01-03', '70');");
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(recorded(), kAllVersions);
  EXPECT_EQ(query("SELECT group_concat(instrument_id || ' ' || date || ' ' || adj_close) FROM "
                  "(SELECT * FROM file_adjusted_closes ORDER BY instrument_id, date)"),
            "1 2014-01-02 35.04,2 2014-01-03 70");
}

// Runs stored before the benchmark column keep none: a re-run of them has no benchmark to name.
TEST_F(Migrations, RunsStoredBeforeTheBenchmarkColumnKeepNone) {
  build_level(18);
  exec_sql(db(),
           "INSERT INTO backtests (name, status, from_date, to_date, strategy_type, params_json, initial_cash, "
           "engine_version) VALUES ('old', 'completed', '2024-01-04', '2024-12-30', 'buy_and_hold', '{}', '1000000', "
           "'1.0.0')");
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(table_columns(db(), "backtests"), kBacktests);
  // typeof() gives the text 'null', which tells a missing benchmark from an id of 0. Joining the
  // column itself would make the whole result NULL.
  EXPECT_EQ(query("SELECT name || ' ' || typeof(benchmark_instrument_id) FROM backtests"), "old null");
}

TEST_F(Migrations, LevelFifteenGetsOnlyMigrationSeventeen) {
  // Every step above 15 is still due, so 17, 18, 20, 21 and 22 all run. The gap at 16 neither
  // stops the run nor gets a bookkeeping row.
  build_level(15);
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(recorded(), kAllVersions);
  EXPECT_EQ(query("SELECT count(*) FROM _migrations WHERE version = 16"), "0");
  EXPECT_EQ(table_columns(db(), "backtest_results"), kResults);
}

TEST_F(Migrations, HighestRecordedVersionDecidesWhatRuns) {
  // The highest level recording nothing below it: no step runs, so not even the first table appears.
  exec_sql(db(),
           "CREATE TABLE _migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
           "applied_at TEXT NOT NULL DEFAULT (datetime('now'))); "
           "INSERT INTO _migrations (version, name) VALUES (22, 'add_backtest_list_indexes');");
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  // If the steps were chosen by which rows are missing, migration 1 would run here and create this
  // table. The recorded 22 has to stay equal to the newest version, or the steps above it would
  // run.
  EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE name = 'instruments'"), "0");
  EXPECT_EQ(recorded(), "22 add_backtest_list_indexes");
}

TEST_F(Migrations, StoredVersionSixteenBesideSeventeenIsHandled) {
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  // Version 16 is not in the program's own list. The highest version is still 22, so the next run
  // has nothing to do and leaves the foreign row alone: 20 rows plus this one make 21.
  exec_sql(db(), "INSERT INTO _migrations (version, name) VALUES (16, 'from_another_build')");
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(query("SELECT count(*) FROM _migrations"), "21");
}

TEST_F(Migrations, ParamsRewriteTouchesOnlyOldSingleStrategyRows) {
  // Level 3 is the last state before migration 4, the step that rewrites params_json.
  build_level(3);
  struct Case {
    const char* strategy_type;
    const char* params_json;
    const char* expected;
  };
  // The macd row shows that a rewritten object is serialised anew: the blanks after the colons and
  // the comma disappear. The other three kinds must come back exactly as stored: a row whose type
  // is combined, text that does not parse as JSON, and an object that already has a strategies
  // list.
  const Case cases[] = {
      {"buy_and_hold", R"({"type":"BuyAndHold"})",
       R"({"strategies":[{"type":"BuyAndHold"}],"combining_mode":"Unanimous"})"},
      {"macd", R"({"type": "Macd", "fast": 12})",
       R"({"strategies":[{"type":"Macd","fast":12}],"combining_mode":"Unanimous"})"},
      {"combined", R"({"type":"BuyAndHold"})", R"({"type":"BuyAndHold"})"},
      {"breakout", "not json {", "not json {"},
      {"rsi_reversal", R"({"strategies":[],"combining_mode":"Any"})", R"({"strategies":[],"combining_mode":"Any"})"},
  };
  for (const Case& c : cases) {
    auto insert = prepare(db(),
                          "INSERT INTO backtests (name, from_date, to_date, strategy_type, params_json, "
                          "initial_cash, engine_version) VALUES ('r', '2024-01-01', '2024-12-31', ?1, ?2, '1', '1')");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(bind_params(insert->get(), {text_param(c.strategy_type), text_param(c.params_json)}).has_value());
    ASSERT_TRUE(run_to_end(insert->get()).has_value());
  }
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  // Rows come back in the order of their ids, which is the order of insertion, so the loop below
  // can pair each row with its case by position.
  auto rows = prepare(db(), "SELECT params_json FROM backtests ORDER BY id");
  ASSERT_TRUE(rows.has_value());
  for (const Case& c : cases) {
    ASSERT_TRUE(step(rows->get()).value_or(false));
    // Making one side a std::string compares the text. Two char pointers would be compared by
    // address.
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(rows->get(), 0)), std::string(c.expected))
        << c.strategy_type;
  }
}

TEST_F(Migrations, CorporateActionRebuildKeepsIdsAndAcceptsNullSource) {
  build_level(11);
  // Deleting row 2 leaves the ids 1 and 3, so a rebuild that numbered the rows afresh would be
  // noticed. The import times are written out for the same reason: a copy that left them to the
  // column default would show the current time.
  exec_sql(db(),
           "INSERT INTO instruments (code, name) VALUES ('7203', 'Toyota');"
           "INSERT INTO data_sources (source_type, source_name) VALUES ('custom_csv', 'mine');"
           "INSERT INTO corporate_actions (instrument_id, action_type, effective_date, ratio, cash_amount, "
           "source_id, imported_at) VALUES (1, 'split', '2020-01-01', '2', NULL, 1, '2020-01-02 00:00:00'),"
           "(1, 'dividend', '2021-06-30', NULL, '12.50', 1, '2021-07-01 00:00:00'),"
           "(1, 'reverse_split', '2022-03-01', '0.5', NULL, 1, '2022-03-02 00:00:00');"
           "DELETE FROM corporate_actions WHERE id = 2;");
  const std::string dump =
      "SELECT group_concat(id || '|' || action_type || '|' || effective_date || '|' || "
      "coalesce(ratio, '-') || '|' || coalesce(cash_amount, '-') || '|' || "
      "coalesce(source_id, '-') || '|' || imported_at, ';') FROM corporate_actions";
  const std::string before = query(dump);
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(query(dump), before);
  // Checking the text itself makes sure that the comparison above was between real rows and not
  // between two empty results.
  EXPECT_EQ(before,
            "1|split|2020-01-01|2|-|1|2020-01-02 00:00:00;3|reverse_split|2022-03-01|0.5|-|1|2022-03-02 00:00:00");
  EXPECT_EQ(table_columns(db(), "corporate_actions"), kCorporateActions);
  // Leaving out source_id stores NULL, which the column accepts only after the rebuild. The new id
  // is expected to be 4, following the highest id that was kept.
  exec_sql(db(),
           "INSERT INTO corporate_actions (instrument_id, action_type, effective_date, ratio) "
           "VALUES (1, 'split', '2023-01-01', '3')");
  EXPECT_EQ(
      query(
          "SELECT id || ':' || coalesce(source_id, 'NULL') FROM corporate_actions WHERE effective_date = '2023-01-01'"),
      "4:NULL");
  // Dropping a table in SQLite drops its indexes too, so a rebuild has to create this one again.
  EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE name = 'idx_corporate_actions_instrument'"), "1");
  EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE name = 'corporate_actions_new'"), "0");
}

TEST_F(Migrations, FailingBatchLeavesNothingOfItselfAndKeepsEarlierSteps) {
  build_level(12);
  // The last statement of migration 14 will find its column present; its first four must not survive.
  exec_sql(db(), "ALTER TABLE backtests ADD COLUMN allow_short INTEGER NOT NULL DEFAULT 0");
  // Migration 13 is applied first and succeeds. Migration 14 then stops at the column added above.
  auto failed = run_migrations(db());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(
      failed.error(),
      AppError::migration("Failed to apply migration 14 (add_execution_settings): duplicate column name: allow_short"));
  EXPECT_EQ(
      display_text(failed.error()),
      "Migration error: Failed to apply migration 14 (add_execution_settings): duplicate column name: allow_short");
  // sqlite3_get_autocommit() returns 0 while a transaction is open, so a nonzero value shows that
  // the failed step was rolled back or never left one open.
  EXPECT_NE(sqlite3_get_autocommit(db()), 0) << "no transaction may stay open";
  EXPECT_EQ(query("SELECT max(version) FROM _migrations"), "13");
  // SQLite rolls back schema changes along with data, so a column added earlier in the failed
  // batch is gone again. The next check shows that the column from migration 13, which was
  // completed before, is still there.
  EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('backtests') WHERE name = 'position_sizing_json'"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('backtest_results') "
                  "WHERE name = 'benchmark_equity_curve_json'"),
            "1");

  // The next start tries it again (and fails the same way until the obstacle is gone).
  exec_sql(db(), "ALTER TABLE backtests DROP COLUMN allow_short");
  // The run continues from the recorded 13. Migration 14 can add all of its columns now only
  // because the failed attempt left none of them in the table.
  ASSERT_EQ(outcome(run_migrations(db())), "ok");
  EXPECT_EQ(recorded(), kAllVersions);
}

TEST_F(Migrations, BookkeepingFailureIsADatabaseError) {
  // The table has the right name but the wrong shape: version holds text and there is no name
  // column.
  exec_sql(db(), "CREATE TABLE _migrations (version TEXT)");
  exec_sql(db(), "INSERT INTO _migrations VALUES ('x')");
  auto failed = run_migrations(db());
  ASSERT_FALSE(failed.has_value());
  // Trouble with the bookkeeping itself is reported as Database, whereas a failing step gives the
  // migration error seen in the previous test. Only the kind is checked, not the wording.
  EXPECT_EQ(failed.error().kind, AppErrorKind::Database);
}

// This needs no database, so it does not use the fixture. The ascending order is a rule that
// build_level() depends on, and the text also pins the gaps at 16 and 19.
TEST(MigrationList, TwentyStepsInAscendingOrder) {
  std::string versions;
  for (const SchemaMigration& m : schema_migrations()) versions += std::to_string(m.version) + " ";
  EXPECT_EQ(versions, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 17 18 20 21 22 ");
}

}  // namespace
}  // namespace kelvatro
