// The bars of the last runs, kept for the next run over the same instrument and period: a trader runs
// one instrument's period again and again with other settings, and reading its thousands of rows back
// from the encrypted file is most of such a run's time. An entry is used only while no row of any table
// but the runs' own (backtests, backtest_results, backtest_trades) has changed on the write connection
// since it was loaded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/backtest/run_prices.h"
#include "commands/state.h"
#include "core/date.h"
#include "core/error.h"
#include "database/sqlite.h"

namespace kelvatro {

// How the changes are seen: the write connection's update hook (sqlite3_update_hook) counts every row
// that an INSERT, UPDATE or DELETE on another table touches, whatever statement or layer made it. The
// engine leaves three kinds of change out of that hook, none of which can reach the price tables: a table
// without a rowid (every table here has one), the "truncate" shortcut of a DELETE without WHERE (off for
// a table with foreign keys while they are enforced, as every price table has and the connection does),
// and the rows an INSERT OR REPLACE deletes (no statement here replaces; the inserted row is counted
// anyway). The count moves before the change commits, so a change rolled back only costs the entries a
// reload. The reader connection is never hooked and never fills the cache: its snapshot may be older
// than the count it would store.
//
// Every function here is called on the write connection with the DbState lock held; the count alone is
// atomic, since the hook runs wherever a statement on that connection runs.
struct RunPriceCache {
  struct Entry {
    std::int64_t instrument_id = 0;
    Date from;
    Date to;
    std::uint64_t changes = 0;  // `changes` when the bars were read
    LoadedPrices prices;
  };
  std::atomic<std::uint64_t> changes{0};
  sqlite3* watched = nullptr;  // the connection whose changes `changes` counts
  std::vector<Entry> entries;  // the most recently used last
  bool enabled = true;         // off: every load reads the database, and nothing is kept
};

// The state's cache, made at the first call (caller holds the DbState lock).
RunPriceCache& run_price_cache(DbState& state);

// At most this many entries, and this many bars over all of them (about 15 MB); a longer series is not
// kept at all.
inline constexpr std::size_t kMostCachedRuns = 4;
inline constexpr std::size_t kMostCachedBars = std::size_t{1} << 17;

// load_backtest_prices over `db`, the connection the cache watches: the kept bars when an entry for the
// instrument and period is still valid, else the database's, kept for the next call. Failures are
// returned as load_backtest_prices gives them and keep nothing.
AppResult<LoadedPrices> load_backtest_prices_cached(RunPriceCache& cache, sqlite3* db, std::int64_t instrument_id,
                                                    Date from, Date to);

}  // namespace kelvatro
