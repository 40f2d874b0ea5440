// The SQLite layer: engine failures carry the extended code and message, parameters bind by number with
// the stored encodings, and the Savepoint and Transaction guards undo everything unless released, also
// when the scope is left by an early return or an exception.
#include "database/sqlite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "tests/support/checked_values.h"
#include "tests/support/migrated_database.h"
#include "tests/support/sync_counting_vfs.h"

namespace kelvatro {
namespace {

using testing::exec_sql;
using testing::query_text;

class SqliteLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    connection.reset(raw);
    sqlite3_extended_result_codes(raw, 1);
    exec_sql(db(), "CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER NOT NULL); INSERT INTO t VALUES ('kept', 1);");
  }
  sqlite3* db() { return connection.get(); }
  std::string rows() { return query_text(db(), "SELECT group_concat(k, ',') FROM (SELECT k FROM t ORDER BY k)"); }
  void insert(const char* key) { exec_sql(db(), std::string("INSERT INTO t VALUES ('") + key + "', 2)"); }

  Connection connection;
};

TEST_F(SqliteLayer, EngineFailureCarriesExtendedCodeAndMessage) {
  auto failed = execute_batch(db(), "INSERT INTO t VALUES ('kept', 3)");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, AppErrorKind::Database);
  EXPECT_EQ(failed.error().database_code, SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(failed.error().text, "UNIQUE constraint failed: t.k");

  auto bad_sql = prepare(db(), "SELEC 1");
  ASSERT_FALSE(bad_sql.has_value());
  EXPECT_EQ(bad_sql.error().database_code, SQLITE_ERROR);
  EXPECT_EQ(bad_sql.error().text, "near \"SELEC\": syntax error");
}

TEST(DatabaseError, AnIoErrorForWantOfRoomReadsAsAFullDisk) {
  struct Case {
    int code;
    int system_errno;
    int expected_code;
    const char* expected_text;
  };
  const Case cases[] = {
      {SQLITE_FULL, 0, SQLITE_FULL, "database or disk is full"},
      {SQLITE_IOERR_WRITE, ENOSPC, SQLITE_FULL, "disk I/O error (No space left on device)"},
      {SQLITE_IOERR_SHMSIZE, ENOSPC, SQLITE_FULL, "disk I/O error (No space left on device)"},
      {SQLITE_IOERR_FSYNC, EDQUOT, SQLITE_FULL, "disk I/O error (Disk quota exceeded)"},
      {SQLITE_IOERR_WRITE, EIO, SQLITE_IOERR_WRITE, "disk I/O error"},
      // A stale number left by an earlier failure says nothing about another kind of error.
      {SQLITE_CONSTRAINT_UNIQUE, ENOSPC, SQLITE_CONSTRAINT_UNIQUE, "disk I/O error"},
  };
  for (const Case& c : cases) {
    const std::string message = c.code == SQLITE_FULL ? "database or disk is full" : "disk I/O error";
    AppError error = database_error_from(c.code, c.system_errno, message);
    EXPECT_EQ(error.database_code, c.expected_code) << c.code;
    EXPECT_EQ(error.text, c.expected_text) << c.code;
    EXPECT_EQ(to_user_message(error), c.expected_code == SQLITE_FULL ? kDiskFullText : "A database error occurred");
  }
}

TEST_F(SqliteLayer, ParametersBindByNumberWithTheStoredEncodings) {
  struct Case {
    SqlParam param;
    const char* expected;  // typeof(?1) || ':' || ?1
  };
  const Case cases[] = {
      {int_param(-7), "integer:-7"},
      {flag_param(true), "integer:1"},
      {flag_param(false), "integer:0"},
      {text_param("it's; text"), "text:it's; text"},
      {date_param(Date::from_ymd(2024, 3, 1)), "text:2024-03-01"},
      {decimal_param(testing::dec("1.50")), "text:1.50"},
      {optional_decimal_param(std::nullopt), "null:"},
      {optional_text_param(std::string("x")), "text:x"},
      {optional_date_param(std::nullopt), "null:"},
      {optional_int_param(5), "integer:5"},
      {null_param(), "null:"},
  };
  for (const Case& c : cases) {
    auto query = prepare(db(), "SELECT typeof(?1) || ':' || coalesce(?1, '')");
    ASSERT_TRUE(query.has_value());
    ASSERT_TRUE(bind_params(query->get(), {c.param}).has_value());
    ASSERT_EQ(step(query->get()), AppResult<bool>(true));
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(query->get(), 0)), std::string(c.expected));
  }
}

