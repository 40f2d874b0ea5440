// The SQLite wrapper: error capture, binding, stepping and the rollback guards.
#include "database/sqlite.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "core/try.h"

namespace kelvatro {

AppError database_error(sqlite3* db) {
  return database_error_from(sqlite3_extended_errcode(db), sqlite3_system_errno(db), sqlite3_errmsg(db));
}

AppError database_error_from(int extended_code, int system_errno, std::string message) {
  const bool no_room = system_errno == ENOSPC || system_errno == EDQUOT;
  if ((extended_code & 0xff) == SQLITE_IOERR && no_room) {
    return AppError::database(SQLITE_FULL, std::move(message) + " (" + std::strerror(system_errno) + ")");
  }
  return AppError::database(extended_code, std::move(message));
}

namespace {

AppError statement_error(sqlite3_stmt* stmt) { return database_error(sqlite3_db_handle(stmt)); }

}  // namespace

AppResult<Statement> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return std::unexpected(database_error(db));
  if (stmt == nullptr) return std::unexpected(AppError::database(SQLITE_MISUSE, "empty statement"));
  return stmt;
}

SqlParam date_param(Date value) { return format_date(value); }

SqlParam decimal_param(const Decimal& value) { return to_string(value); }

SqlParam optional_int_param(const std::optional<std::int64_t>& value) {
  return value ? int_param(*value) : null_param();
}

SqlParam optional_text_param(const std::optional<std::string>& value) {
  return value ? text_param(*value) : null_param();
}

SqlParam optional_date_param(const std::optional<Date>& value) { return value ? date_param(*value) : null_param(); }

SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  return value ? decimal_param(*value) : null_param();
}

AppResult<void> bind_params(sqlite3_stmt* stmt, std::span<const SqlParam> params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const SqlParam& param = params[i];
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&param)) {
      rc = sqlite3_bind_int64(stmt, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&param)) {
      rc = sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(stmt, index);
    }
    if (rc != SQLITE_OK) return std::unexpected(statement_error(stmt));
  }
  return {};
}

AppResult<void> bind_text_no_copy(sqlite3_stmt* stmt, int index, std::string_view value) {
  if (sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
    return std::unexpected(statement_error(stmt));
  }
  return {};
}

AppResult<bool> step(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(statement_error(stmt));
}

AppResult<void> run_to_end(sqlite3_stmt* stmt) {
  while (true) {
    KELVATRO_TRY(row, step(stmt));
    if (!*row) return {};
  }
}

