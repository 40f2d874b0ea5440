// The staged file and the rename over the executable.
#include "updater/updater_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kelvatro::updater {

namespace {

std::string system_error_text(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

constexpr std::string_view kStagedSuffix = ".update-";
constexpr std::size_t kStagedRandomLength = 6;  // mkostemp's XXXXXX
constexpr time_t kSettledSeconds = 10;

// ".kelvatro.update-": the part of a staged file's name before its random end.
std::string staged_name_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + std::string(kStagedSuffix);
}

}  // namespace

std::expected<StagedFile, std::string> create_staged_file(const std::filesystem::path& target) {
  if (!target.is_absolute()) {
    return std::unexpected("no folder to stage the update in (install target `" + target.string() + "`)");
  }
  std::filesystem::path folder = target.parent_path();
  std::string pattern = (folder / (staged_name_prefix(target) + std::string(kStagedRandomLength, 'X'))).string();
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text("cannot create a file in", folder));
  // Nobody else has the new file open yet, so the lock is had at once. Where the file system has no
  // locks the download goes on; only the clean-up at the next start may then miss it as live.
  ::flock(fd, LOCK_EX | LOCK_NB);
  return StagedFile{pattern, fd};
}

void remove_abandoned_staged_files(const std::filesystem::path& target) {
  if (!target.is_absolute()) return;
  const std::string prefix = staged_name_prefix(target);
  const std::filesystem::path folder = target.parent_path();
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const int folder_fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kStagedRandomLength || !name.starts_with(prefix)) continue;
    const int fd = ::openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat file {};
    // A staged file is a regular file of ours; a download still under way holds its lock. One changed
    // in the last seconds is left too: it may be new, its lock not yet taken.
    const bool settled = ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid() &&
                         file.st_mtime + kSettledSeconds < ::time(nullptr);
    if (settled && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(folder_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(listing);
}

bool append_to_staged_file(StagedFile& staged, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(staged.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

void discard_staged_file(StagedFile& staged) {
  if (staged.fd >= 0) ::close(staged.fd);
  staged.fd = -1;
  if (!staged.path.empty()) ::unlink(staged.path.c_str());
  staged.path.clear();
}

std::expected<void, std::string> replace_with_staged_file(StagedFile& staged, const std::filesystem::path& target) {
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) != 0) return std::unexpected(system_error_text("cannot read", target));
  if (::fchmod(staged.fd, old_file.st_mode & 07777) != 0) {
    return std::unexpected(system_error_text("cannot set the mode of", staged.path));
  }
  if (::fsync(staged.fd) != 0) return std::unexpected(system_error_text("cannot sync", staged.path));
  if (::rename(staged.path.c_str(), target.c_str()) != 0) {
    return std::unexpected(system_error_text("cannot replace", target));
  }
  staged.path.clear();  // nothing of it is left under that name
  // The rename itself reaches the disk only with the folder.
  if (int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

std::expected<std::filesystem::path, std::string> running_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the running executable: " + error.message());
  return path;
}

std::vector<std::string> restart_command(const std::filesystem::path& installed,
                                         std::span<const std::string> arguments) {
  std::vector<std::string> command;
  command.push_back(installed.empty() ? std::string("/proc/self/exe") : installed.string());
  for (std::size_t i = 1; i < arguments.size(); ++i) command.push_back(arguments[i]);
  return command;
}

}  // namespace kelvatro::updater
