// The setup step against a real Secret Service (this executable runs inside tests/with-keyring.sh): a
// first start (and one cut short), a plaintext file, a short file, the refusals of the key path (a lost
// key, another key, a locked keyring), damage told from a wrong key, and the consent states; and when
// the heap trimmer hands freed heap back.
#include "app/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "database/db_key.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "app/heap_trimmer.h"
#include "commands/settings/settings_commands.h"
#include "database/migrations.h"
#include "database/settings.h"
#include "platform/keychain.h"
#include "tests/support/keyring_control.h"
#include "tests/support/migrated_database.h"
#include "tests/support/small_disk.h"

namespace kelvatro {
namespace {

using testing::query_text;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string setup_outcome(const std::filesystem::path& folder, ManagedState& state) {
  auto done = setup_app(folder, state);
  return done ? "ok" : done.error();
}

// Waits for the check that setup starts after every start to end, and gives its outcome.
IntegrityState integrity_outcome(DbState& db) {
  for (int i = 0; i < 2000 && db.integrity == IntegrityState::Checking; ++i) usleep(5000);
  return db.integrity;
}

// Waits until the start's file check has ended and let go of the state, as a process's end waits for its
// checks: the check's thread holds the state until it ends, so a second start in the same process could
// otherwise meet the first one's connections closing (and read the file while the last of them folds its
// log in).
void let_the_check_end(ManagedState& state) {
  integrity_outcome(*state.db);
  for (int i = 0; i < 2000 && state.db.use_count() > 1; ++i) usleep(5000);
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
  EXPECT_EQ(query_text(locked.db, "SELECT count(*) FROM _migrations"), "20");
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
  let_the_check_end(state);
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
    // A file shorter than a header (an empty one is a first start cut short, taken as new).
    write_file(temp.path / "kelvatro.db", "SQLite f");
    ManagedState state;
    EXPECT_EQ(setup_outcome(temp.path, state),
              "Failed to open database: Encryption error: Cannot read DB header: failed to fill whole buffer");
    EXPECT_EQ(state.db, nullptr);
  }
  {
    // An encrypted file whose keychain item was lost: refused, and no new key is stored beside it.
    std::filesystem::remove(temp.path / "kelvatro.db");
    auto other = open_database(temp.path / "kelvatro.db", testing::test_key());
    ASSERT_TRUE(other.has_value());
    testing::exec_sql(other->get(), "CREATE TABLE t (v)");
    other->reset();
    ManagedState state;
    EXPECT_EQ(setup_outcome(temp.path, state),
              "Failed to open database: Encryption error: " + std::string(kKeyMissingText));
    EXPECT_EQ(testing::count_keychain_items("jp.vestoria.kelvatro", "db_encryption_key"), 0);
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

// The content of every file in the folder but the shared-memory index (which a reader may rebuild).
std::map<std::string, std::string> folder_content(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.ends_with("-shm")) files[name] = read_file(entry.path());
  }
  return files;
}

// A first start, a row written, and the process gone without folding its write-ahead log into the file
// (as a kill leaves it).
void start_once_and_leave_a_log(const std::filesystem::path& folder) {
  ManagedState first;
  ASSERT_EQ(setup_outcome(folder, first), "ok");
  ASSERT_EQ(integrity_outcome(*first.db), IntegrityState::Intact);
  auto locked = lock_db(*first.db);
  testing::exec_sql(locked.db, "INSERT INTO user_settings (key, value) VALUES ('left', 'in the log')");
  sqlite3_db_config(first.db->connection.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_db_config(first.db->reader.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

constexpr const char* kService = "jp.vestoria.kelvatro";
constexpr const char* kAccount = "db_encryption_key";

// Every refusal of the key path: the start fails with its own text, no key item is added, and no file
// of the data folder changes (the leftover write-ahead log stays unfolded).
TEST(SetupApp, KeyPathRefusalsChangeNoFileAndStoreNoKey) {
  struct Case {
    const char* what;
    std::function<void()> break_key;
    std::string expected;
    int items_after;
  };
  const std::string prefix = "Failed to open database: Encryption error: ";
  const Case cases[] = {
      {"the key item was deleted", [] { ASSERT_TRUE(testing::delete_keychain_items(kService, kAccount)); },
       prefix + std::string(kKeyMissingText), 0},
      {"the key item holds another key",
       [] {
         ASSERT_TRUE(testing::delete_keychain_items(kService, kAccount));
         ASSERT_TRUE(add_generic_password(kService, kAccount, SecretText(std::string(64, 'a'))).has_value());
       },
       prefix + std::string(kKeyRejectedText), 1},
      {"the keyring holding the key is locked, an open one is the default",
       [] { ASSERT_EQ(testing::lock_default_collection_behind_open_session(), ""); },
       prefix + std::string(kKeyringLockedText), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    ASSERT_TRUE(testing::delete_keychain_items(kService, kAccount));
    start_once_and_leave_a_log(temp.path);
    ASSERT_TRUE(std::filesystem::file_size(temp.path / "kelvatro.db-wal") > 0);
    c.break_key();
    const auto before = folder_content(temp.path);
    ManagedState state;
    EXPECT_EQ(setup_outcome(temp.path, state), c.expected);
    EXPECT_EQ(state.db, nullptr);
    EXPECT_EQ(testing::count_keychain_items(kService, kAccount), c.items_after);
    EXPECT_TRUE(folder_content(temp.path) == before) << "a refused start changed a file";
    if (std::string(c.what).starts_with("the keyring")) return;  // the locked keyring stays locked
  }
}

// Restoring the old key item after a refusal gives the data back.
TEST(SetupApp, RestoredKeyOpensTheDatabaseAgain) {
  TempDir temp;
  start_once_and_leave_a_log(temp.path);
  auto saved = find_generic_password(kService, kAccount);
  ASSERT_TRUE(saved.has_value() && saved->has_value());
  const SecretText old_key((*saved)->view());
  ASSERT_TRUE(testing::delete_keychain_items(kService, kAccount));
  ManagedState refused;
  ASSERT_NE(setup_outcome(temp.path, refused), "ok");
  ASSERT_TRUE(add_generic_password(kService, kAccount, old_key).has_value());
  ManagedState state;
  ASSERT_EQ(setup_outcome(temp.path, state), "ok");
  auto locked = lock_db(*state.db);
  EXPECT_EQ(query_text(locked.db, "SELECT value FROM user_settings WHERE key = 'left'"), "in the log");
}

// A first start cut short: what each moment of the cut may leave in the folder is taken as no database
// yet, and the start builds a new one.
TEST(SetupApp, WhatACutShortFirstStartLeavesIsTakenAsNew) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
  } cases[] = {
      {"an empty database file", {{"kelvatro.db", ""}}},
      {"an empty database file and empty companions",
       {{"kelvatro.db", ""}, {"kelvatro.db-wal", ""}, {"kelvatro.db-shm", ""}}},
      {"a half-built new file", {{"kelvatro.db.new", std::string(4096, 'x')}, {"kelvatro.db.new-journal", "j"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    for (const auto& [name, bytes] : c.files) write_file(temp.path / name, bytes);
    ManagedState state;
    ASSERT_EQ(setup_outcome(temp.path, state), "ok");
    auto locked = lock_db(*state.db);
    EXPECT_EQ(query_text(locked.db, "SELECT count(*) FROM _migrations"), std::to_string(schema_migrations().size()));
    EXPECT_FALSE(std::filesystem::exists(temp.path / "kelvatro.db.new"));
  }
}

// The first start's database file killed at many moments of its making: each time the folder holds
// either no database or a complete, migrated one, and the next start opens it.
TEST(SetupApp, FirstStartKilledAtAnyMomentLeavesNoneOrAUsableDatabase) {
  // The key is stored first, as a first start does before it builds the file.
  auto key = get_or_create_db_key();
  ASSERT_TRUE(key.has_value());
  // One build run to its end gives the span the kills are spread over (and a little beyond).
  int whole_us = 0;
  {
    TempDir temp;
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(create_database_file(temp.path / "kelvatro.db", *key) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    whole_us = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
  }
  constexpr int kKills = 120;
  int none = 0, complete = 0;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    const int delay_us = whole_us * 3 / 2 * kill_number / kKills;
    TempDir temp;
    const auto db = temp.path / "kelvatro.db";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only the database engine runs here, never the keychain's connection.
      _exit(create_database_file(db, *key) ? 0 : 1);
    }
    usleep(static_cast<useconds_t>(delay_us));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (std::filesystem::exists(db)) {
      ++complete;
      auto opened = open_database(db, *key);
      ASSERT_TRUE(opened.has_value()) << "killed after " << delay_us << " us: " << opened.error().text;
      EXPECT_EQ(query_text(opened->get(), "SELECT count(*) FROM _migrations"),
                std::to_string(schema_migrations().size()))
          << delay_us << " us";
      EXPECT_EQ(query_text(opened->get(), "PRAGMA integrity_check"), "ok") << delay_us << " us";
    } else {
      ++none;
    }
    ManagedState state;
    ASSERT_EQ(setup_outcome(temp.path, state), "ok") << "killed after " << delay_us << " us";
  }
  std::printf("first start (%d us) killed %d times: %d left no database, %d a complete one\n", whole_us, kKills, none,
              complete);
}

// A few hundred KiB of rows, written out into the file (the log folded in by a clean end).
void start_once_with_rows(const std::filesystem::path& folder) {
  ManagedState first;
  ASSERT_EQ(setup_outcome(folder, first), "ok");
  ASSERT_EQ(integrity_outcome(*first.db), IntegrityState::Intact);
  auto locked = lock_db(*first.db);
  testing::exec_sql(locked.db,
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                    "INSERT INTO user_settings (key, value) SELECT 'row' || i, hex(randomblob(400)) FROM n");
}

void overwrite(const std::filesystem::path& file, std::uintmax_t offset, std::string_view bytes) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Damage where start-up can see it is told from a wrong key; damage elsewhere lets the start go on, and
// the check after start reports it through health_check.
TEST(SetupApp, DamagedFileIsToldFromAWrongKey) {
  const std::string prefix = "Failed to open database: Encryption error: ";
  const struct {
    const char* what;
    bool from_end;  // offset counted back from the end of the file
    std::uintmax_t offset;
    const char* outcome;  // the start's text, or "ok"
    IntegrityState after;
  } cases[] = {
      {"the first page", false, 100, "Database file is damaged: ", IntegrityState::Damaged},
      {"the salt, which no check tells from a wrong key", false, 2, "Encryption key rejected by database",
       IntegrityState::Damaged},
      {"the last page", true, 200, "ok", IntegrityState::Damaged},
      {"nothing", false, 0, "ok", IntegrityState::Intact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    start_once_with_rows(temp.path);
    const auto db = temp.path / "kelvatro.db";
    const auto size = std::filesystem::file_size(db);
    ASSERT_GT(size, 40u * 4096);
    if (c.offset != 0) overwrite(db, c.from_end ? size - c.offset : c.offset, "DAMAGE");
    ManagedState state;
    const std::string outcome = setup_outcome(temp.path, state);
    if (std::string_view(c.outcome) == "ok") {
      ASSERT_EQ(outcome, "ok");
      EXPECT_EQ(integrity_outcome(*state.db), c.after);
      const std::string health = health_check(*state.db).value();
      EXPECT_EQ(health.find("\"integrity\":\"damaged\"") != std::string::npos, c.after == IntegrityState::Damaged)
          << health;
    } else {
      EXPECT_TRUE(outcome.starts_with(prefix + c.outcome)) << outcome;
    }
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
      let_the_check_end(first);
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
    let_the_check_end(first);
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
  EXPECT_EQ(
      query_text(locked.db, "SELECT count(*) FROM backtests WHERE status = 'failed' AND completed_at IS NOT NULL"),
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

// A first start on a disk with little or no room left: whichever step meets the full disk (the file's
// first page, a write of its pages, a migration's commit), the start is refused with the full-disk text
// every write gives, and with room enough it starts. Each start has a folder of its own on a 4 MiB disk,
// filled and then given back the case's room; last, a disk without room for one more folder.
TEST(SetupApp, AFirstStartOnAFullDiskSaysTheDiskIsFull) {
  namespace fs = std::filesystem;
  TempDir temp;
  const fs::path disk = temp.path / "disk";
  fs::create_directories(disk);
  if (!testing::mount_small_disk(disk, 4 << 20)) GTEST_SKIP() << "this process may not mount a small disk";
  const fs::path filler = disk / "filler";
  ASSERT_TRUE(testing::fill_disk(filler));
  const std::uintmax_t filled = fs::file_size(filler);
  const std::string full = "Failed to open database: " + std::string(kDiskFullText);
  struct Case {
    const char* step;  // where the start stops with this much room
    std::uintmax_t room;
    bool starts;
  };
  const Case cases[] = {
      {"the file's first page", 0, false},
      {"a write of the file's pages (an I/O error of the system's)", 16 << 10, false},
      {"the first migration's commit", 64 << 10, false},
      {"a later migration's commit", 256 << 10, false},
      {"the migrated file", 512 << 10, false},
      {"room enough", 2 << 20, true},
  };
  for (const Case& c : cases) {
    fs::resize_file(filler, filled - std::min(filled, c.room));
    const fs::path folder = disk / ("start-" + std::to_string(c.room));
    ManagedState state;
    const std::string outcome = setup_outcome(folder, state);
    EXPECT_EQ(outcome, c.starts ? "ok" : full) << c.step;
    if (state.db) let_the_check_end(state);
    state = ManagedState();
    fs::remove_all(folder);
  }
  testing::unmount_small_disk(disk);

  // No room for the data folder itself: a disk whose every file entry is taken.
  const fs::path no_entries = temp.path / "no-entries";
  fs::create_directories(no_entries);
  ASSERT_EQ(::mount("tmpfs", no_entries.c_str(), "tmpfs", 0, "size=1m,nr_inodes=1,mode=0700"), 0);
  ManagedState state;
  EXPECT_EQ(setup_outcome(no_entries / "jp.vestoria.kelvatro", state), std::string(kDiskFullText));
  testing::unmount_small_disk(no_entries);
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