void reset_statement(sqlite3_stmt* stmt) {
  // The return value repeats the last step's failure, which the caller has already seen.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

AppResult<void> execute_batch(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(database_error(db));
  return {};
}

Savepoint::Savepoint(Savepoint&& other) noexcept : db(std::exchange(other.db, nullptr)), name(std::move(other.name)) {}

Savepoint::~Savepoint() {
  if (db == nullptr) return;
  // Rolling back keeps the savepoint open, so it is released afterwards; neither can be reported from
  // here, and both only fail when the connection itself is gone.
  const std::string rollback = "ROLLBACK TO SAVEPOINT " + name + ";RELEASE SAVEPOINT " + name + ";";
  sqlite3_exec(db, rollback.c_str(), nullptr, nullptr, nullptr);
}

AppResult<Savepoint> begin_savepoint(sqlite3* db, std::string_view name) {
  const std::string sql = "SAVEPOINT " + std::string(name);
  KELVATRO_TRY_VOID(execute_batch(db, sql.c_str()));
  return Savepoint(db, name);
}

AppResult<void> release_savepoint(Savepoint& savepoint) {
  const std::string sql = "RELEASE SAVEPOINT " + savepoint.name;
  // A failed release (the outermost one commits, and a commit can fail) leaves the savepoint open for
  // the destructor to roll back.
  if (auto done = execute_batch(savepoint.db, sql.c_str()); !done) return done;
  savepoint.db = nullptr;
  return {};
}

Transaction::~Transaction() {
  if (db != nullptr && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

PageCacheScope::~PageCacheScope() {
  if (db == nullptr) return;
  const std::string restore = "PRAGMA cache_size=" + std::to_string(previous);
  sqlite3_exec(db, restore.c_str(), nullptr, nullptr, nullptr);
}

namespace {

// The integer a "PRAGMA name" query gives.
AppResult<std::int64_t> read_integer_pragma(sqlite3* db, const char* sql) {
  KELVATRO_TRY(query, prepare(db, sql));
  KELVATRO_TRY(has_row, step(query->get()));
  if (!*has_row) return std::unexpected(AppError::database(SQLITE_ERROR, std::string(sql) + " gave no row"));
  return sqlite3_column_int64(query->get(), 0);
}

}  // namespace

AppResult<PageCacheScope> enlarge_page_cache(sqlite3* db, std::int64_t kib) {
  KELVATRO_TRY(previous, read_integer_pragma(db, "PRAGMA cache_size"));
  KELVATRO_TRY(page_size, read_integer_pragma(db, "PRAGMA page_size"));
  // A positive size counts pages, a negative one KiB.
  const std::int64_t previous_kib = *previous < 0 ? -*previous : *previous * *page_size / 1024;
  if (previous_kib >= kib) return PageCacheScope{};
  const std::string enlarge = "PRAGMA cache_size=-" + std::to_string(kib);
  KELVATRO_TRY_VOID(execute_batch(db, enlarge.c_str()));
  return PageCacheScope(db, *previous);
}

UnsyncedCommits::~UnsyncedCommits() {
  if (db == nullptr) return;
  // The scope is declared before the transaction it covers, so that transaction has ended (committed,
  // or rolled back by its guard) by now and the engine takes the change.
  const std::string restore = "PRAGMA synchronous=" + std::to_string(previous);
  sqlite3_exec(db, restore.c_str(), nullptr, nullptr, nullptr);
}

UnsyncedCommits commit_without_sync(sqlite3* db) {
  if (sqlite3_get_autocommit(db) == 0) return UnsyncedCommits{};
  auto level = read_integer_pragma(db, "PRAGMA synchronous");
  // NORMAL is 1; OFF (0) already waits for nothing.
  if (!level || *level <= 1) return UnsyncedCommits{};
  if (!execute_batch(db, "PRAGMA synchronous=NORMAL")) return UnsyncedCommits{};
  return UnsyncedCommits(db, *level);
}

namespace {

// Stands in for the engine's checkpoint while a deferral lives: notes the log's size and copies nothing.
int note_log_size(void* log_pages, sqlite3*, const char*, int pages) {
  *static_cast<int*>(log_pages) = pages;
  return SQLITE_OK;
}

}  // namespace

LogFoldDeferral::LogFoldDeferral(sqlite3* connection, int fold_threshold)
    : db(connection), threshold(fold_threshold), log_pages(std::make_unique<int>(0)) {
  sqlite3_wal_hook(db, note_log_size, log_pages.get());
}

LogFoldDeferral::~LogFoldDeferral() {
  // Puts the engine's own hook back, with the threshold the connection had.
  if (db != nullptr) sqlite3_wal_autocheckpoint(db, threshold);
}

AppResult<LogFoldDeferral> defer_log_fold(sqlite3* db) {
  KELVATRO_TRY(threshold, read_integer_pragma(db, "PRAGMA wal_autocheckpoint"));
  if (*threshold <= 0) return LogFoldDeferral{};
  return LogFoldDeferral(db, static_cast<int>(*threshold));
}

AppResult<void> fold_log(sqlite3* db) {
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(database_error(db));
  }
  return {};
}

AppResult<Transaction> begin_transaction(sqlite3* db) {
  KELVATRO_TRY_VOID(execute_batch(db, "BEGIN DEFERRED"));
  return Transaction(db);
}

AppResult<Transaction> begin_immediate_transaction(sqlite3* db) {
  KELVATRO_TRY_VOID(execute_batch(db, "BEGIN IMMEDIATE"));
  return Transaction(db);
}

AppResult<WriteUnit> begin_write_unit(sqlite3* db) {
  if (sqlite3_get_autocommit(db) == 0) return WriteUnit{};
  KELVATRO_TRY(transaction, begin_immediate_transaction(db));
  return WriteUnit{std::move(*transaction)};
}

AppResult<void> finish_write_unit(WriteUnit& unit) {
  if (unit.own.db == nullptr) return {};
  return commit_transaction(unit.own);
}

AppResult<void> commit_transaction(Transaction& transaction) {
  if (auto done = execute_batch(transaction.db, "COMMIT"); !done) return done;
  transaction.db = nullptr;
  return {};
}

}  // namespace kelvatro
