// The staged file and the rename over the executable.
#include "platform/updater_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvatro::updater {

namespace {

// Puts a new executable in place by writing it to a temporary file beside the old one and renaming
// it over the target. A StagedFile carries the path and open descriptor from create_staged_file
// through repeated appends to either replace_with_staged_file or discard_staged_file.
std::string system_error_text(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<StagedFile, std::string> create_staged_file(const std::filesystem::path& target) {
  if (!target.is_absolute()) {
    return std::unexpected("no folder to stage the update in (install target `" + target.string() + "`)");
  }
  std::filesystem::path folder = target.parent_path();
  // A rename works only within one file system, hence the target's own folder. For `/opt/app` the
  // pattern is `/opt/.app.update-XXXXXX`, and mkostemp overwrites the X's in place, so `pattern`
  // then holds the real name.
  std::string pattern = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text("cannot create a file in", folder));
  return StagedFile{pattern, fd};
}

bool append_to_staged_file(StagedFile& staged, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(staged.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

void discard_staged_file(StagedFile& staged) {
  // After a successful replace the path is empty but the descriptor still open, so this call then
  // only closes it. Resetting both fields makes a second call do nothing.
  if (staged.fd >= 0) ::close(staged.fd);
  staged.fd = -1;
  if (!staged.path.empty()) ::unlink(staged.path.c_str());
  staged.path.clear();
}

std::expected<void, std::string> replace_with_staged_file(StagedFile& staged, const std::filesystem::path& target) {
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) != 0) return std::unexpected(system_error_text("cannot read", target));
  // mkostemp creates the file readable and writable by its owner only; without the old mode the
  // new program could not be executed.
  if (::fchmod(staged.fd, old_file.st_mode & 07777) != 0) {
    return std::unexpected(system_error_text("cannot set the mode of", staged.path));
  }
  // The content must reach the disk before the rename, or a crash could leave the target name on
  // an incomplete file.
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

}  // namespace kelvatro::updater
