// Plaintext test, conversion and opening of the encrypted database.
#include "database/encrypted_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/text.h"
#include "core/try.h"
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
  KELVATRO_TRY(attach, prepare(db, "ATTACH DATABASE ?1 AS encrypted KEY ?2"));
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
std::filesystem::path new_database_temp_path(const std::filesystem::path& db_path) {
  return with_extension(db_path, "db.new");
}

AppResult<DbFileKind> inspect_database_file(const std::filesystem::path& db_path) {
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(db_path, status_error);
  if (status_error || !std::filesystem::exists(status)) return DbFileKind::Missing;
  std::error_code size_error;
  if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(db_path, size_error) == 0 && !size_error) {
    // The database engine writes the first page before anything else; a log with frames beside an empty
    // file would be something else, and is left for the key check to judge.
    std::error_code wal_error;
    const auto wal_size = std::filesystem::file_size(wal_path(db_path), wal_error);
    if (wal_error || wal_size == 0) return DbFileKind::Empty;
    return DbFileKind::Encrypted;
  }
  KELVATRO_TRY(plaintext, is_plaintext_database(db_path));
  return *plaintext ? DbFileKind::Plaintext : DbFileKind::Encrypted;
}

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

  if (auto converted = export_and_replace(db_path, temp_path, key); !converted)
    return fail(std::move(converted.error()));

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

std::string damaged_file_text(std::int64_t failing, std::int64_t pages) {
  return "Database file is damaged: " + std::to_string(failing) + " of " + std::to_string(pages) +
         " pages fail their check although the key is right; restore a backup of the file, or move it away "
         "to start with an empty database";
}

namespace {

// Pages of `db` whose authentication code fails, and pages checked, by SQLCipher's page check (which
// reads every page itself, so it works when the first page does not open).
std::pair<std::int64_t, std::int64_t> count_failing_pages(sqlite3* db, const std::filesystem::path& db_path) {
  std::int64_t failing = 0;
  if (auto check = prepare(db, "PRAGMA cipher_integrity_check")) {
    while (true) {
      auto row = step(check->get());
      if (!row || !*row) break;
      const unsigned char* text = sqlite3_column_text(check->get(), 0);
      if (text != nullptr &&
          std::string_view(reinterpret_cast<const char*>(text)).starts_with("HMAC verification failed")) {
        ++failing;
      }
    }
  }
  std::error_code ignored;
  const auto bytes = std::filesystem::file_size(db_path, ignored);
  constexpr std::int64_t kPageSize = 4096;  // SQLCipher 4's default, which this program never changes
  const std::int64_t pages = ignored ? 0 : static_cast<std::int64_t>(bytes) / kPageSize;
  return {failing, pages};
}

// Asks the kernel to read the file of `db` into its cache ahead of the check, in order and without
// copying. The check visits pages in the order of each tree, which in a file grown by imports hops back
// and forth: read a page at a time from a cold disk, that took several times as long as the file read in
// order. A file larger than the free memory only loses the benefit for the pages evicted again. Stops
// early when the connection is interrupted, which the statement that follows would no longer see.
void read_file_ahead(sqlite3* db) {
  const char* path = sqlite3_db_filename(db, "main");
  if (path == nullptr || *path == '\0') return;
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  constexpr off_t kStretch = off_t{2} << 20;
  for (off_t offset = 0; offset < size && sqlite3_is_interrupted(db) == 0; offset += kStretch) {
    (void)::posix_fadvise(fd, offset, kStretch, POSIX_FADV_WILLNEED);
  }
  ::close(fd);
}

}  // namespace

bool database_file_is_intact(sqlite3* db) {
  // One pass proves every page in use once, at 64-bit offsets. quick_check reads every page of every
  // table and index, every overflow page and every trunk page of the free list, and checks how they fit
  // together; the engine checks a page's authentication code on each read from the file or its log, and
  // a page that fails makes the read fail, so the check answers something other than the one row "ok".
  // SQLCipher's own page check is not run as well: it would read and authenticate every page a second
  // time.
  //
  // The leaves of the free list are never read, by this check or by anything else: they hold no row,
  // and a leaf taken for new data is taken without its content and written whole, so damage to one can
  // lose nothing and the next write over it mends it.
  read_file_ahead(db);
  if (sqlite3_is_interrupted(db) != 0) return false;
  auto structure = prepare(db, "PRAGMA quick_check");
  if (!structure) return false;
  auto first = step(structure->get());
  if (!first || !*first) return false;
  const unsigned char* text = sqlite3_column_text(structure->get(), 0);
  if (text == nullptr || std::string_view(reinterpret_cast<const char*>(text)) != "ok") return false;
  auto second = step(structure->get());
  return second && !*second;
}

AppResult<void> prove_key_without_writing(const std::filesystem::path& db_path, const SecretText& key) {
  sqlite3* raw = nullptr;
  // Opened for writing only because a reader of a write-ahead file needs the log and its index, which
  // may not exist yet (a clean end removes them); nothing is written through it.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(db_path.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    if (raw == nullptr) return std::unexpected(AppError::database(rc, sqlite3_errstr(rc)));
    return std::unexpected(database_error(raw));
  }
  // A connection that closes last folds the write-ahead log into the file; this one must leave both as
  // they are, whatever it finds.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  {
    const SecretText literal = raw_key_literal(key);
    if (sqlite3_key_v2(raw, "main", literal.data(), static_cast<int>(literal.size())) != SQLITE_OK) {
      return std::unexpected(AppError::encryption(std::string("PRAGMA key failed: ") + sqlite3_errmsg(raw)));
    }
  }
  // Another connection of this file (an ending process's reader) may hold the log's index for a moment.
  sqlite3_busy_timeout(raw, 5000);
  auto proved = execute_batch(raw, "SELECT count(*) FROM sqlite_master;");
  if (proved) return {};
  // Only a first page that does not decrypt is a key question; anything else is the database's error.
  if ((sqlite3_extended_errcode(raw) & 0xff) != SQLITE_NOTADB) return std::unexpected(std::move(proved.error()));
  const auto [failing, pages] = count_failing_pages(raw, db_path);
  if (failing > 0 && failing < pages) return std::unexpected(AppError::encryption(damaged_file_text(failing, pages)));
  return std::unexpected(AppError::encryption(std::string(kKeyRejectedText)));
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
    return std::unexpected(AppError::encryption(std::string(kKeyRejectedText)));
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
