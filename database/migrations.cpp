// The twenty schema migrations and their runner. Each migration is one SQL batch; columns added later
// than version 1 come by ALTER TABLE ... ADD COLUMN in table order, so a database of any level ends with
// the same columns in the same order.
#include "database/migrations.h"

#include <array>
#include <string>

#include "core/try.h"
#include "database/columns.h"

namespace kelvatro {
namespace {

constexpr std::string_view kInitialSchema = R"sql(
CREATE TABLE IF NOT EXISTS instruments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    market_code TEXT,
    market_name TEXT,
    sector_code TEXT,
    sector_name TEXT,
    instrument_type TEXT NOT NULL DEFAULT 'stock',
    listed_at TEXT,
    delisted_at TEXT,
    is_active INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS idx_instruments_code ON instruments(code);
CREATE INDEX IF NOT EXISTS idx_instruments_name ON instruments(name);

CREATE TABLE IF NOT EXISTS data_sources (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source_type TEXT NOT NULL,
    source_name TEXT NOT NULL,
    config_json TEXT,
    priority INTEGER NOT NULL DEFAULT 1,
    last_synced_at TEXT,
    is_enabled INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS corporate_actions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    instrument_id INTEGER NOT NULL REFERENCES instruments(id),
    action_type TEXT NOT NULL,
    effective_date TEXT NOT NULL,
    ratio TEXT,
    cash_amount TEXT,
    source_id INTEGER NOT NULL REFERENCES data_sources(id),
    imported_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(instrument_id, effective_date, action_type)
);
CREATE INDEX IF NOT EXISTS idx_corporate_actions_instrument ON corporate_actions(instrument_id, effective_date);

CREATE TABLE IF NOT EXISTS daily_prices_raw (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    instrument_id INTEGER NOT NULL REFERENCES instruments(id),
    date TEXT NOT NULL,
    open TEXT NOT NULL,
    high TEXT NOT NULL,
    low TEXT NOT NULL,
    close TEXT NOT NULL,
    volume INTEGER NOT NULL,
    source_id INTEGER NOT NULL REFERENCES data_sources(id),
    imported_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(instrument_id, date)
);
CREATE INDEX IF NOT EXISTS idx_daily_prices_raw_date ON daily_prices_raw(instrument_id, date);

CREATE TABLE IF NOT EXISTS daily_prices_adjusted (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    instrument_id INTEGER NOT NULL REFERENCES instruments(id),
    date TEXT NOT NULL,
    adj_open TEXT NOT NULL,
    adj_high TEXT NOT NULL,
    adj_low TEXT NOT NULL,
    adj_close TEXT NOT NULL,
    adj_volume INTEGER NOT NULL,
    UNIQUE(instrument_id, date)
);
CREATE INDEX IF NOT EXISTS idx_daily_prices_adjusted_date ON daily_prices_adjusted(instrument_id, date);

CREATE TABLE IF NOT EXISTS index_daily_prices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    index_code TEXT NOT NULL,
    date TEXT NOT NULL,
    open TEXT NOT NULL,
    high TEXT NOT NULL,
    low TEXT NOT NULL,
    close TEXT NOT NULL,
    source_id INTEGER NOT NULL REFERENCES data_sources(id),
    UNIQUE(index_code, date)
);
CREATE INDEX IF NOT EXISTS idx_index_daily_prices_date ON index_daily_prices(index_code, date);

CREATE TABLE IF NOT EXISTS backtests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    from_date TEXT NOT NULL,
    to_date TEXT NOT NULL,
    strategy_type TEXT NOT NULL,
    params_json TEXT NOT NULL,
    initial_cash TEXT NOT NULL,
    commission_json TEXT NOT NULL DEFAULT '{}',
    slippage_json TEXT NOT NULL DEFAULT '{}',
    engine_version TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    completed_at TEXT
);

CREATE TABLE IF NOT EXISTS backtest_results (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    backtest_id INTEGER NOT NULL UNIQUE REFERENCES backtests(id),
    total_return TEXT NOT NULL,
    cagr TEXT NOT NULL,
    max_drawdown TEXT NOT NULL,
    win_rate TEXT NOT NULL,
    trade_count INTEGER NOT NULL,
    sharpe_ratio TEXT NOT NULL,
    profit_factor TEXT NOT NULL,
    benchmark_return TEXT,
    excess_return TEXT
);

CREATE TABLE IF NOT EXISTS backtest_trades (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    backtest_id INTEGER NOT NULL REFERENCES backtests(id),
    instrument_id INTEGER NOT NULL REFERENCES instruments(id),
    entry_date TEXT NOT NULL,
    exit_date TEXT,
    entry_price TEXT NOT NULL,
    exit_price TEXT,
    quantity INTEGER NOT NULL,
    net_profit TEXT
);
CREATE INDEX IF NOT EXISTS idx_backtest_trades_backtest ON backtest_trades(backtest_id);
)sql";

