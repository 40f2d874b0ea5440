// setup_app runs once on the main thread before any command. The database file is inspected before the
// keychain is asked, a new key is made only when no file holds data yet, and the consent is read only
// from the migrated database.
#include "app/setup.h"
#include "database/backtests.h"

#include <fcntl.h>
#include <linux/ioprio.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "commands/export/export_commands.h"
#include "commands/settings/settings_commands.h"
#include "database/db_key.h"
#include "database/encrypted_connection.h"
#include "database/migrations.h"
#include "dispatch/dispatcher.h"

namespace kelvatro {

std::filesystem::path database_path(const std::filesystem::path& data_dir) { return data_dir / "kelvatro.db"; }

namespace {

// fsync of one file or folder by path; false when it cannot be opened or synced, errno then the reason.
bool sync_path(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int reason = errno;
  ::close(fd);
  errno = reason;
  return synced;
}

void remove_ignoring_errors(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

bool no_room(int system_errno) { return system_errno == ENOSPC || system_errno == EDQUOT; }

// A file step of the new database that failed: for want of room it is the full disk the database's own
// writes report, otherwise what the system said.
AppError file_step_failure(std::string_view what, int system_errno) {
  std::string text = std::string(what) + ": " + std::strerror(system_errno);
  if (no_room(system_errno)) return AppError::database(kDatabaseFullCode, std::move(text));
  return AppError::encryption(std::move(text));
}

}  // namespace

AppResult<void> create_database_file(const std::filesystem::path& db_path, const SecretText& key) {
  const std::filesystem::path building = new_database_temp_path(db_path);
  // What an earlier first start left when it was cut short, and the companions of an empty file.
  for (const std::filesystem::path& stale :
       {building, wal_path(building), shm_path(building), std::filesystem::path(building.string() + "-journal"),
        wal_path(db_path), shm_path(db_path)}) {
    remove_ignoring_errors(stale);
  }
  {
    auto connection = open_database(building, key);
    if (!connection) return std::unexpected(connection.error());
    if (auto migrated = run_migrations(connection->get()); !migrated) return std::unexpected(migrated.error());
    // Leaving the write-ahead journal folds the log into the file and removes it, so the one file
    // renamed below is the whole database (the next open turns the journal on again).
    if (auto folded = execute_batch(connection->get(), "PRAGMA journal_mode=DELETE;"); !folded) {
      return std::unexpected(folded.error());
    }
  }
  std::error_code ignored;
  if (std::filesystem::exists(wal_path(building), ignored)) {
    return std::unexpected(AppError::encryption("Cannot write the new database file: its log was not folded in"));
  }
  if (!sync_path(building, O_RDONLY)) {
    return std::unexpected(file_step_failure("Cannot write the new database file", errno));
  }
  std::error_code renamed;
  std::filesystem::rename(building, db_path, renamed);
  if (renamed) {
    return std::unexpected(file_step_failure("Cannot put the new database file in place", renamed.value()));
  }
  sync_path(db_path.parent_path().empty() ? std::filesystem::path(".") : db_path.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

AppResult<Connection> open_and_migrate(const std::filesystem::path& db_path, DbFileKind kind, const SecretText& key) {
  switch (kind) {
    case DbFileKind::Missing:
    case DbFileKind::Empty:
      if (auto created = create_database_file(db_path, key); !created) return std::unexpected(created.error());
      break;
    case DbFileKind::Plaintext:
      if (auto converted = encrypt_plaintext_database(db_path, key); !converted)
        return std::unexpected(converted.error());
      break;
    case DbFileKind::Encrypted:
      // Nothing is written before the key has opened the file: a refused start leaves every file as it was.
      if (auto proved = prove_key_without_writing(db_path, key); !proved) return std::unexpected(proved.error());
      break;
  }
  auto connection = open_database(db_path, key);
  if (!connection) return std::unexpected(connection.error());
  // A failed migration closes the connection as it goes out of scope.
  if (auto migrated = run_migrations(connection->get()); !migrated) return std::unexpected(migrated.error());
  // A run the last process left pending or running has no process to finish it any more.
  if (auto marked = fail_interrupted_backtests(connection->get()); !marked) return std::unexpected(marked.error());
  return std::move(*connection);
}

void tighten_data_permissions(const std::filesystem::path& data_dir) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The content is encrypted; these bits keep other accounts from even listing or copying it. A file
  // system without Unix permissions refuses the change, which is no reason to refuse to start.
  fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace, ignored);
  const fs::path db = database_path(data_dir);
  for (const fs::path& file : {db, wal_path(db), shm_path(db), fs::path(db.string() + "-journal"),
                               encryption_temp_path(db), new_database_temp_path(db)}) {
    if (fs::is_regular_file(file, ignored)) {
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
    }
  }
}

AppResult<Connection> open_reader(const std::filesystem::path& db_path, const SecretText& key) {
  auto reader = open_database(db_path, key);
  if (!reader) return std::unexpected(reader.error());
  if (auto read_only = execute_batch(reader->get(), "PRAGMA query_only=ON"); !read_only) {
    return std::unexpected(read_only.error());
  }
  return std::move(*reader);
}

namespace {

// The checks under way, so that the process's end can stop them: the crypto library tears itself down
// at exit, and a check still reading pages then would crash the ending process.
struct RunningCheck {
  std::mutex mutex;
  sqlite3* db = nullptr;  // null once the check's connection is closed
  bool stopping = false;
};
struct RunningChecks {
  std::mutex mutex;
  std::vector<std::shared_ptr<RunningCheck>> checks;
  std::vector<std::thread> threads;
};
RunningChecks& running_checks() {
  static auto* checks = new RunningChecks();  // never destroyed: the exit handler still uses it
  return *checks;
}

// Registered after the crypto library's own exit handler (the database was opened before), so it runs
// first: interrupts every check and waits for its thread.
void stop_running_checks() {
  RunningChecks& all = running_checks();
  std::lock_guard lock(all.mutex);
  for (const auto& check : all.checks) {
    std::lock_guard check_lock(check->mutex);
    check->stopping = true;
    if (check->db != nullptr) sqlite3_interrupt(check->db);
  }
  for (std::thread& thread : all.threads) {
    if (thread.joinable()) thread.join();
  }
}

// Gives the calling thread the processor and the disk only when nothing else in the machine wants
// them: the check of the whole file is work nobody waits for, and a read a screen asks for must never
// queue behind it. Both settings are the thread's own; a system that refuses them leaves it as it was.
void yield_to_every_other_thread() {
  const sched_param no_priority{};
  (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &no_priority);
  (void)syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0));
}

}  // namespace

