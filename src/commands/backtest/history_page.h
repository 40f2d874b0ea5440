// The history's page of runs as a command: `list_backtest_page` reads a query record (filters, sort,
// page size and page), and replies the page's runs in the shape list_backtests writes them, each run's
// total return beside it, the count of every matching run and the instrument ids of all runs.
#pragma once

#include <string>

#include "commands/command.h"
#include "commands/state.h"
#include "core/json_reader.h"
#include "database/backtest_page.h"

namespace kelvatro {

// The query record; every key may be left out (its default in BacktestPageQuery):
//   {"name": "", "search": "", "status": "completed" (a stored status text) or null,
//    "instrument_id": 3 or null, "exclude_id": 7 or null, "favorites_only": false,
//    "sort": "name" | "strategy_type" | "status" | "from_date" | "created_at",
//    "direction": "asc" | "desc", "page_size": 1..500, "page": 0...}
// A page size outside 1..500 or a negative page is an invalid value.
JsonRead<BacktestPageQuery> read_backtest_page_query(JsonView value);

// {"rows": [Backtest...], "total_returns": ["0.15" or null...], "total": n, "instrument_ids": [...]}
void serialize_backtest_page(std::string& out, const BacktestPage& page);

// The page under the reading lock; a database failure replies the text of to_user_message.
CommandReply list_backtest_page(DbState& state, const BacktestPageQuery& query);

}  // namespace kelvatro
