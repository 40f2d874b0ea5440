// setup_app runs once on the main thread before any command. The key is taken before the file is
// inspected (a first start creates it even when a database file is already there), and the consent is
// read only from the migrated database.
#include "database/backtests.h"
#include "setup.h"

#include <malloc.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "commands/export/export_file.h"
#include "commands/settings.h"
#include "database/db_key.h"
#include "database/encrypted_connection.h"
#include "database/migrations.h"
#include "dispatcher.h"

namespace kelvatro {

std::filesystem::path database_path(const std::filesystem::path& data_dir) { return data_dir / "kelvatro.db"; }

AppResult<Connection> open_and_migrate(const std::filesystem::path& db_path, const SecretText& key) {
  std::error_code status_error;
  std::filesystem::file_status status = std::filesystem::status(db_path, status_error);
  if (!status_error && std::filesystem::exists(status)) {
    auto plaintext = is_plaintext_database(db_path);
    if (!plaintext) return std::unexpected(plaintext.error());
    if (*plaintext) {
      if (auto converted = encrypt_plaintext_database(db_path, key); !converted) {
        return std::unexpected(converted.error());
      }
    }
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
                               encryption_temp_path(db)}) {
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

std::expected<void, std::string> setup_app(const std::filesystem::path& data_dir, ManagedState& state) {
  std::error_code folder_error;
  std::filesystem::create_directories(data_dir, folder_error);
  if (folder_error) return std::unexpected(folder_error.message());
  // New files are created 0600 by the database engine itself; this tightens what an older version left.
  tighten_data_permissions(data_dir);

  auto db = std::make_shared<DbState>();
  AppResult<void> opened = [&]() -> AppResult<void> {
    auto key = get_or_create_db_key();
    if (!key) return std::unexpected(key.error());
    // The key text wipes itself when `key` goes out of scope here, on every path.
    auto connection = open_and_migrate(database_path(data_dir), *key);
    if (!connection) return std::unexpected(connection.error());
    auto reader = open_reader(database_path(data_dir), *key);
    if (!reader) return std::unexpected(reader.error());
    db->connection = std::move(*connection);
    db->reader = std::move(*reader);
    return {};
  }();
  if (!opened) return std::unexpected("Failed to open database: " + display_text(opened.error()));

  state.error_report = init_error_reporting(*db);
  // What an export cut short by a kill left in the export folder goes before the first command.
  sweep_export_temporaries(*db);
  state.db = std::move(db);
  state.registry = std::make_shared<BacktestRegistry>();
  return {};
}

void tune_memory_allocator() {
  // Buffers below 64 MiB come from the heap instead of their own mappings, and up to 128 MiB of freed
  // heap is kept for reuse. A backtest's indicator series and curves are far below both.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  // One arena for every thread. With an arena per thread, each of the hosts' many request threads kept
  // the heap of the last large body it read (tens of megabytes each, out of reach of malloc_trim); with
  // one, the heap trimmer's hand-back reaches it all. Small allocations still come from each
  // thread's own cache without a lock.
  mallopt(M_ARENA_MAX, 1);
  start_heap_trimmer();
}

void start_heap_trimmer() {
  // The heap keeps what a burst of work freed (queued runs, many imports, a large page body) for reuse;
  // after the burst it is handed back. Twice a second the free amount is looked at, and once it has
  // not moved for a whole second the free pages go back to the system (heap_trim_due): no call is under
  // way that would fault them in again, back-to-back imports (a few hundred milliseconds apart) reuse
  // one another's pages instead of zeroing fresh ones, and at most a second and a half after the last
  // call the process is at about its idle size. A trim takes the heap's lock for a few milliseconds at
  // most, and only while nothing allocates.
  static constexpr std::size_t kTrimFreeBytes = std::size_t{16} * 1024 * 1024;
  static constexpr auto kCheckEvery = std::chrono::milliseconds(500);
  std::thread([] {
    HeapTrimState state;
    while (true) {
      std::this_thread::sleep_for(kCheckEvery);
      if (heap_trim_due(state, mallinfo2().fordblks, kTrimFreeBytes)) {
        malloc_trim(0);
        const std::size_t left = mallinfo2().fordblks;
        state = HeapTrimState{left, left, left};
      }
    }
  }).detach();
}

bool heap_trim_due(HeapTrimState& state, std::size_t free_bytes, std::size_t least_free) {
  const bool quiet = free_bytes == state.free_one_check_ago && free_bytes == state.free_two_checks_ago;
  state.free_two_checks_ago = state.free_one_check_ago;
  state.free_one_check_ago = free_bytes;
  return quiet && free_bytes > least_free && free_bytes != state.free_after_trim;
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
