// The one-time setup step of both hosts — the application data folder, the database key, the conversion
// of a plaintext file, the encrypted connection and its migrations, the error-report consent and the
// shared state every command works with — and the assembly of the shell from it and the dispatcher.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/command.h"
#include "core/error.h"
#include "database/encrypted_connection.h"
#include "platform/secret_text.h"
#include "shell/shell_startup.h"

namespace kelvatro {

// "kelvatro.db" inside the data folder.
std::filesystem::path database_path(const std::filesystem::path& data_dir);

// A first start's database: built and migrated under new_database_temp_path (an earlier cut-short
// build's leftovers removed first), synced, then renamed over `db_path`. A kill at any moment leaves
// either no database at `db_path` or a complete, migrated one.
AppResult<void> create_database_file(const std::filesystem::path& db_path, const SecretText& key);

// Makes the file of `kind` at `db_path` a usable encrypted database with `key` (a new one built, a
// plaintext one converted, an encrypted one's key proved without writing), then opens and migrates it
// and marks the runs an earlier process left unfinished as failed. The key stays the caller's, who
// wipes it on every path.
AppResult<Connection> open_and_migrate(const std::filesystem::path& db_path, DbFileKind kind, const SecretText& key);

// The second connection of DbState, for the commands that only read: opened on the migrated file with
// the same key and settings, and refusing every write (query_only).
AppResult<Connection> open_reader(const std::filesystem::path& db_path, const SecretText& key);

// Marks `db` as being checked and checks the whole file on a thread of its own over `checker` (a
// connection of its own, closed when the check ends), then records Intact or Damaged in db->integrity.
// The thread runs at the idle processor and disk priority, so it waits while anything else works.
void start_integrity_check(std::shared_ptr<DbState> db, Connection checker);

// Sets the data folder to 0700 and the database file and its companions (write-ahead, shared-memory,
// rollback journal, conversion copy) that exist to 0600. A change the file system refuses is skipped.
void tighten_data_permissions(const std::filesystem::path& data_dir);

// Creates the data folder (tightening it and the files in it), inspects the database file, obtains the
// key (refusing to make one for an encrypted file whose key item is missing), opens and migrates
// the database, reads the consent and starts the reporter when it allows, and fills `state` in the order
// error-report guard, `db`, `registry`. A database failure is "Failed to open database: {}" with the
// error's full text, except that a full disk met by any step is "Failed to open database: " and
// kDiskFullText; a folder that cannot be created gives the file system's own text (kDiskFullText for
// want of room).
std::expected<void, std::string> setup_app(const std::filesystem::path& data_dir, ManagedState& state);

// The shell's parts: the setup step (data folder from the shell's resolver) and the command dispatcher,
// sharing one ManagedState that setup fills before the first command can run.
shell::ShellAssembly assemble_application();

}  // namespace kelvatro
