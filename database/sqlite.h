// A thin layer over the SQLite C API for the storage code: owned connections and statements, binding of
// ?1..?N, stepping, batches, and the Savepoint and Transaction guards that roll back in their destructor
// unless released, so no early return can leave a transaction open. Every failure of the engine becomes
// AppError::Database carrying its extended result code and message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"

namespace kelvatro {

// The connection's most recent failure as AppError::Database (extended code and message).
AppError database_error(sqlite3* db);

// The same from its parts: the extended code, the system's error number of the last failed I/O call
// and the message. An I/O error the system gave for want of room (ENOSPC, EDQUOT) carries
// SQLITE_FULL, as a write the engine itself finds no room for does, so that both read as a full disk.
AppError database_error_from(int extended_code, int system_errno, std::string message);

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// An open connection, closed when the owner lets it go.
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Compiles one statement (the first of `sql`).
AppResult<Statement> prepare(sqlite3* db, std::string_view sql);

// One value bound to a numbered parameter. Text is copied by the engine when bound.
using SqlParam = std::variant<std::monostate, std::int64_t, std::string>;

inline SqlParam null_param() { return std::monostate{}; }
inline SqlParam int_param(std::int64_t value) { return value; }
inline SqlParam flag_param(bool value) { return std::int64_t{value ? 1 : 0}; }
inline SqlParam text_param(std::string_view value) { return std::string(value); }
SqlParam date_param(Date value);
SqlParam decimal_param(const Decimal& value);
SqlParam optional_int_param(const std::optional<std::int64_t>& value);
SqlParam optional_text_param(const std::optional<std::string>& value);
SqlParam optional_date_param(const std::optional<Date>& value);
SqlParam optional_decimal_param(const std::optional<Decimal>& value);

// Binds params[0] to ?1, params[1] to ?2 and so on.
AppResult<void> bind_params(sqlite3_stmt* stmt, std::span<const SqlParam> params);
inline AppResult<void> bind_params(sqlite3_stmt* stmt, std::initializer_list<SqlParam> params) {
  return bind_params(stmt, std::span<const SqlParam>(params.begin(), params.size()));
}
// Binds text the engine does not copy: `value` must outlive the statement's next reset or finalize.
// For the key, so that no unwiped copy of it lands on the heap.
AppResult<void> bind_text_no_copy(sqlite3_stmt* stmt, int index, std::string_view value);

// One step: true when a row is ready, false when the statement has finished.
AppResult<bool> step(sqlite3_stmt* stmt);
// Steps until the statement finishes, ignoring any rows (for writes).
AppResult<void> run_to_end(sqlite3_stmt* stmt);
// Makes the statement ready for another run with new bindings.
void reset_statement(sqlite3_stmt* stmt);

// Runs a batch of statements separated by semicolons, in order, stopping at the first failure.
AppResult<void> execute_batch(sqlite3* db, const char* sql);

// Rows changed by the connection's last finished INSERT, UPDATE or DELETE.
inline std::int64_t changed_rows(sqlite3* db) { return sqlite3_changes64(db); }

// An open savepoint. Destroyed while still open, it rolls back to its start and is released, which
// leaves the tables as they were when it began; release_savepoint keeps the work. `name` must be a fixed
// identifier of the program, never a value from outside.
struct Savepoint {
  Savepoint() = default;
  Savepoint(sqlite3* connection, std::string_view savepoint_name) : db(connection), name(savepoint_name) {}
  Savepoint(Savepoint&& other) noexcept;
  Savepoint& operator=(Savepoint&& other) = delete;
  Savepoint(const Savepoint&) = delete;
  ~Savepoint();

