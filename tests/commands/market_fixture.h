// Shared fixture of the market-data command tests: a migrated encrypted database behind a DbState, small
// writers that put instruments, sources, raw days and actions in place, price files of two layouts built
// from a few lines, and the reply or failure text of a command.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "commands/market/price_import_commands.h"
#include "commands/state.h"
#include "database/corporate_actions.h"
#include "database/data_sources.h"
#include "database/instruments.h"
#include "database/prices.h"
#include "tests/support/checked_values.h"
#include "tests/support/migrated_database.h"

namespace kelvatro::testing {

// The reply JSON, or "<failed: text>" so that a failed expectation shows the reason.
inline std::string reply_of(const CommandReply& reply) {
  return reply ? *reply : "<failed: " + reply.error().text + ">";
}
// The failure text, or "<succeeded: json>".
inline std::string failure_of(const CommandReply& reply) {
  return reply ? "<succeeded: " + *reply + ">" : reply.error().text;
}

// "Date,Open,High,Low,Close,Adj Close,Volume" and one line per row.
inline std::string us_file(std::initializer_list<std::string_view> rows) {
  std::string text = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  for (std::string_view row : rows) text.append(row).append("\n");
  return text;
}
// The second Japanese broker's layout ("%Y/%m/%d", volume in column 9), one line per "date,o,h,l,c,v".
inline std::string sbi_file(std::initializer_list<std::string_view> rows) {
  std::string text = "日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高\n";
  for (std::string_view row : rows) {
    // Columns 5 to 8 are not read; the volume moves to column 9.
    const std::size_t last_comma = row.rfind(',');
    text.append(row.substr(0, last_comma)).append(",0,0,0,0").append(row.substr(last_comma)).append("\n");
  }
  return text;
}

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class MarketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_migrated_database(dir.path / "kelvatro.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    state->connection = std::move(*opened);
    db = state->connection.get();
  }

  std::string query(const std::string& sql) { return query_text(db, sql); }
  void exec(const std::string& sql) { exec_sql(db, sql); }

  CommandReply import_text(const std::string& text, std::string_view code = "7203",
                           std::optional<std::string> name = std::nullopt,
                           std::optional<std::string> type = std::nullopt,
                           std::optional<std::string> market_name = std::nullopt, bool replace_stored_days = false) {
    return import_csv_file(*state, bytes_of(text), code, name, type, market_name, replace_stored_days);
  }

  std::int64_t add_instrument(const std::string& code, const std::string& name = "Name") {
    NewInstrument row;
    row.code = code;
    row.name = name;
    auto stored = upsert_instrument(db, row);
    EXPECT_TRUE(stored.has_value()) << outcome(stored);
    return stored ? stored->id : 0;
  }

  std::int64_t add_source(DataSourceType type = DataSourceType::SbiHyperSbi2, std::string name = "sbi_hyper_sbi2") {
    auto stored = insert_data_source(db, NewDataSource{type, std::move(name), std::nullopt, std::nullopt, true});
    EXPECT_TRUE(stored.has_value()) << outcome(stored);
    return stored ? stored->id : 0;
  }

  // One raw day with open = high = low = close.
  void add_raw_day(std::int64_t instrument, std::string_view date, std::string_view price, std::int64_t source,
                   std::int64_t volume = 1000) {
    const NewRawPrice row{instrument, day(date), dec(price), dec(price), dec(price), dec(price), volume, source};
    auto written = upsert_raw_prices(db, std::span(&row, 1));
    EXPECT_TRUE(written.has_value()) << outcome(written);
  }

  void add_action(std::int64_t instrument, CorporateActionType type, std::string_view date,
                  std::optional<std::string_view> ratio, std::optional<std::string_view> cash = std::nullopt) {
    NewCorporateAction action{instrument, type, day(date), std::nullopt, std::nullopt, std::nullopt};
    if (ratio) action.ratio = dec(*ratio);
    if (cash) action.cash_amount = dec(*cash);
    auto stored = upsert_corporate_action(db, action);
    EXPECT_TRUE(stored.has_value()) << outcome(stored);
  }

  // The stored adjusted series, one "date open high low close volume" line per day, oldest first.
  std::vector<std::string> adjusted_rows(std::int64_t instrument) {
    std::vector<std::string> out;
    auto statement = prepare(db,
                             "SELECT date, adj_open, adj_high, adj_low, adj_close, adj_volume FROM "
                             "daily_prices_adjusted WHERE instrument_id = ?1 ORDER BY date");
    EXPECT_TRUE(statement.has_value());
    if (!statement) return out;
    sqlite3_bind_int64(statement->get(), 1, instrument);
    while (sqlite3_step(statement->get()) == SQLITE_ROW) {
      std::string line;
      for (int column = 0; column < 6; ++column) {
        if (column > 0) line += " ";
        line += reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), column));
      }
      out.push_back(std::move(line));
    }
    return out;
  }

  TempDir dir;
  std::shared_ptr<DbState> state = std::make_shared<DbState>();
  sqlite3* db = nullptr;
};

}  // namespace kelvatro::testing
