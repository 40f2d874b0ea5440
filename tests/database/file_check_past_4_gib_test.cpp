// The check of the whole file and the count of failing pages on a database larger than 4 GiB. The file is
// built sparse: 4 GiB of rows are written, their pages are cut out of the file again (holes) and the
// rows deleted, so that those pages are the free list's leaves, which nothing reads; a table written after
// them lies past 4 GiB. The build costs some 25 s of encryption and a few MiB of disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "database/db_key.h"
#include "database/encrypted_connection.h"
#include "tests/support/migrated_database.h"

namespace kelvatro {
namespace {

using testing::exec_sql;
using testing::query_text;
using testing::TempDir;
using testing::test_key;

constexpr std::int64_t kPageSize = 4096;  // SQLCipher 4's default, which the program never changes
constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;
// Rows of filler: 16 of 256 MiB, which take 4.09 GiB of pages (a page carries 4012 bytes of a row).
constexpr std::int64_t kFillerRow = std::int64_t{1} << 28;
constexpr int kFillerRows = 16;

std::int64_t page_count(sqlite3* db) { return std::stoll(query_text(db, "PRAGMA page_count")); }

// Cuts `count` pages from page `first` on out of the file: they read back as zeros and take no disk.
void cut_out(const std::filesystem::path& path, std::int64_t first, std::int64_t count) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int cut =
      ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (first - 1) * kPageSize, count * kPageSize);
  const int error = errno;
  ::close(fd);
  ASSERT_EQ(cut, 0) << "the file system cannot cut holes: " << std::strerror(error);
}

// Cuts pages first..last out, except the pages of the pointer map, which an auto-vacuum file keeps every
// `map_stride` pages from page 2 on and which the deletion and the check read.
void cut_out_all_but_the_map(const std::filesystem::path& path, std::int64_t first, std::int64_t last,
                             std::int64_t map_stride) {
  for (std::int64_t page = first; page <= last;) {
    const std::int64_t past_map = (page - 2) % map_stride;
    if (past_map == 0) {
      ++page;
      continue;
    }
    const std::int64_t end = std::min(last + 1, page + map_stride - past_map);
    cut_out(path, page, end - page);
    page = end;
  }
}

// Builds the file at `path`. Auto-vacuum keeps a map from each page to its parent, so the deletion finds
// each next overflow page in the map instead of reading the page (a hole by then); secure delete is off
// so that freed leaves are left as they are rather than overwritten. Every table is made first, so no root
// page is later moved over a filler page.
void build_file_past_4_gib(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  Connection db(raw);
  const SecretText literal = raw_key_literal(test_key());
  ASSERT_EQ(sqlite3_key_v2(raw, "main", literal.data(), static_cast<int>(literal.size())), SQLITE_OK);
  exec_sql(
      raw,
      "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA secure_delete=OFF;");
  for (int i = 0; i < kFillerRows; ++i) exec_sql(raw, "CREATE TABLE filler_" + std::to_string(i) + " (b BLOB)");
  exec_sql(raw, "CREATE TABLE kept (v BLOB)");
  int reserved = -1;
  ASSERT_EQ(sqlite3_file_control(raw, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved), SQLITE_OK);
  const std::int64_t map_stride = (kPageSize - reserved) / 5 + 1;

  for (int i = 0; i < kFillerRows; ++i) {
    const std::int64_t before = page_count(raw);
    exec_sql(raw, "INSERT INTO filler_" + std::to_string(i) + " VALUES (zeroblob(" + std::to_string(kFillerRow) + "))");
    cut_out_all_but_the_map(path, before + 1, page_count(raw), map_stride);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
  exec_sql(raw, "INSERT INTO kept VALUES (randomblob(1000000)), (randomblob(1000000))");
  for (int i = 0; i < kFillerRows; ++i) exec_sql(raw, "DELETE FROM filler_" + std::to_string(i));
  ASSERT_GT(std::stoll(query_text(raw, "PRAGMA freelist_count")), kFillerRows * (kFillerRow / kPageSize) * 99 / 100);
}

// Pages of the file that hold no written byte (the holes), found by asking the file system.
std::int64_t unwritten_pages(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const off_t size = ::lseek(fd, 0, SEEK_END);
  std::int64_t hole_bytes = 0;
  for (off_t at = 0; at < size;) {
    off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) data = size;
    hole_bytes += data - at;
    if (data >= size) break;
    at = ::lseek(fd, data, SEEK_HOLE);
  }
  ::close(fd);
  return hole_bytes / kPageSize;
}

std::string bytes_at(const std::filesystem::path& path, std::int64_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

void overwrite(const std::filesystem::path& path, std::int64_t offset, std::string_view bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder for the file: in memory when the machine has one (the build writes each row before cutting it
// out again, which costs a disk's journal and extents far more than memory), else the temporary folder.
std::unique_ptr<TempDir> folder_for_the_file() {
  auto dir = std::make_unique<TempDir>();
  std::string pattern = "/dev/shm/kelvatro-storage-XXXXXX";
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored) && ::mkdtemp(pattern.data()) != nullptr) {
    std::filesystem::remove(dir->path, ignored);
    dir->path = pattern;
  }
  return dir;
}

// What start-up makes of the file: the key proved (a first page that fails is named here), then the check
// of the whole file on a connection of its own.
std::string start_up_outcome(const std::filesystem::path& path) {
  if (auto proved = prove_key_without_writing(path, test_key()); !proved) return display_text(proved.error());
  auto checker = open_database(path, test_key());
  if (!checker) return display_text(checker.error());
  return database_file_is_intact(checker->get()) ? "intact" : "damaged";
}

// One file for every case (its build is the slow part), each case's damage undone before the next.
TEST(FilePast4GiB, DamageIsFoundWherePagesAreInUseAndCountedRight) {
  const std::unique_ptr<TempDir> dir = folder_for_the_file();
  const std::filesystem::path path = dir->path / "kelvatro.db";
  build_file_past_4_gib(path);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  ASSERT_GT(status.st_size, kFourGiB + 1000 * kPageSize);
  EXPECT_LT(status.st_blocks * 512, std::int64_t{64} << 20) << "bytes on disk";

  const std::int64_t pages = status.st_size / kPageSize;
  // The page check finds the holes failing too (they were never written), except the page of the lock
  // byte at 1 GiB, which it skips; it must not find the written pages past 4 GiB failing.
  const std::int64_t failing_with_the_first = 1 + unwritten_pages(path) - 1;
  const struct {
    const char* what;
    std::int64_t page;  // 0: nothing damaged
    bool free_leaf;     // the page is one of the holes
    std::string outcome;
  } cases[] = {
      {"nothing", 0, false, "intact"},
      {"the last page, a row's past 4 GiB", pages, false, "damaged"},
      {"a free page below 4 GiB, which holds no data", kFourGiB / kPageSize - 3, true, "intact"},
      {"the first page", 1, false, "Encryption error: " + damaged_file_text(failing_with_the_first, pages)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t offset = (c.page - 1) * kPageSize + 100;
    const std::string saved = c.page != 0 ? bytes_at(path, offset, 6) : "";
    ASSERT_EQ(saved == std::string(6, '\0'), c.free_leaf);
    if (c.page != 0) overwrite(path, offset, "DAMAGE");
    EXPECT_EQ(start_up_outcome(path), c.outcome);
    // A hole goes back to being one, so that the count of unwritten pages stays true.
    if (c.free_leaf) {
      cut_out(path, c.page, 1);
    } else if (c.page != 0) {
      overwrite(path, offset, saved);
    }
  }
}

}  // namespace
}  // namespace kelvatro
