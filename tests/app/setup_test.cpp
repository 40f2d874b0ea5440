// The setup step against a real Secret Service (this executable runs inside tests/with-keyring.sh): a
// first start, a plaintext file, a short file, a database whose key was lost, and the consent states;
// and when the heap trimmer hands freed heap back.
#include "setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_key.h"
#include "database/settings.h"
#include "tests/support/migrated_database.h"

namespace kelvatro {
namespace {

using testing::TempDir;
using testing::query_text;
using testing::read_file;
using testing::write_file;

std::string setup_outcome(const std::filesystem::path& folder, ManagedState& state) {
  auto done = setup_app(folder, state);
  return done ? "ok" : done.error();
}

TEST(SetupApp, FirstStartCreatesFolderKeyAndMigratedDatabase) {
  TempDir temp;
  const auto folder = temp.path / "data" / "jp.vestoria.kelvatro";
  ManagedState state;
  ASSERT_EQ(setup_outcome(folder, state), "ok");
  ASSERT_TRUE(state.db && state.registry);
  EXPECT_TRUE(std::filesystem::exists(folder / "kelvatro.db"));
  EXPECT_EQ(read_file(folder / "kelvatro.db").rfind("SQLite format 3", 0), std::string::npos);
  auto locked = lock_db(*state.db);
  EXPECT_EQ(query_text(locked.db, "SELECT count(*) FROM _migrations"), "17");
  // No consent setting yet: reporting starts.
  EXPECT_NE(state.error_report, nullptr);
  EXPECT_TRUE(state.registry->flags.empty());
}

TEST(SetupApp, PlaintextFileIsConvertedWithItsRows) {
  TempDir temp;
  const auto path = temp.path / "kelvatro.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    Connection plain(raw);
    testing::exec_sql(raw, "CREATE TABLE keep_me (v TEXT); INSERT INTO keep_me VALUES ('survives')");
  }
  ManagedState state;
  ASSERT_EQ(setup_outcome(temp.path, state), "ok");
  EXPECT_EQ(read_file(path).rfind("SQLite format 3", 0), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(temp.path / "kelvatro.db.enc"));
  {
    auto locked = lock_db(*state.db);
    EXPECT_EQ(query_text(locked.db, "SELECT v FROM keep_me"), "survives");
  }
  state = ManagedState{};
  // The next start finds an encrypted file: no conversion, the same rows.
  ManagedState again;
  ASSERT_EQ(setup_outcome(temp.path, again), "ok");
  auto locked = lock_db(*again.db);
  EXPECT_EQ(query_text(locked.db, "SELECT v FROM keep_me"), "survives");
}

TEST(SetupApp, DatabaseFailuresCarryTheFullText) {
  TempDir temp;
  {
    write_file(temp.path / "kelvatro.db", "");
    ManagedState state;
    EXPECT_EQ(setup_outcome(temp.path, state),
              "Failed to open database: Encryption error: Cannot read DB header: failed to fill whole buffer");
    EXPECT_EQ(state.db, nullptr);
  }
  {
    // An encrypted file whose key is not the stored one (its keychain item was lost).
    std::filesystem::remove(temp.path / "kelvatro.db");
    auto other = open_database(temp.path / "kelvatro.db", testing::test_key());
    ASSERT_TRUE(other.has_value());
    testing::exec_sql(other->get(), "CREATE TABLE t (v)");
    other->reset();
    ManagedState state;
    EXPECT_EQ(setup_outcome(temp.path, state),
              "Failed to open database: Encryption error: Encryption key rejected by database");
  }
  {
    const auto folder = temp.path / "it's here";
    std::filesystem::create_directories(folder);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "kelvatro.db").c_str(), &raw), SQLITE_OK);
    testing::exec_sql(raw, "CREATE TABLE t (v)");
    sqlite3_close(raw);
    ManagedState state;
    EXPECT_EQ(setup_outcome(folder, state),
              "Failed to open database: Encryption error: DB path contains invalid characters for SQL");
  }
}

TEST(SetupApp, ConsentDecidesWhetherReportingStarts) {
  const struct {
    const char* stored;  // nullptr: no row
    bool reporting;
  } cases[] = {{nullptr, true}, {"true", true}, {"false", false}, {"TRUE", false}, {"", false}, {"true ", false}};
  for (const auto& c : cases) {
    TempDir temp;
    {
      ManagedState first;
      ASSERT_EQ(setup_outcome(temp.path, first), "ok");
      auto locked = lock_db(*first.db);
      if (c.stored != nullptr) {
        ASSERT_TRUE(put_setting(locked.db, "sentry_consent", c.stored).has_value());
      }
    }
    ManagedState state;
    ASSERT_EQ(setup_outcome(temp.path, state), "ok");
    EXPECT_EQ(state.error_report != nullptr, c.reporting) << (c.stored ? c.stored : "<missing>");
  }
}

