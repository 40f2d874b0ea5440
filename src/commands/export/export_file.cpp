// save_export_file: the file name, the folder rule and the write. The DbState lock is held only for the
// read of `export_directory`; the file work runs on the calling worker thread with no lock held, so two
// exports may overlap (the last rename to a path wins).
#include "commands/export/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "core/json_writer.h"
#include "core/text.h"
#include "database/settings.h"
#include "state.h"

namespace kelvatro {

namespace {

constexpr std::string_view kSaveFailed = "Failed to save the export file";
constexpr std::string_view kResolveFailed = "Failed to resolve export directory";

// The kernel writes at most this much per call anyway; asking for more gains nothing.
constexpr std::size_t kMostBytesPerWrite = 2147483647;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t chunk = std::min(bytes.size(), kMostBytesPerWrite);
    ssize_t written = ::write(fd, bytes.data(), chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // an error, or a write that accepted nothing
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A new, empty file in `folder` under a name no other writer uses, created with 0666 less the umask
// (what the target itself would get). Returns its descriptor and path, or -1.
std::pair<int, std::filesystem::path> create_temporary_file(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random(std::random_device{}());
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Short and fixed in form, so a target name near the length limit still leaves room for it.
    std::string name = ".kelvatro-export-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::to_string(random()) + ".tmp";
    std::filesystem::path path = folder / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, std::move(path)};
    if (errno != EEXIST && errno != EINTR) break;
  }
  return {-1, {}};
}

std::string json_string_reply(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace

CommandReply save_export_file(DbState& state, std::string_view filename, std::string_view content) {
  auto name = export_file_name(filename);
  if (!name) return std::unexpected(failure_text("Invalid filename"));

  // A setting that cannot be read counts as no setting: the export still has somewhere to go.
  std::optional<std::string> setting = [&] {
    LockedDb db = lock_db(state);
    auto stored = get_setting(db.db, "export_directory");
    return stored ? std::move(*stored) : std::nullopt;
  }();

  auto folder = choose_export_folder(setting, find_standard_folders());
  if (!folder) return std::unexpected(failure_text("Could not determine a default export directory"));
  auto written = write_export_file(*folder, *name, content);
  if (!written) return std::unexpected(failure_text(std::move(written.error())));
  return json_string_reply(*written);
}

std::optional<std::string> export_file_name(std::string_view filename) {
  std::string_view last;
  while (!filename.empty()) {
    std::size_t end = filename.find('/');
    std::string_view part = filename.substr(0, end);
    filename = end == std::string_view::npos ? std::string_view() : filename.substr(end + 1);
    if (!part.empty() && part != ".") last = part;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

std::optional<std::filesystem::path> choose_export_folder(const std::optional<std::string>& setting,
                                                          const StandardFolders& folders) {
  // A NUL would cut the path short at the system call and test some other folder.
  if (setting && !setting->empty() && setting->find('\0') == std::string::npos) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::path(*setting), error)) return std::filesystem::path(*setting);
  }
  for (const auto* candidate : {&folders.download, &folders.documents, &folders.home}) {
    if (*candidate) return **candidate;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> write_export_file(const std::filesystem::path& folder, std::string_view name,
                                                          std::string_view content) {
  std::error_code error;
  std::filesystem::path canonical;
  if (folder.native().find('\0') == std::string::npos) canonical = std::filesystem::canonical(folder, error);
  if (canonical.empty() || error) return std::unexpected(std::string(kResolveFailed));
  std::filesystem::path target = canonical / std::filesystem::path(std::string(name));
  if (name.find('\0') != std::string_view::npos) return std::unexpected(std::string(kSaveFailed));

  auto [fd, temporary] = create_temporary_file(canonical);
  if (fd < 0) return std::unexpected(std::string(kSaveFailed));
  bool complete = write_all(fd, content);
  ::close(fd);  // a failure to close is not reported, as with any write the kernel accepted
  if (!complete || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(kSaveFailed));
  }
  return utf8_lossy(target.native());
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  while (!text.empty()) {
    auto fault = find_utf8_fault(text);
    if (!fault) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, fault->valid_up_to));
    out.append(kReplacement);
    // An incomplete sequence at the end is replaced as one.
    std::size_t skip = fault->error_length == 0 ? text.size() - fault->valid_up_to : fault->error_length;
    text.remove_prefix(fault->valid_up_to + skip);
  }
  return out;
}

}  // namespace kelvatro