constexpr std::string_view kAddSettings = R"sql(
CREATE TABLE IF NOT EXISTS user_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// Old runs stored one strategy's parameters; the composition form wraps them as the only strategy.
constexpr std::string_view kMigrateParamsJson = R"sql(
UPDATE backtests
SET params_json = json_object('strategies', json_array(json(params_json)), 'combining_mode', 'Unanimous')
WHERE strategy_type <> 'combined'
  AND json_valid(params_json)
  AND json_extract(params_json, '$.strategies') IS NULL;
)sql";

// SQLite cannot drop a NOT NULL constraint, so the table is rebuilt with ids and values kept.
constexpr std::string_view kCorporateActionNullableSource = R"sql(
CREATE TABLE corporate_actions_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    instrument_id INTEGER NOT NULL REFERENCES instruments(id),
    action_type TEXT NOT NULL,
    effective_date TEXT NOT NULL,
    ratio TEXT,
    cash_amount TEXT,
    source_id INTEGER REFERENCES data_sources(id),
    imported_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(instrument_id, effective_date, action_type)
);
INSERT INTO corporate_actions_new SELECT * FROM corporate_actions;
DROP TABLE corporate_actions;
ALTER TABLE corporate_actions_new RENAME TO corporate_actions;
CREATE INDEX IF NOT EXISTS idx_corporate_actions_instrument ON corporate_actions(instrument_id, effective_date);
)sql";

constexpr std::string_view kAddExecutionSettings = R"sql(
ALTER TABLE backtests ADD COLUMN position_sizing_json TEXT NOT NULL DEFAULT '{"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null}';
ALTER TABLE backtests ADD COLUMN take_profit_pct TEXT;
ALTER TABLE backtests ADD COLUMN stop_loss_pct TEXT;
ALTER TABLE backtests ADD COLUMN order_type_json TEXT;
ALTER TABLE backtests ADD COLUMN allow_short INTEGER NOT NULL DEFAULT 0;
)sql";

// The adjusted closes a price file brought itself, one per instrument and day, kept apart from the
// adjusted series so that a rebuild after a corporate-action change starts again from the file's values;
// and the note a run stores when it had to read unadjusted prices.
constexpr std::string_view kAddFileAdjustedCloses = R"sql(
CREATE TABLE IF NOT EXISTS file_adjusted_closes (
    instrument_id INTEGER NOT NULL REFERENCES instruments(id),
    date TEXT NOT NULL,
    adj_close TEXT NOT NULL,
    PRIMARY KEY (instrument_id, date)
);
ALTER TABLE backtest_results ADD COLUMN price_warning TEXT;
)sql";

// The file adjusted closes of the US portal's histories imported before they were kept. That import
// wrote the file's series into the adjusted table (each day's adjusted close the file's Adj Close) over
// every adjusted day of the instrument; a rebuild after it wrote every raw day's, copied from the raw
// rows or derived from the actions. So a US portal day's adjusted close is the file's where the
// instrument has no action and no day of another source with an adjusted row, and no file closes yet
// (a newer import keeps its own). The other layouts' adjusted days are their raw days, and the Japanese
// portal's adjusted closes were not read then: nothing of them is the file's.
constexpr std::string_view kSeedFileAdjustedCloses = R"sql(
INSERT INTO file_adjusted_closes (instrument_id, date, adj_close)
SELECT a.instrument_id, a.date, a.adj_close
FROM daily_prices_adjusted AS a
JOIN daily_prices_raw AS r ON r.instrument_id = a.instrument_id AND r.date = a.date
JOIN data_sources AS s ON s.id = r.source_id
WHERE s.source_type = 'yahoo_finance_us'
  AND a.instrument_id IN (
    SELECT i.id FROM instruments AS i
    WHERE NOT EXISTS (SELECT 1 FROM corporate_actions AS c WHERE c.instrument_id = i.id)
      AND NOT EXISTS (SELECT 1 FROM file_adjusted_closes AS f WHERE f.instrument_id = i.id)
      AND NOT EXISTS (
        SELECT 1 FROM daily_prices_adjusted AS other
        JOIN daily_prices_raw AS other_raw ON other_raw.instrument_id = other.instrument_id AND other_raw.date = other.date
        JOIN data_sources AS other_source ON other_source.id = other_raw.source_id
        WHERE other.instrument_id = i.id AND other_source.source_type <> 'yahoo_finance_us'));
)sql";

// The orders the history and the comparisons read runs in: newest first over all runs, and newest first
// among one instrument's runs, so that a page or a few candidates are read without sorting every run.
constexpr std::string_view kAddBacktestListIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_backtests_created ON backtests(created_at, id);
CREATE INDEX IF NOT EXISTS idx_backtests_instrument_created ON backtests(instrument_id, created_at, id);
)sql";