void start_integrity_check(std::shared_ptr<DbState> db, Connection checker) {
  static const bool registered = std::atexit(stop_running_checks) == 0;
  (void)registered;
  db->integrity = IntegrityState::Checking;
  // The checker only reads; it never folds the write-ahead log into the file, whenever it closes.
  sqlite3_db_config(checker.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  auto check = std::make_shared<RunningCheck>();
  check->db = checker.get();
  RunningChecks& all = running_checks();
  std::lock_guard lock(all.mutex);
  all.checks.push_back(check);
  all.threads.emplace_back([db = std::move(db), checker = std::move(checker), check]() mutable {
    yield_to_every_other_thread();
    const bool intact = database_file_is_intact(checker.get());
    bool stopped = false;
    {
      // Closed before the outcome is told, so whoever waits for the outcome finds the checker gone.
      std::lock_guard check_lock(check->mutex);
      checker.reset();
      check->db = nullptr;
      stopped = check->stopping;
    }
    if (stopped) return;
    db->integrity = intact ? IntegrityState::Intact : IntegrityState::Damaged;
  });
}

std::expected<void, std::string> setup_app(const std::filesystem::path& data_dir, ManagedState& state) {
  std::error_code folder_error;
  std::filesystem::create_directories(data_dir, folder_error);
  if (folder_error) {
    if (no_room(folder_error.value())) return std::unexpected(std::string(kDiskFullText));
    return std::unexpected(folder_error.message());
  }
  // New files are created 0600 by the database engine itself; this tightens what an older version left.
  tighten_data_permissions(data_dir);

  auto db = std::make_shared<DbState>();
  AppResult<void> opened = [&]() -> AppResult<void> {
    // The file is looked at before the keychain is asked: a key is made only when no database holds
    // data yet, never beside an encrypted file whose key item is missing.
    const std::filesystem::path db_path = database_path(data_dir);
    auto kind = inspect_database_file(db_path);
    if (!kind) return std::unexpected(kind.error());
    auto key = obtain_db_key(*kind == DbFileKind::Encrypted ? MissingKey::Refuse : MissingKey::Create);
    if (!key) return std::unexpected(key.error());
    // The key text wipes itself when `key` goes out of scope here, on every path.
    auto connection = open_and_migrate(db_path, *kind, *key);
    if (!connection) return std::unexpected(connection.error());
    auto reader = open_reader(database_path(data_dir), *key);
    if (!reader) return std::unexpected(reader.error());
    db->connection = std::move(*connection);
    db->reader = std::move(*reader);
    // The checker's connection is opened while the key is at hand; a file that opens but cannot get a
    // third connection is left unchecked rather than refused.
    if (auto checker = open_reader(database_path(data_dir), *key)) start_integrity_check(db, std::move(*checker));
    return {};
  }();
  if (!opened) {
    // A full disk reads as it does for every write, whichever step of the start met it.
    if (is_disk_full(opened.error())) return std::unexpected("Failed to open database: " + std::string(kDiskFullText));
    return std::unexpected("Failed to open database: " + display_text(opened.error()));
  }

  state.error_report = init_error_reporting(*db);
  // What an export cut short by a kill left in the export folder goes before the first command.
  sweep_export_temporaries(*db);
  state.db = std::move(db);
  state.registry = std::make_shared<BacktestRegistry>();
  return {};
}

shell::ShellAssembly assemble_application() {
  // The dispatcher reads the state only on its own threads, and only calls that arrive after setup has
  // returned reach it, so setup may fill the shared object in place.
  auto state = std::make_shared<ManagedState>();
  shell::ShellAssembly assembly;
  assembly.setup = [state](const shell::SetupApp& app) -> std::expected<void, std::string> {
    auto data_dir = app.resolve_app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    return setup_app(*data_dir, *state);
  };
  assembly.handler = make_command_dispatcher(state);
  return assembly;
}

}  // namespace kelvatro
