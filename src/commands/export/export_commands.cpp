// save_export_file: the file name, the folder rule and the write. The DbState lock is held only for the
// read of `export_directory`; the file work runs on the calling worker thread with no lock held, so two
// exports may overlap (each takes a name of its own). Also the start-up sweep of the temporaries an
// export cut short by a kill left behind.
#include "commands/export/export_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <system_error>

#include "commands/state.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "database/settings.h"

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

// The temporaries are named ".kelvatro-export-{pid}-{n}-{random}.tmp": short and fixed in form, so a
// target name near the length limit still leaves room for one, and the writing process can be told.
constexpr std::string_view kTemporaryPrefix = ".kelvatro-export-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// Numbered names tried beside a taken one before the export gives up.
constexpr int kMostNumberedNames = 9999;

// A new, empty file in `folder` under a name no other writer uses, created with 0666 less the umask
// (what the target itself would get). Returns its descriptor and path, or -1.
std::pair<int, std::filesystem::path> create_temporary_file(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random(std::random_device{}());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                       "-" + std::to_string(random()) + std::string(kTemporarySuffix);
    std::filesystem::path path = folder / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, std::move(path)};
    if (errno != EEXIST && errno != EINTR) break;
  }
  return {-1, {}};
}

// Gives the finished temporary the name `target` without replacing anything there: the rename fails
// rather than replace. Where the file system cannot rename that way, the name is first claimed with an
// exclusive create, and the rename then replaces only the empty file this call made. 0 on success, else
// the errno (EEXIST for a taken name).
int rename_without_replacing(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  int claim = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (claim < 0) return errno;
  ::close(claim);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int failure = errno;
    ::unlink(target.c_str());
    return failure;
  }
  return 0;
}

// Whether the process of a temporary's name may still be writing it: it is running, and is not this
// process (which at start-up has written nothing yet).
bool writer_may_be_running(std::string_view pid_text) {
  int pid = 0;
  auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (error != std::errc{} || end != pid_text.data() + pid_text.size() || pid <= 0) return true;  // not ours
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// "<what>: <folder>: <the system's reason>", so that the page can say where the file was to go and
// why it could not (the folder is the user's own, as the successful reply's path is).
std::string failure_in(std::string_view what, const std::filesystem::path& folder, int error_number) {
  std::string text(what);
  text += ": ";
  text += utf8_lossy(folder.native());
  text += ": ";
  text += std::generic_category().message(error_number);
  return text;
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
  return json_string(*written);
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
  if (folder.native().find('\0') == std::string::npos) {
    canonical = std::filesystem::canonical(folder, error);
  } else {
    error = std::make_error_code(std::errc::invalid_argument);
  }
  if (canonical.empty() || error) {
    return std::unexpected(failure_in(kResolveFailed, folder, error ? error.value() : ENOENT));
  }
  std::filesystem::path target = canonical / std::filesystem::path(std::string(name));
  if (name.find('\0') != std::string_view::npos) return std::unexpected(failure_in(kSaveFailed, canonical, EINVAL));

  auto [fd, temporary] = create_temporary_file(canonical);
  if (fd < 0) return std::unexpected(failure_in(kSaveFailed, canonical, errno));
  errno = 0;
  bool complete = write_all(fd, content);
  // A write that accepted nothing leaves errno as it was; it counts as a full disk.
  int failure = complete ? 0 : (errno != 0 ? errno : ENOSPC);
  ::close(fd);  // a failure to close is not reported, as with any write the kernel accepted
  if (complete) {
    for (int n = 1; n <= kMostNumberedNames; ++n) {
      const std::filesystem::path candidate = n == 1 ? target : numbered_export_name(target, n);
      failure = rename_without_replacing(temporary, candidate);
      if (failure == 0) return utf8_lossy(candidate.native());
      if (failure != EEXIST) break;
    }
  }
  ::unlink(temporary.c_str());
  return std::unexpected(failure_in(kSaveFailed, canonical, failure));
}

std::filesystem::path numbered_export_name(const std::filesystem::path& target, int n) {
  std::filesystem::path numbered = target;
  numbered.replace_filename(target.stem().string() + " (" + std::to_string(n) + ")" + target.extension().string());
  return numbered;
}

std::size_t remove_export_temporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) continue;
    std::string_view rest = std::string_view(name).substr(kTemporaryPrefix.size());
    if (writer_may_be_running(rest.substr(0, rest.find('-')))) continue;
    std::error_code kind_error;
    if (it->is_directory(kind_error)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

void sweep_export_temporaries(DbState& state) {
  std::optional<std::string> setting = [&] {
    LockedDb db = lock_db(state);
    auto stored = get_setting(db.db, "export_directory");
    return stored ? std::move(*stored) : std::nullopt;
  }();
  const StandardFolders folders = find_standard_folders();
  // The setting may have changed since the export a kill cut short: the default folder is looked at too.
  std::optional<std::filesystem::path> chosen = choose_export_folder(setting, folders);
  std::optional<std::filesystem::path> fallback = choose_export_folder(std::nullopt, folders);
  if (chosen) remove_export_temporaries(*chosen);
  if (fallback && fallback != chosen) remove_export_temporaries(*fallback);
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