  sqlite3* db = nullptr;  // null once released
  std::string name;
};

AppResult<Savepoint> begin_savepoint(sqlite3* db, std::string_view name);
AppResult<void> release_savepoint(Savepoint& savepoint);

// A transaction begun with "BEGIN DEFERRED". Destroyed while the connection is still inside a transaction
// (not in autocommit mode), it runs "ROLLBACK"; commit_transaction keeps the work.
struct Transaction {
  Transaction() = default;
  explicit Transaction(sqlite3* connection) : db(connection) {}
  Transaction(Transaction&& other) noexcept : db(std::exchange(other.db, nullptr)) {}
  Transaction& operator=(Transaction&& other) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  sqlite3* db = nullptr;  // null once committed
};

AppResult<Transaction> begin_transaction(sqlite3* db);
// The same begun with "BEGIN IMMEDIATE": the write lock is taken at once, so a write that cannot have
// it fails before it has done anything.
AppResult<Transaction> begin_immediate_transaction(sqlite3* db);
AppResult<void> commit_transaction(Transaction& transaction);

// The unit a multi-row write runs in, kept or undone as a whole. Outside a transaction it is a
// transaction of its own ("BEGIN IMMEDIATE", committed by finish_write_unit, rolled back by its guard);
// inside the caller's transaction or savepoint it is that one, and a failure is left to the caller's
// guard, which undoes the whole of it.
//
// Deliberately no savepoint of its own: inside a savepoint the engine keeps every page the savepoint
// has changed in its in-memory statement journal, and at the end of every statement it cuts that
// journal back by walking it from its start. Writing n rows over pages that already exist (a
// re-import) then costs n walks over a journal that grows with the rows written: quadratic. In a plain
// transaction a statement's journal holds only that statement's own pages.
struct WriteUnit {
  Transaction own;  // empty when the caller's transaction is the unit
};

AppResult<WriteUnit> begin_write_unit(sqlite3* db);
AppResult<void> finish_write_unit(WriteUnit& unit);

// The connection's page cache held at `kib` KiB (or its own size, if larger) while the scope lives,
// then set back to the size it had. A large write whose dirty pages outgrow the cache has the engine
// spill them to the WAL mid-transaction (encrypted), read them back (decrypted) when touched again and
// write them once more at the commit; with room for them each page is encrypted and written once. The
// setting is the connection's own: nothing of it reaches the file.
struct PageCacheScope {
  PageCacheScope() = default;
  PageCacheScope(sqlite3* connection, std::int64_t previous_size) : db(connection), previous(previous_size) {}
  PageCacheScope(PageCacheScope&& other) noexcept : db(std::exchange(other.db, nullptr)), previous(other.previous) {}
  PageCacheScope& operator=(PageCacheScope&& other) = delete;
  PageCacheScope(const PageCacheScope&) = delete;
  ~PageCacheScope();

  sqlite3* db = nullptr;      // null when the size was left as it was
  std::int64_t previous = 0;  // the cache_size value to restore (pages, or -KiB)
};

AppResult<PageCacheScope> enlarge_page_cache(sqlite3* db, std::int64_t kib);

// The commits made while the scope lives leave the write-ahead log to the operating system instead of
// waiting for it to reach the disk (the connection's "synchronous" at NORMAL rather than its own level);
// the next commit that waits, or the next copy of the log into the file, takes them to the disk with
// it. The file stays whole either way: a crash of the program loses nothing, a power cut at most those
// commits. For a write nobody needs back after a power cut, such as a run's running mark, which the
// run's own stored outcome follows within the same command. The engine refuses the change inside a
// transaction, so it is made only outside one (else the scope leaves the level as it is), and the scope
// must end outside one too: declared before the transaction it covers, it sets the level back after
// that transaction's guard has ended it.
struct UnsyncedCommits {
  UnsyncedCommits() = default;
  UnsyncedCommits(sqlite3* connection, std::int64_t previous_level) : db(connection), previous(previous_level) {}
  UnsyncedCommits(UnsyncedCommits&& other) noexcept : db(std::exchange(other.db, nullptr)), previous(other.previous) {}
  UnsyncedCommits& operator=(UnsyncedCommits&& other) = delete;
  UnsyncedCommits(const UnsyncedCommits&) = delete;
  ~UnsyncedCommits();

  sqlite3* db = nullptr;      // null when the level was left as it was
  std::int64_t previous = 0;  // the synchronous level to restore
};

UnsyncedCommits commit_without_sync(sqlite3* db);

// Holds back the engine's own checkpoint (the copy of the write-ahead log into the database file, which
// a commit runs when the log has grown past the connection's threshold, a thousand pages by default) for
// the commits made while the scope lives, so that a large write can reply first and have the log copied
// afterwards with fold_log. Each commit's log size is noted; when the scope ends the engine's checkpoint
// is back as it was. Nothing of it reaches the file: the commit has made its log durable either way.
struct LogFoldDeferral {
  LogFoldDeferral() = default;
  LogFoldDeferral(sqlite3* connection, int fold_threshold);
  LogFoldDeferral(LogFoldDeferral&& other) noexcept
      : db(std::exchange(other.db, nullptr)), threshold(other.threshold), log_pages(std::move(other.log_pages)) {}
  LogFoldDeferral& operator=(LogFoldDeferral&& other) = delete;
  LogFoldDeferral(const LogFoldDeferral&) = delete;
  ~LogFoldDeferral();

  sqlite3* db = nullptr;           // null when the engine's checkpoint was off already
  int threshold = 0;               // the connection's checkpoint threshold in pages, restored at the end
  std::unique_ptr<int> log_pages;  // the log's size after the last commit, in pages (noted by the engine)
};

AppResult<LogFoldDeferral> defer_log_fold(sqlite3* db);

// True when the commits under `deferral` left the log at or past the size at which the engine would have
// copied it: fold_log is owed.
inline bool log_fold_due(const LogFoldDeferral& deferral) {
  return deferral.db != nullptr && *deferral.log_pages >= deferral.threshold;
}

// Copies what it can of the log into the database file without waiting for readers (the engine's own
// passive checkpoint, the one a commit runs).
AppResult<void> fold_log(sqlite3* db);

}  // namespace kelvatro
