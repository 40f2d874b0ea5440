// The one-time setup step of both hosts — the application data folder, the database key, the conversion
// of a plaintext file, the encrypted connection and its migrations, the error-report consent and the
// shared state every command works with — and the assembly of the shell from it and the dispatcher.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/command_table.h"
#include "core/error.h"
#include "platform/secret_text.h"
#include "platform/shell_startup.h"

namespace kelvatro {

// "kelvatro.db" inside the data folder.
std::filesystem::path database_path(const std::filesystem::path& data_dir);

// Converts a plaintext file at `db_path` (when there is an entry whose status can be read), then opens and
// migrates the database with `key`, and marks the runs an earlier process left unfinished as failed. The key stays the caller's, who wipes it on every path.
AppResult<Connection> open_and_migrate(const std::filesystem::path& db_path, const SecretText& key);

// The second connection of DbState, for the commands that only read: opened on the migrated file with
// the same key and settings, and refusing every write (query_only).
AppResult<Connection> open_reader(const std::filesystem::path& db_path, const SecretText& key);

// Sets the data folder to 0700 and the database file and its companions (write-ahead, shared-memory,
// rollback journal, conversion copy) that exist to 0600. A change the file system refuses is skipped.
void tighten_data_permissions(const std::filesystem::path& data_dir);

// Creates the data folder (tightening it and the files in it), obtains the key (before the database file is looked at), opens and migrates
// the database, reads the consent and starts the reporter when it allows, and fills `state` in the order
// error-report guard, `db`, `registry`. A database failure is "Failed to open database: {}" with the
// error's full text; a folder that cannot be created gives the file system's own text.
std::expected<void, std::string> setup_app(const std::filesystem::path& data_dir, ManagedState& state);

// Keeps the heap from handing run-sized buffers (a few hundred KiB each for a 20-year series) back to
// the system after every run, so the next run does not pay for fresh pages again, and keeps all threads
// on one heap, so the trim after a large request reaches everything freed. Called once at the start of
// both executables.
void tune_memory_allocator();

// The thread, started by tune_memory_allocator, that hands freed heap back to the system once the work
// that freed it is over (checked once a second), so the process returns to about its idle size.
void start_heap_trimmer();

// The shell's parts: the setup step (data folder from the shell's resolver) and the command dispatcher,
// sharing one ManagedState that setup fills before the first command can run.
shell::ShellAssembly assemble_application();

}  // namespace kelvatro