TEST(SetupApp, RunsLeftUnfinishedByTheLastProcessAreFailed) {
  TempDir temp;
  {
    ManagedState first;
    ASSERT_EQ(setup_outcome(temp.path, first), "ok");
    auto locked = lock_db(*first.db);
    for (const char* status : {"pending", "running", "completed"}) {
      testing::exec_sql(locked.db,
                        std::string("INSERT INTO backtests (name, status, from_date, to_date, strategy_type, "
                                    "params_json, initial_cash, engine_version) VALUES ('r', '") +
                            status + "', '2020-01-01', '2020-12-31', 'buy_and_hold', '{}', '1', '1.0.0')");
    }
  }
  // The process is gone; the next start finds two rows nothing can finish any more.
  ManagedState state;
  ASSERT_EQ(setup_outcome(temp.path, state), "ok");
  auto locked = lock_db(*state.db);
  EXPECT_EQ(query_text(locked.db, "SELECT group_concat(status, ',') FROM (SELECT status FROM backtests ORDER BY id)"),
            "failed,failed,completed");
  EXPECT_EQ(query_text(locked.db, "SELECT count(*) FROM backtests WHERE status = 'failed' AND completed_at IS NOT NULL"),
            "2");
}

std::filesystem::perms mode_of(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST(SetupApp, DataFolderAndDatabaseFilesAreTheOwnersAlone) {
  namespace fs = std::filesystem;
  const fs::perms folder_mode = fs::perms::owner_all;
  const fs::perms file_mode = fs::perms::owner_read | fs::perms::owner_write;
  TempDir temp;
  const fs::path folder = temp.path / "jp.vestoria.kelvatro";
  const fs::path db = folder / "kelvatro.db";
  {
    ManagedState first;
    ASSERT_EQ(setup_outcome(folder, first), "ok");
    EXPECT_EQ(mode_of(folder), folder_mode);
    for (const fs::path& file : {db, fs::path(db.string() + "-wal"), fs::path(db.string() + "-shm")}) {
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(mode_of(file), file_mode) << file;
    }
  }
  // What an older version left: a listable folder and readable files, tightened at the next start.
  fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
  fs::permissions(db, fs::perms(0644), fs::perm_options::replace);
  write_file(db.string() + "-journal", "");
  fs::permissions(db.string() + "-journal", fs::perms(0666), fs::perm_options::replace);
  ManagedState again;
  ASSERT_EQ(setup_outcome(folder, again), "ok");
  EXPECT_EQ(mode_of(folder), folder_mode);
  EXPECT_EQ(mode_of(db), file_mode);
  EXPECT_EQ(mode_of(db.string() + "-journal"), file_mode);
}

TEST(SetupApp, UncreatableFolderGivesTheFileSystemText) {
  TempDir temp;
  write_file(temp.path / "file", "x");
  ManagedState state;
  auto done = setup_app(temp.path / "file" / "sub", state);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().find("Failed to open database"), std::string::npos);
  EXPECT_FALSE(done.error().empty());
}

// Each case: the heap's free amount at successive checks of the trimmer (MiB), and at which checks the
// free pages go back ('T') with more than 16 MiB as the least worth handing back.
TEST(HeapTrimDue, TrimsOnlyAfterASecondWithoutAChange) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    std::vector<std::size_t> free_mib;
    std::size_t free_after_last_trim_mib;
    const char* trims;
  };
  const Case cases[] = {
      {"an import, then quiet", {5, 40, 90, 60, 60, 60}, 0, ".....T"},
      {"back-to-back imports never settle", {60, 30, 60, 60, 30, 60, 60}, 0, "......."},
      {"the first checks after the start", {60, 60, 60}, 0, "..T"},
      {"one check unchanged is not yet quiet", {90, 60, 60, 90}, 0, "...."},
      {"quiet with too little free", {16, 16, 16, 16}, 0, "...."},
      {"quiet and just above the least", {17, 17, 17}, 0, "..T"},
      {"nothing new since the last hand-back", {60, 60, 60, 60}, 60, "...."},
      {"freed more since the last hand-back", {60, 80, 80, 80}, 60, "...T"},
  };
  for (const Case& c : cases) {
    HeapTrimState state;
    state.free_after_trim = c.free_after_last_trim_mib * kMiB;
    std::string trims;
    for (std::size_t mib : c.free_mib) trims += heap_trim_due(state, mib * kMiB, 16 * kMiB) ? 'T' : '.';
    EXPECT_EQ(trims, c.trims) << c.what;
  }
}

}  // namespace
}  // namespace kelvatro
