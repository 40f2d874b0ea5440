// Shared pieces of the backtest-run tests: writers that put an instrument, its raw and adjusted days and
// its corporate actions into a test database, a price series that crosses its averages several times,
// and a run request as the page sends it, built as JSON so that each case changes only what it tests.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "database/corporate_actions.h"
#include "database/data_sources.h"
#include "database/instruments.h"
#include "database/prices.h"
#include "tests/support/checked_values.h"
#include "tests/support/migrated_database.h"

namespace kelvatro::testing {

inline Date plus_days(Date date, int days) { return Date{date.days + std::chrono::days{days}}; }

inline std::int64_t add_instrument(sqlite3* db, const std::string& code,
                                   std::optional<std::string> market_code = "JP") {
  NewInstrument row;
  row.code = code;
  row.name = code;
  row.market_code = std::move(market_code);
  auto stored = upsert_instrument(db, row);
  EXPECT_TRUE(stored.has_value()) << outcome(stored);
  return stored ? stored->id : 0;
}

inline std::int64_t add_source(sqlite3* db) {
  auto found =
      insert_data_source(db, NewDataSource{DataSourceType::CustomCsv, "test", std::nullopt, std::nullopt, true});
  EXPECT_TRUE(found.has_value()) << outcome(found);
  return found ? found->id : 0;
}

// One raw day per close, on consecutive calendar days from `first`; open = high = low = close.
inline void add_raw_days(sqlite3* db, std::int64_t instrument, std::int64_t source, std::string_view first,
                         const std::vector<std::string>& closes) {
  std::vector<NewRawPrice> rows;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const Decimal c = dec(closes[i]);
    rows.push_back({instrument, plus_days(day(first), static_cast<int>(i)), c, c, c, c, 1000, source});
  }
  auto written = upsert_raw_prices(db, rows);
  EXPECT_TRUE(written.has_value()) << outcome(written);
}

// The instrument's whole adjusted series, replaced: one day per close from `first`.
inline void set_adjusted_days(sqlite3* db, std::int64_t instrument, std::string_view first,
                              const std::vector<std::string>& closes) {
  std::vector<AdjustedPrice> rows;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const Decimal c = dec(closes[i]);
    rows.push_back({instrument, plus_days(day(first), static_cast<int>(i)), c, c, c, c, 2000});
  }
  auto written = replace_adjusted_prices(db, instrument, rows);
  EXPECT_TRUE(written.has_value()) << outcome(written);
}

inline void add_action(sqlite3* db, std::int64_t instrument, CorporateActionType type, std::string_view date) {
  NewCorporateAction action{instrument, type, day(date), std::nullopt, std::nullopt, std::nullopt};
  if (type == CorporateActionType::Dividend) {
    action.cash_amount = dec("5");
  } else {
    action.ratio = dec("2");
  }
  auto stored = upsert_corporate_action(db, action);
  EXPECT_TRUE(stored.has_value()) << outcome(stored);
}

// `count` closes of a triangle wave between 100 and 130 with a ten-day leg, so that a 5/25 moving-average
// cross fires and closes several trades.
inline std::vector<std::string> wave_closes(std::size_t count) {
  std::vector<std::string> closes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t phase = i % 20;
    const std::size_t step = phase < 10 ? phase : 20 - phase;
    closes.push_back(std::to_string(100 + 3 * step + (i / 20)) + ".50");
  }
  return closes;
}

// A one-strategy moving-average cross 5/25 over 2024, as the page sends it.
inline nlohmann::json run_request(std::int64_t instrument_id) {
  return nlohmann::json{
      {"name", "SMA 5/25"},
      {"instrument_id", instrument_id},
      {"from_date", "2024-01-01"},
      {"to_date", "2024-12-31"},
      {"strategy_composition",
       {{"strategies", {{{"type", "MovingAverageCross"}, {"short_period", 5}, {"long_period", 25}}}},
        {"combining_mode", "Any"}}},
      {"initial_cash", "1000000"},
      {"position_sizing", {{"sizing_type", "AllIn"}, {"fixed_shares", nullptr}, {"fixed_amount", nullptr}}},
      {"commission", {{"rate", "0.0010"}, {"minimum", "0"}}},
      {"slippage", {{"rate", "0.001"}}},
      {"allow_short", false},
      {"take_profit_pct", nullptr},
      {"stop_loss_pct", nullptr},
      {"lot_size", nullptr},
      {"order_validity_days", nullptr},
      {"benchmark_instrument_id", nullptr},
  };
}

}  // namespace kelvatro::testing
