// Plaintext test, conversion and opening of the encrypted database.
#include "database/encrypted_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "core/text.h"
#include "database/db_key.h"

namespace kelvatro {

namespace {

constexpr std::array<char, 16> kPlaintextHeader = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::filesystem::path with_extension(const std::filesystem::path& path, const char* extension) {
  std::filesystem::path out = path;
  out.replace_extension(extension);
  return out;
}

void remove_ignoring_errors(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Reads exactly `size` bytes, repeating short and interrupted reads; the error text otherwise.
std::expected<void, std::string> read_exactly(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    if (got == 0) return std::unexpected(std::string("failed to fill whole buffer"));
    done += static_cast<std::size_t>(got);
  }
  return {};
}

// ATTACH DATABASE ?1 AS encrypted KEY ?2; the statement is finalized before the export runs.
AppResult<void> attach_encrypted_copy(sqlite3* db, const std::string& temp_path, const SecretText& literal) {
  auto attach = prepare(db, "ATTACH DATABASE ?1 AS encrypted KEY ?2");
  if (!attach) return std::unexpected(std::move(attach.error()));
  if (auto bound = bind_text_no_copy(attach->get(), 1, temp_path); !bound) return bound;
  if (auto bound = bind_text_no_copy(attach->get(), 2, literal.view()); !bound) return bound;
  return run_to_end(attach->get());
}

// The conversion proper (steps 4 to 7); the caller removes the temporary copy when it fails.
AppResult<void> export_and_replace(const std::filesystem::path& db_path, const std::filesystem::path& temp_path,
                                   const SecretText& key) {
  sqlite3* raw = nullptr;
  // CREATE is needed by the attached copy, which inherits these flags.
  const int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection plain(raw);
  if (rc != SQLITE_OK) {
    const char* message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return std::unexpected(AppError::encryption(std::string("Cannot open plaintext DB: ") + message));
  }

  {
    // Path and key are bound, not pasted into the SQL: the key is whatever text the keychain item holds.
    const SecretText literal = raw_key_literal(key);
    const std::string temp_text = temp_path.native();
    auto attached = attach_encrypted_copy(plain.get(), temp_text, literal);
    if (attached) {
      attached = execute_batch(plain.get(), "SELECT sqlcipher_export('encrypted');DETACH DATABASE encrypted;");
    }
    if (!attached) return std::unexpected(AppError::encryption("sqlcipher_export failed: " + attached.error().text));
  }
  plain.reset();

  std::error_code renamed;
  std::filesystem::rename(temp_path, db_path, renamed);
  if (renamed) return std::unexpected(AppError::encryption("Failed to replace DB file: " + renamed.message()));
  return {};
}

}  // namespace

std::filesystem::path encryption_temp_path(const std::filesystem::path& db_path) {
  return with_extension(db_path, "db.enc");
}
std::filesystem::path wal_path(const std::filesystem::path& db_path) { return with_extension(db_path, "db-wal"); }
std::filesystem::path shm_path(const std::filesystem::path& db_path) { return with_extension(db_path, "db-shm"); }

AppResult<bool> is_plaintext_database(const std::filesystem::path& db_path) {
  int fd = -1;
  do {
    fd = ::open(db_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(AppError::encryption(std::string("Cannot open DB file: ") + std::strerror(errno)));

  std::array<char, kPlaintextHeader.size()> header{};
  auto read = read_exactly(fd, header.data(), header.size());
  ::close(fd);
  if (!read) return std::unexpected(AppError::encryption("Cannot read DB header: " + read.error()));
  return header == kPlaintextHeader;
}

AppResult<void> encrypt_plaintext_database(const std::filesystem::path& db_path, const SecretText& key) {
  const std::filesystem::path temp_path = encryption_temp_path(db_path);
  auto fail = [&](AppError error) -> AppResult<void> {
    remove_ignoring_errors(temp_path);
    return std::unexpected(std::move(error));
  };

  if (!is_valid_utf8(temp_path.native())) return fail(AppError::encryption("Invalid encrypted DB path"));
  // The path is bound as a parameter, so an apostrophe could do no harm; the refusal is kept so that every
  // build accepts and refuses the same paths.
  if (temp_path.native().find('\'') != std::string::npos) {
    return fail(AppError::encryption("DB path contains invalid characters for SQL"));
  }
  // A copy left by a conversion that crashed half-way would make the export fail (its tables exist).
  remove_ignoring_errors(temp_path);

  if (auto converted = export_and_replace(db_path, temp_path, key); !converted) return fail(std::move(converted.error()));

  // Companions of the plaintext file would be read against the new encrypted one; absent ones are fine.
  remove_ignoring_errors(wal_path(db_path));
  remove_ignoring_errors(shm_path(db_path));
  return {};
}

bool has_cipher_support(sqlite3* db) {
  auto query = prepare(db, "PRAGMA cipher_version");
  if (!query) return false;
  auto row = step(query->get());
  return row && *row && sqlite3_column_type(query->get(), 0) == SQLITE_TEXT;
}

AppResult<Connection> open_database(const std::filesystem::path& db_path, const SecretText& key) {
  sqlite3* raw = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(db_path.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    if (raw == nullptr) return std::unexpected(AppError::database(rc, sqlite3_errstr(rc)));
    return std::unexpected(database_error(raw));
  }
  sqlite3_extended_result_codes(raw, 1);

  {
    const SecretText literal = raw_key_literal(key);
    if (sqlite3_key_v2(raw, "main", literal.data(), static_cast<int>(literal.size())) != SQLITE_OK) {
      return std::unexpected(AppError::encryption(std::string("PRAGMA key failed: ") + sqlite3_errmsg(raw)));
    }
  }
  // The first read of the file: a wrong key, or a file that is not a database, fails here.
  if (!execute_batch(raw, "SELECT count(*) FROM sqlite_master;")) {
    return std::unexpected(AppError::encryption("Encryption key rejected by database"));
  }
  // Checked before anything is written, so a plain engine never writes a clear-text file.
  if (!has_cipher_support(raw)) {
    return std::unexpected(AppError::encryption("Database library has no encryption support"));
  }
  if (auto configured = execute_batch(raw, "PRAGMA journal_mode=WAL;PRAGMA foreign_keys=ON;PRAGMA busy_timeout=5000;");
      !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  return db;
}

}  // namespace kelvatro