constexpr std::array<SchemaMigration, 20> kMigrations = {{
    {1, "initial_schema", kInitialSchema},
    {2, "add_equity_curve",
     "ALTER TABLE backtest_results ADD COLUMN equity_curve_json TEXT NOT NULL DEFAULT '[]';"
     "ALTER TABLE backtest_results ADD COLUMN equity_curve_dates_json TEXT NOT NULL DEFAULT '[]';"},
    {3, "add_settings", kAddSettings},
    {4, "migrate_params_json", kMigrateParamsJson},
    {5, "add_trade_direction", "ALTER TABLE backtest_trades ADD COLUMN direction TEXT NOT NULL DEFAULT 'long';"},
    {6, "add_execution_fields",
     "ALTER TABLE backtests ADD COLUMN lot_size INTEGER NOT NULL DEFAULT 1;"
     "ALTER TABLE backtests ADD COLUMN order_validity_days INTEGER NOT NULL DEFAULT 0;"},
    {7, "add_backtest_instrument_id", "ALTER TABLE backtests ADD COLUMN instrument_id INTEGER NOT NULL DEFAULT 0;"},
    {8, "add_tags_memo",
     "ALTER TABLE backtests ADD COLUMN tags TEXT NOT NULL DEFAULT '';"
     "ALTER TABLE backtests ADD COLUMN memo TEXT NOT NULL DEFAULT '';"},
    {9, "add_avg_profit_loss",
     "ALTER TABLE backtest_results ADD COLUMN avg_profit TEXT NOT NULL DEFAULT '0';"
     "ALTER TABLE backtest_results ADD COLUMN avg_loss TEXT NOT NULL DEFAULT '0';"},
    {10, "add_favorite", "ALTER TABLE backtests ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0;"},
    {11, "add_adjustment_method", "ALTER TABLE backtests ADD COLUMN adjustment_method TEXT NOT NULL DEFAULT 'none';"},
    {12, "corporate_action_nullable_source", kCorporateActionNullableSource},
    {13, "add_benchmark_curve",
     "ALTER TABLE backtest_results ADD COLUMN benchmark_equity_curve_json TEXT;"
     "ALTER TABLE backtest_results ADD COLUMN benchmark_equity_dates_json TEXT;"},
    {14, "add_execution_settings", kAddExecutionSettings},
    {15, "add_trade_legs", "ALTER TABLE backtest_trades ADD COLUMN legs_json TEXT;"},
    {17, "add_warmup_warning", "ALTER TABLE backtest_results ADD COLUMN warmup_warning TEXT;"},
    {18, "add_file_adjusted_closes", kAddFileAdjustedCloses},
    {20, "add_backtest_benchmark", "ALTER TABLE backtests ADD COLUMN benchmark_instrument_id INTEGER;"},
    {21, "seed_file_adjusted_closes", kSeedFileAdjustedCloses},
    {22, "add_backtest_list_indexes", kAddBacktestListIndexes},
}};

constexpr const char* kCreateBookkeeping = R"sql(
CREATE TABLE IF NOT EXISTS _migrations (
    version INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    applied_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

AppResult<std::int32_t> current_version(sqlite3* db) {
  KELVATRO_TRY(query, prepare(db, "SELECT COALESCE(MAX(version), 0) FROM _migrations"));
  KELVATRO_TRY(row, step(query->get()));
  if (!*row) return std::unexpected(AppError::database(0, "Query returned no rows"));
  return read_int32_column(query->get(), 0);
}

// The step's failure, "Failed to {what} {version}[ ({name})]: {the database's text}". A full disk keeps
// its code, so the start that met it names the full disk as every other write does.
AppError step_failure(std::string_view what, const SchemaMigration& migration, bool with_name, const AppError& error) {
  std::string text = "Failed to ";
  text.append(what).append(" ").append(std::to_string(migration.version));
  if (with_name) text.append(" (").append(migration.name).append(")");
  text.append(": ").append(error.text);
  AppError failure = AppError::migration(std::move(text));
  if (is_disk_full(error)) failure.database_code = error.database_code;
  return failure;
}

AppResult<void> apply(sqlite3* db, const SchemaMigration& migration) {
  auto transaction = begin_transaction(db);
  if (!transaction) {
    return std::unexpected(step_failure("begin transaction for migration", migration, false, transaction.error()));
  }
  // The guard rolls back on every early return below while the connection is still inside a transaction.
  const std::string sql(migration.sql);
  if (auto applied = execute_batch(db, sql.c_str()); !applied) {
    return std::unexpected(step_failure("apply migration", migration, true, applied.error()));
  }
  auto recorded = [&]() -> AppResult<void> {
    KELVATRO_TRY(insert, prepare(db, "INSERT INTO _migrations (version, name) VALUES (?1, ?2)"));
    if (auto bound = bind_params(insert->get(), {int_param(migration.version), text_param(migration.name)}); !bound) {
      return bound;
    }
    return run_to_end(insert->get());
  }();
  if (!recorded) {
    return std::unexpected(step_failure("record migration", migration, true, recorded.error()));
  }
  if (auto committed = commit_transaction(*transaction); !committed) {
    return std::unexpected(step_failure("commit migration", migration, false, committed.error()));
  }
  return {};
}

}  // namespace

std::span<const SchemaMigration> schema_migrations() { return kMigrations; }

AppResult<void> run_migrations(sqlite3* db) {
  if (auto created = execute_batch(db, kCreateBookkeeping); !created) return created;
  KELVATRO_TRY(version, current_version(db));
  for (const SchemaMigration& migration : kMigrations) {
    if (migration.version <= *version) continue;
    if (auto applied = apply(db, migration); !applied) return applied;
  }
  return {};
}

}  // namespace kelvatro