TEST_F(SqliteLayer, BindingPastTheLastParameterFails) {
  auto query = prepare(db(), "SELECT ?1");
  ASSERT_TRUE(query.has_value());
  auto bound = bind_params(query->get(), {int_param(1), int_param(2)});
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error().database_code, SQLITE_RANGE);
}

TEST_F(SqliteLayer, SavepointLeftOpenRollsBack) {
  {
    auto savepoint = begin_savepoint(db(), "test_point");
    ASSERT_TRUE(savepoint.has_value());
    insert("lost");
    EXPECT_EQ(rows(), "kept,lost");
  }
  EXPECT_EQ(rows(), "kept");
  EXPECT_NE(sqlite3_get_autocommit(db()), 0) << "the savepoint must be released after its rollback";
}

TEST_F(SqliteLayer, ReleasedSavepointKeepsItsWork) {
  auto savepoint = begin_savepoint(db(), "test_point");
  ASSERT_TRUE(savepoint.has_value());
  insert("new");
  ASSERT_TRUE(release_savepoint(*savepoint).has_value());
  EXPECT_NE(sqlite3_get_autocommit(db()), 0);
  EXPECT_EQ(rows(), "kept,new");
}

TEST_F(SqliteLayer, ExceptionThroughAScopeStillRollsBack) {
  try {
    auto savepoint = begin_savepoint(db(), "test_point");
    insert("lost");
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(rows(), "kept");
  try {
    auto transaction = begin_transaction(db());
    insert("lost");
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(rows(), "kept");
  EXPECT_NE(sqlite3_get_autocommit(db()), 0);
}

TEST_F(SqliteLayer, SavepointNestsInsideTheCallersTransaction) {
  {
    auto transaction = begin_transaction(db());
    ASSERT_TRUE(transaction.has_value());
    {
      auto inner = begin_savepoint(db(), "test_point");
      insert("inner");
      ASSERT_TRUE(release_savepoint(*inner).has_value());
    }
    EXPECT_EQ(sqlite3_get_autocommit(db()), 0) << "releasing a nested savepoint must not commit";
    // The caller gives up: its rollback takes the released savepoint's rows too.
  }
  EXPECT_EQ(rows(), "kept");

  auto transaction = begin_transaction(db());
  {
    auto inner = begin_savepoint(db(), "test_point");
    insert("inner");
    ASSERT_TRUE(release_savepoint(*inner).has_value());
  }
  ASSERT_TRUE(commit_transaction(*transaction).has_value());
  EXPECT_EQ(rows(), "inner,kept");
}

TEST_F(SqliteLayer, TransactionCommitsOnlyWhenAsked) {
  {
    auto transaction = begin_transaction(db());
    ASSERT_TRUE(transaction.has_value());
    insert("lost");
  }
  EXPECT_EQ(rows(), "kept");
  auto transaction = begin_transaction(db());
  insert("new");
  ASSERT_TRUE(commit_transaction(*transaction).has_value());
  EXPECT_EQ(rows(), "kept,new");
}

TEST_F(SqliteLayer, TransactionGuardDoesNothingOnceTheTransactionEnded) {
  auto transaction = begin_transaction(db());
  ASSERT_TRUE(transaction.has_value());
  exec_sql(db(), "ROLLBACK");
  // A later transaction of someone else must not be rolled back by the stale guard.
  exec_sql(db(), "BEGIN; INSERT INTO t VALUES ('other', 3); COMMIT;");
  { Transaction stale = std::move(*transaction); }
  EXPECT_EQ(rows(), "kept,other");
}

// The page cache grows for the scope's life only, never shrinks, and the size comes back whether the
// transaction inside it was kept or undone; a size given in pages is compared as KiB.
TEST_F(SqliteLayer, EnlargedPageCacheGoesBackToItsSize) {
  struct Case {
    const char* what;
    const char* before;
    std::int64_t kib;
    const char* during;
  };
  const Case cases[] = {
      {"the default 2,000 KiB grows", "-2000", 50000, "-50000"},
      {"a larger cache is left", "-80000", 50000, "-80000"},
      {"pages: 100 of 4 KiB grow to 1,000 KiB", "100", 1000, "-1000"},
      {"pages: 1,000 of 4 KiB are more than 1,000 KiB", "1000", 1000, "1000"},
  };
  exec_sql(db(), "PRAGMA page_size=4096; VACUUM;");
  for (const Case& c : cases) {
    exec_sql(db(), std::string("PRAGMA cache_size=") + c.before);
    for (const bool keep : {true, false}) {
      {
        auto scope = enlarge_page_cache(db(), c.kib);
        ASSERT_TRUE(scope.has_value()) << c.what;
        auto transaction = begin_transaction(db());
        insert(keep ? "k" : "lost");
        EXPECT_EQ(query_text(db(), "PRAGMA cache_size"), c.during) << c.what;
        if (keep) {
          ASSERT_TRUE(commit_transaction(*transaction).has_value());
        }
      }
      EXPECT_EQ(query_text(db(), "PRAGMA cache_size"), c.before) << c.what;
      exec_sql(db(), "DELETE FROM t WHERE k <> 'kept'");
    }
  }
  EXPECT_EQ(rows(), "kept");
}

// A deferral holds the engine's checkpoint back for the commits made under it (the database file keeps
// its size however large the log grows), says whether the log grew past the connection's threshold, and
// puts the engine's checkpoint back when it ends; fold_log then copies the log into the file.
TEST(LogFoldDeferral, HoldsTheCheckpointBackUntilTheLogIsFolded) {
  struct Case {
    const char* what;
    int threshold;    // the connection's wal_autocheckpoint
    int rows;         // rows of about 1 KiB committed under the deferral
    bool due;         // log_fold_due afterwards
    bool file_grows;  // the database file grew at that commit
  };
  const Case cases[] = {
      {"a log past the threshold is left for a fold", 4, 40, true, false},
      {"a log below the threshold owes no fold", 100, 10, false, false},
      {"with the engine's checkpoint off nothing changes", 0, 40, false, false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::filesystem::path path = dir.path / "t.db";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    Connection connection(raw);
    exec_sql(raw, "PRAGMA journal_mode=WAL; CREATE TABLE t (v BLOB NOT NULL);");
    exec_sql(raw, "PRAGMA wal_autocheckpoint=" + std::to_string(c.threshold));
    ASSERT_TRUE(fold_log(raw).has_value());
    const auto file_before = std::filesystem::file_size(path);
    bool due = false;
    {
      auto deferral = defer_log_fold(raw);
      ASSERT_TRUE(deferral.has_value()) << c.what;
      exec_sql(raw, "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(c.rows) + ") INSERT INTO t SELECT randomblob(1000) FROM n; COMMIT;");
      due = log_fold_due(*deferral);
    }
    EXPECT_EQ(due, c.due) << c.what;
    EXPECT_EQ(std::filesystem::file_size(path) > file_before, c.file_grows) << c.what;
    EXPECT_EQ(query_text(raw, "PRAGMA wal_autocheckpoint"), std::to_string(c.threshold)) << c.what;
    ASSERT_TRUE(fold_log(raw).has_value());
    EXPECT_GT(std::filesystem::file_size(path), file_before) << c.what;
  }
}

// Once the deferral has ended, a commit past the threshold folds the log itself again.
TEST(LogFoldDeferral, TheEnginesCheckpointIsBackAfterwards) {
  testing::TempDir dir;
  const std::filesystem::path path = dir.path / "t.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  Connection connection(raw);
  exec_sql(raw, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=4; CREATE TABLE t (v BLOB NOT NULL);");
  { auto deferral = defer_log_fold(raw); }
  const auto file_before = std::filesystem::file_size(path);
  exec_sql(raw,
           "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
           "INSERT INTO t SELECT randomblob(1000) FROM n; COMMIT;");
  EXPECT_GT(std::filesystem::file_size(path), file_before);
}

// Under the scope a commit leaves its log unsynced, and the level the connection had is back when the
// scope ends, so the next commit syncs again (and takes the unsynced one to the disk with it). Begun
// inside a transaction, or on a connection that waits for the disk less already, the scope changes
// nothing.
TEST(UnsyncedCommits, ACommitUnderTheScopeDoesNotWaitForTheDisk) {
  struct Case {
    const char* what;
    const char* level;        // the connection's synchronous level before the scope
    bool inside_transaction;  // the scope begun inside a transaction
    const char* during;       // the level under the scope
    bool commit_syncs;        // the commit under the scope synced the log
  };
  const Case cases[] = {
      {"full: the commit under the scope does not sync", "2", false, "1", false},
      {"extra: the same", "3", false, "1", false},
      {"begun inside a transaction: left as it is", "2", true, "2", true},
      {"normal already: left as it is", "1", false, "1", false},
  };
  testing::log_syncs_counted();  // connections opened from here on are counted
  for (const Case& c : cases) {
    testing::TempDir dir;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path / "t.db").c_str(), &raw), SQLITE_OK);
    Connection connection(raw);
    exec_sql(raw, std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + c.level +
                      "; CREATE TABLE t (v INTEGER NOT NULL);");
    const bool level_syncs = std::string(c.level) != "1";
    int before = testing::log_syncs_counted();
    exec_sql(raw, "INSERT INTO t VALUES (1)");
    EXPECT_EQ(testing::log_syncs_counted() > before, level_syncs) << c.what << ": a commit before the scope";
    {
      if (c.inside_transaction) exec_sql(raw, "BEGIN");
      const UnsyncedCommits unsynced = commit_without_sync(raw);
      if (!c.inside_transaction) exec_sql(raw, "BEGIN");
      exec_sql(raw, "INSERT INTO t VALUES (2)");
      EXPECT_EQ(query_text(raw, "PRAGMA synchronous"), c.during) << c.what;
      before = testing::log_syncs_counted();
      exec_sql(raw, "COMMIT");
      EXPECT_EQ(testing::log_syncs_counted() > before, c.commit_syncs) << c.what;
    }
    EXPECT_EQ(query_text(raw, "PRAGMA synchronous"), c.level) << c.what << ": after the scope";
    before = testing::log_syncs_counted();
    exec_sql(raw, "INSERT INTO t VALUES (3)");
    EXPECT_EQ(testing::log_syncs_counted() > before, level_syncs) << c.what << ": a commit after the scope";
    EXPECT_EQ(query_text(raw, "SELECT group_concat(v) FROM t"), "1,2,3") << c.what;
  }
}

// A scope whose transaction was rolled back by its guard still sets the level back.
TEST(UnsyncedCommits, TheLevelComesBackAfterARolledBackTransaction) {
  testing::TempDir dir;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path / "t.db").c_str(), &raw), SQLITE_OK);
  Connection connection(raw);
  exec_sql(raw, "PRAGMA journal_mode=WAL; CREATE TABLE t (v INTEGER NOT NULL);");
  ASSERT_EQ(query_text(raw, "PRAGMA synchronous"), "2");
  {
    const UnsyncedCommits unsynced = commit_without_sync(raw);
    auto unit = begin_write_unit(raw);
    ASSERT_TRUE(unit.has_value());
    exec_sql(raw, "INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(query_text(raw, "PRAGMA synchronous"), "2");
  EXPECT_EQ(query_text(raw, "SELECT count(*) FROM t"), "0");
}

}  // namespace
}  // namespace kelvatro
