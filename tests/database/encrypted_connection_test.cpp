// The encrypted file: the plaintext test, the one-time conversion (rows kept, no temporary or
// write-ahead file left, the plaintext file untouched by a failure) and the opening with its key and
// connection settings. Keys are bound, never pasted into SQL, and must open files keyed the classic way.
#include "database/encrypted_connection.h"

#include <gtest/gtest.h>

#include "database/db_key.h"
#include "tests/support/migrated_database.h"

namespace kelvatro {
namespace {

using testing::error_of;
using testing::exec_sql;
using testing::outcome;
using testing::query_text;
using testing::read_file;
using testing::TempDir;
using testing::test_key;
using testing::write_file;

// The explicit length keeps the closing zero byte, which is the sixteenth header byte; building
// the string from the literal alone would stop at 15.
const std::string kHeader("SQLite format 3\0", 16);

// A plaintext database with two rows, written by a plain (unkeyed) connection.
void write_plaintext_database(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // Owning the handle here closes the connection on return, so callers find a finished file that
  // nothing else holds open.
  Connection plain(raw);
  // The ids are assigned as 1 and 2, which the conversion test later compares along with the
  // bodies.
  exec_sql(raw,
           "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); "
           "INSERT INTO notes (body) VALUES ('first'), ('second');");
}

// Opens with the statement form the key literal was designed for: PRAGMA key = "x'<hex>'".
Connection open_with_pragma_key(const std::filesystem::path& path, std::string_view hex) {
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  Connection db(raw);
  const std::string pragma = "PRAGMA key = \"x'" + std::string(hex) + "'\";";
  // The key must be set before anything reads the file. Setting it does not test it: a wrong key
  // shows up only when a later statement touches the pages.
  sqlite3_exec(raw, pragma.c_str(), nullptr, nullptr, nullptr);
  return db;
}

TEST(PlaintextTest, ReadsTheSixteenHeaderBytes) {
  TempDir dir;
  struct Case {
    std::string bytes;
    AppResult<bool> expected;
  };
  // The cases sit on the edges of the check: exactly 16 bytes are enough, 15 are too few, and
  // "SQLite format 3X" differs only in the sixteenth byte. A file that is too short gives an
  // error, not false.
  const Case cases[] = {
      {kHeader + "rest of a page", true},
      {kHeader, true},
      {"SQLite format 3X and more", false},
      {std::string(4096, '\x5a'), false},
      {"", std::unexpected(AppError::encryption("Cannot read DB header: failed to fill whole buffer"))},
      {kHeader.substr(0, 15),
       std::unexpected(AppError::encryption("Cannot read DB header: failed to fill whole buffer"))},
  };
  for (const Case& c : cases) {
    write_file(dir.path / "kelvatro.db", c.bytes);
    EXPECT_EQ(is_plaintext_database(dir.path / "kelvatro.db"), c.expected) << "bytes: " << c.bytes.size();
  }
  EXPECT_EQ(is_plaintext_database(dir.path / "missing.db"),
            AppResult<bool>(std::unexpected(AppError::encryption("Cannot open DB file: No such file or directory"))));
  // A directory can be opened for reading but not read, so the failure carries the read message
  // rather than the open one.
  EXPECT_EQ(is_plaintext_database(dir.path),
            AppResult<bool>(std::unexpected(AppError::encryption("Cannot read DB header: Is a directory"))));
}

TEST(OpenDatabase, CreatesAnEncryptedFileWithTheConnectionSettings) {
  TempDir dir;
  const auto path = dir.path / "kelvatro.db";
  auto db = open_database(path, test_key());
  ASSERT_TRUE(db.has_value()) << db.error().text;
  // WAL mode is recorded in the file, but foreign key enforcement and the busy timeout belong to
  // the connection, so they have to be set again at every opening.
  EXPECT_EQ(query_text(db->get(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_text(db->get(), "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(query_text(db->get(), "PRAGMA busy_timeout"), "5000");
  EXPECT_TRUE(has_cipher_support(db->get()));
  exec_sql(db->get(), "CREATE TABLE secret (v TEXT); INSERT INTO secret VALUES ('marker-text');");
  // Closing the last connection moves the write-ahead log into the main file. Without this step
  // the marker might still sit only in the log, and the search of the main file below would prove
  // nothing.
  db->reset();

  EXPECT_EQ(is_plaintext_database(path), AppResult<bool>(false));
  EXPECT_EQ(read_file(path).find("marker-text"), std::string::npos);
  auto reopened = open_database(path, test_key());
  ASSERT_TRUE(reopened.has_value());
  // Reading the marker back shows that it was stored, so its absence from the raw bytes is due to
  // encryption.
  EXPECT_EQ(query_text(reopened->get(), "SELECT v FROM secret"), "marker-text");
}

TEST(OpenDatabase, ExtendedResultCodesAreOn) {
  TempDir dir;
  auto db = open_database(dir.path / "kelvatro.db", test_key());
  ASSERT_TRUE(db.has_value());
  exec_sql(db->get(),
           "CREATE TABLE parent (id INTEGER PRIMARY KEY); "
           "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id));");
  auto refused = execute_batch(db->get(), "INSERT INTO child VALUES (9)");
  ASSERT_FALSE(refused.has_value()) << "foreign keys must be enforced";
  // With extended codes off, this would be the general SQLITE_CONSTRAINT (19), which does not say
  // which kind of constraint failed. The extended code is 787, that is 19 + 3 * 256.
  EXPECT_EQ(refused.error().database_code, SQLITE_CONSTRAINT_FOREIGNKEY);
}

TEST(OpenDatabase, WrongKeyOrNonDatabaseIsRejectedAndLeftUnchanged) {
  TempDir dir;
  const auto path = dir.path / "kelvatro.db";
  {
    auto db = open_database(path, test_key());
    ASSERT_TRUE(db.has_value());
    // The enclosing block closes the connection before the file's bytes are copied for comparison.
    exec_sql(db->get(), "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
  }
  const std::string before = read_file(path);
  const auto rejected = AppError::encryption("Encryption key rejected by database");
  // This has the same form as a generated key, 64 hex digits, so it can only be refused because it
  // does not decrypt the file.
  const SecretText wrong("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
  EXPECT_EQ(error_of(open_database(path, wrong)), rejected);
  EXPECT_EQ(read_file(path), before);

  // Random-looking content and a wrong key give the same error, since neither yields a readable
  // first page.
  write_file(dir.path / "noise.db", std::string(8192, '\x17'));
  EXPECT_EQ(error_of(open_database(dir.path / "noise.db", test_key())), rejected);
}

TEST(OpenDatabase, RawKeyMatchesThePragmaKeyLiteral) {
  TempDir dir;
  const auto path = dir.path / "classic.db";
  {
    Connection classic = open_with_pragma_key(path, testing::kTestKeyHex);
    exec_sql(classic.get(), "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('keyed classically');");
  }
  auto db = open_database(path, test_key());
  ASSERT_TRUE(db.has_value()) << db.error().text;
  EXPECT_EQ(query_text(db->get(), "SELECT v FROM t"), "keyed classically");
}

TEST(OpenDatabase, KeyTextIsUsedWhateverItHolds) {
  TempDir dir;
  const auto path = dir.path / "kelvatro.db";
  // A stored value with quotes and a semicolon: pasted into SQL it would end the statement.
  const SecretText odd("it's\"; DROP TABLE t; --");
  {
    auto db = open_database(path, odd);
    ASSERT_TRUE(db.has_value()) << db.error().text;
    exec_sql(db->get(), "CREATE TABLE t (v); INSERT INTO t VALUES (7);");
  }
  // If the key were pasted into SQL, this second opening could run the DROP TABLE inside it; the 7
  // read below shows that the table is still there.
  auto again = open_database(path, odd);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(query_text(again->get(), "SELECT v FROM t"), "7");
  // This is the part of the key before its double quote. Its refusal shows that the whole text
  // counts and that the key is not cut off at the quote.
  EXPECT_FALSE(open_database(path, SecretText("it's")).has_value());
}

TEST(EncryptPlaintext, ConvertsOnceKeepingEveryRow) {
  TempDir dir;
  const auto path = dir.path / "kelvatro.db";
  write_plaintext_database(path);
  // Empty companion files stand in for leftovers of the plaintext database; they must not remain
  // beside the file that replaces it.
  write_file(wal_path(path), "");
  write_file(shm_path(path), "");
  ASSERT_EQ(is_plaintext_database(path), AppResult<bool>(true));

  ASSERT_EQ(outcome(encrypt_plaintext_database(path, test_key())), "ok");
  EXPECT_EQ(is_plaintext_database(path), AppResult<bool>(false));
  EXPECT_FALSE(std::filesystem::exists(encryption_temp_path(path)));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "kelvatro.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "kelvatro.db-shm"));

  auto db = open_database(path, test_key());
  ASSERT_TRUE(db.has_value()) << db.error().text;
  // Joining id and body checks that the ids are carried over as well, not just the number of rows.
  EXPECT_EQ(query_text(db->get(), "SELECT group_concat(id || ':' || body, ',') FROM notes"), "1:first,2:second");
  db->reset();
  // Readable with the classic key statement as well: binding the key changed nothing about its meaning.
  Connection classic = open_with_pragma_key(path, testing::kTestKeyHex);
  EXPECT_EQ(query_text(classic.get(), "SELECT count(*) FROM notes"), "2");
}

TEST(EncryptPlaintext, RemovesALeftoverTemporaryCopyFirst) {
  TempDir dir;
  const auto path = dir.path / "kelvatro.db";
  write_plaintext_database(path);
  // This text is not a database, so a conversion that tried to export into the existing file would
  // fail; success requires deleting it first.
  write_file(encryption_temp_path(path), "half-written copy of a crashed conversion");
  ASSERT_EQ(outcome(encrypt_plaintext_database(path, test_key())), "ok");
  EXPECT_FALSE(std::filesystem::exists(encryption_temp_path(path)));
  auto db = open_database(path, test_key());
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(query_text(db->get(), "SELECT count(*) FROM notes"), "2");
}

TEST(EncryptPlaintext, FailedExportLeavesThePlaintextFileUntouched) {
  TempDir dir;
  const auto path = dir.path / "kelvatro.db";
  // The header says plaintext, the pages are garbage: the export cannot read it.
  const std::string corrupt = kHeader + std::string(4080, '\x01');
  // The file is 16 + 4080 = 4096 bytes long. It passes the header test, so the failure comes from
  // the export itself and not from an earlier check.
  write_file(path, corrupt);
  auto converted = encrypt_plaintext_database(path, test_key());
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(converted.error().kind, AppErrorKind::Encryption);
  EXPECT_TRUE(converted.error().text.starts_with("sqlcipher_export failed: ")) << converted.error().text;
  // The text must be longer than the prefix, so the underlying cause is reported too.
  EXPECT_GT(converted.error().text.size(), std::string("sqlcipher_export failed: ").size());
  EXPECT_EQ(read_file(path), corrupt);
  // A failed export must also remove its partial copy.
  EXPECT_FALSE(std::filesystem::exists(encryption_temp_path(path)));
}

TEST(EncryptPlaintext, RefusesTemporaryPathsThatCannotBeQuoted) {
  TempDir dir;
  struct Case {
    std::string folder;
    const char* expected;
  };
  // The temporary file lies in the database's own folder, so the folder name alone decides the
  // outcome. A single quote would end the SQL string that holds the path, and the byte 0xFF is not
  // valid UTF-8; each has its own message.
  const Case cases[] = {
      {"it's", "DB path contains invalid characters for SQL"},
      {"bad\xff"
       "name",
       "Invalid encrypted DB path"},
  };
  for (const Case& c : cases) {
    const auto folder = dir.path / c.folder;
    std::filesystem::create_directory(folder);
    const auto path = folder / "kelvatro.db";
    write_plaintext_database(path);
    const std::string before = read_file(path);
    EXPECT_EQ(error_of(encrypt_plaintext_database(path, test_key())), AppError::encryption(c.expected));
    // The refusal must come before the original is changed or, as the next check shows, a
    // temporary copy is left behind.
    EXPECT_EQ(read_file(path), before);
    EXPECT_FALSE(std::filesystem::exists(encryption_temp_path(path)));
  }
}

TEST(EncryptPlaintext, CompanionPathsReplaceTheExtension) {
  EXPECT_EQ(encryption_temp_path("/data/kelvatro.db"), "/data/kelvatro.db.enc");
  // SQLite forms these names by adding -wal and -shm to the full file name. Replacing ".db" with
  // ".db-wal" gives the same result for a file ending in .db.
  EXPECT_EQ(wal_path("/data/kelvatro.db"), "/data/kelvatro.db-wal");
  EXPECT_EQ(shm_path("/data/kelvatro.db"), "/data/kelvatro.db-shm");
}

}  // namespace
}  // namespace kelvatro
