// The bars of the last runs: looked up by instrument and period, dropped at any row change outside the
// runs' own tables.
#include "commands/backtest/run_price_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/try.h"

namespace kelvatro {

namespace {

// The tables a run writes; a change to any other may change what a run reads.
bool is_run_table(const char* table) {
  return std::strcmp(table, "backtests") == 0 || std::strcmp(table, "backtest_results") == 0 ||
         std::strcmp(table, "backtest_trades") == 0;
}

void count_row_change(void* cache, int, const char*, const char* table, sqlite3_int64) {
  if (!is_run_table(table)) static_cast<RunPriceCache*>(cache)->changes.fetch_add(1, std::memory_order_relaxed);
}

std::size_t cached_bars(const std::vector<RunPriceCache::Entry>& entries) {
  std::size_t bars = 0;
  for (const RunPriceCache::Entry& entry : entries) bars += entry.prices.bars.size();
  return bars;
}

}  // namespace

RunPriceCache& run_price_cache(DbState& state) {
  if (!state.run_prices) state.run_prices = std::make_shared<RunPriceCache>();
  return *state.run_prices;
}

AppResult<LoadedPrices> load_backtest_prices_cached(RunPriceCache& cache, sqlite3* db, std::int64_t instrument_id,
                                                    Date from, Date to) {
  if (!cache.enabled) {
    cache.entries.clear();
    return load_backtest_prices(db, instrument_id, from, to);
  }
  // The hook is set again at every call: the one it replaces must have been this cache's on this same
  // connection, or changes may have gone uncounted and nothing kept can be trusted.
  void* previous = sqlite3_update_hook(db, count_row_change, &cache);
  if (previous != &cache || cache.watched != db) {
    cache.entries.clear();
    cache.watched = db;
  }
  const std::uint64_t now = cache.changes.load(std::memory_order_relaxed);
  std::erase_if(cache.entries, [now](const RunPriceCache::Entry& entry) { return entry.changes != now; });
  const auto kept = std::find_if(cache.entries.begin(), cache.entries.end(), [&](const RunPriceCache::Entry& entry) {
    return entry.instrument_id == instrument_id && entry.from == from && entry.to == to;
  });
  if (kept != cache.entries.end()) {
    std::rotate(kept, kept + 1, cache.entries.end());
    return cache.entries.back().prices;
  }

  KELVATRO_TRY(loaded, load_backtest_prices(db, instrument_id, from, to));
  // A load changes no row; should one have changed all the same, these bars are of no known state.
  if (cache.changes.load(std::memory_order_relaxed) != now || loaded->bars.size() > kMostCachedBars) return loaded;
  cache.entries.push_back({instrument_id, from, to, now, *loaded});
  while (cache.entries.size() > kMostCachedRuns || cached_bars(cache.entries) > kMostCachedBars) {
    cache.entries.erase(cache.entries.begin());
  }
  return loaded;
}

}  // namespace kelvatro
