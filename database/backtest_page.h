// One page of stored runs, filtered, sorted and counted by the database: what the history shows of
// thousands of runs, the latest run of the dashboard, and the few candidates a comparison offers. Every
// value is bound as a parameter; the sort comes from a fixed table of keys. The caller holds the lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/backtest.h"

namespace kelvatro {

// The sortable fields, compared as stored: the name ignoring the case of ASCII letters, the strategy
// type's and the status's stored texts (which order as their JSON texts do), the period's from_date and
// the created_at date-time text.
enum class BacktestSortKey { Name, StrategyType, Status, FromDate, CreatedAt };

inline constexpr std::int64_t kBacktestPageSizeLimit = 500;

struct BacktestPageQuery {
  // Kept when the run's name contains it, ASCII letters compared without case.
  std::string name;
  // Kept when the run's name, or its instrument's code or name, contains it (the same comparison).
  std::string search;
  std::optional<BacktestStatus> status;
  std::optional<std::int64_t> instrument_id;
  // Left out of the page: the run a comparison is made from.
  std::optional<std::int64_t> exclude_id;
  bool favorites_only = false;
  BacktestSortKey sort = BacktestSortKey::CreatedAt;
  bool descending = true;
  // 1 to kBacktestPageSizeLimit rows; page 0 is the first.
  std::int64_t page_size = 50;
  std::int64_t page = 0;
};

struct BacktestPage {
  // The page's runs: sorted by the key, then newest created_at first and the higher id first, so equal
  // keys come in the order list_all_backtests gives them and every call pages the same way.
  std::vector<Backtest> rows;
  // Beside each row, its result's total return; none for a run without a result.
  std::vector<std::optional<Decimal>> total_returns;
  // Runs matching the filters, on every page (a page past the end has no rows, the count stays).
  std::int64_t total = 0;
  // Every instrument id among all stored runs, whatever the filters, ascending.
  std::vector<std::int64_t> instrument_ids;
};

// A page size outside 1..kBacktestPageSizeLimit is taken as the nearest limit and a negative page as
// the first (the command's reader refuses both before they come here).
AppResult<BacktestPage> query_backtest_page(sqlite3* db, const BacktestPageQuery& query);

}  // namespace kelvatro
