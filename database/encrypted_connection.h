// The encrypted database file: the test that finds a plaintext (unencrypted) file, its one-time
// conversion into an encrypted one, and the opening of the encrypted database with its key and its
// connection settings (WAL journal, foreign keys on, busy timeout 5000 ms). All of it runs once, in the
// setup step, before any command can reach the database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "database/sqlite.h"
#include "platform/secret_text.h"

namespace kelvatro {

// The companions of the database file P: P with its extension "db" replaced by "db.enc" (the temporary
// copy of a conversion), "db-wal" and "db-shm" (the write-ahead files).
std::filesystem::path encryption_temp_path(const std::filesystem::path& db_path);
std::filesystem::path wal_path(const std::filesystem::path& db_path);
std::filesystem::path shm_path(const std::filesystem::path& db_path);
// P with its extension replaced by "db.new": where a first start builds the new database before it is
// renamed into place, so that P is never a file that holds no database yet.
std::filesystem::path new_database_temp_path(const std::filesystem::path& db_path);

// What the file at the database path holds, told before the keychain is asked: no file; a file with no
// page yet (zero bytes, no write-ahead log with frames: a first start cut short), taken as no file; an
// unencrypted database; anything else, taken as encrypted.
enum class DbFileKind { Missing, Empty, Plaintext, Encrypted };

// The kind of the file at `db_path`. A file whose status cannot be read counts as missing; a header
// that cannot be read fails as is_plaintext_database does.
AppResult<DbFileKind> inspect_database_file(const std::filesystem::path& db_path);

// True when the file begins with the 16 bytes "SQLite format 3\0" of an unencrypted database; anything
// else is taken as encrypted. Run only for a path where a file exists. Failures are
// AppError::Encryption "Cannot open DB file: {}" and "Cannot read DB header: {}" (a file shorter than 16
// bytes: "failed to fill whole buffer").
AppResult<bool> is_plaintext_database(const std::filesystem::path& db_path);

// Rewrites a plaintext database file as an encrypted one with `key` (through sqlcipher_export into the
// "db.enc" copy, then a rename over the original) and removes the write-ahead companions. Any failure is
// AppError::Encryption ("Invalid encrypted DB path", "DB path contains invalid characters for SQL",
// "Cannot open plaintext DB: {}", "sqlcipher_export failed: {}", "Failed to replace DB file: {}") and
// leaves the plaintext file exactly as it was, with no "db.enc" copy behind. A "db.enc" left by an
// earlier crashed conversion is removed first.
AppResult<void> encrypt_plaintext_database(const std::filesystem::path& db_path, const SecretText& key);

// Opens (creating when missing) the encrypted database: read-write, URI names, no per-connection mutex
// (the DbState lock serialises use), extended result codes, the raw key first, then the proof query,
// then WAL, foreign keys and the busy timeout. A wrong key or a file that is no database fails with
// AppError::Encryption "Encryption key rejected by database"; the connection is closed on every failure.
AppResult<Connection> open_database(const std::filesystem::path& db_path, const SecretText& key);

// True when the linked engine encrypts (PRAGMA cipher_version gives a row). A plain SQLite would accept
// the key and silently store everything in the clear, so open_database refuses to go on without it.
bool has_cipher_support(sqlite3* db);

inline constexpr std::string_view kKeyRejectedText = "Encryption key rejected by database";

// Proves `key` on an existing encrypted file without changing any file: the connection only reads and
// never folds the write-ahead log into the file when it closes. A key that does not open the first page
// is told apart from a damaged file by checking every page's authentication code: when some pages pass,
// the key is right and the file is damaged (AppError::Encryption "Database file is damaged: ..." naming
// how many pages fail); when none passes, "Encryption key rejected by database" (a wrong key, or damage
// to the file's salt, which no check can tell apart).
AppResult<void> prove_key_without_writing(const std::filesystem::path& db_path, const SecretText& key);

// True when every page in use passes its authentication code and the engine's structural check
// (quick_check, which reads each of them once, whatever the file's size); the free list's leaves hold no
// data and are not read. A check that cannot run counts as damage. Reads the whole file: run it off the
// window's thread, on a connection of its own.
bool database_file_is_intact(sqlite3* db);

// The text of a damaged file: `failing` of `pages` pages fail their check.
std::string damaged_file_text(std::int64_t failing, std::int64_t pages);

}  // namespace kelvatro
