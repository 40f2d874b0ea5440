// A real full disk for the tests: an empty tmpfs of a few megabytes mounted over a test's own folder
// in a mount namespace of the test's own (nothing outside the process sees it, and it goes when the
// process ends), and a file that takes up whatever room is left on it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvatro::testing {

// Mounts the tmpfs of `bytes` over `folder`. The namespace is the calling thread's; threads it starts
// afterwards share it, threads started before do not (so call this before the first thread that
// touches the folder). False where the process may not mount (no CAP_SYS_ADMIN): the caller skips.
inline bool mount_small_disk(const std::filesystem::path& folder, std::size_t bytes) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Undoes mount_small_disk, so the folder beneath can be removed.
inline void unmount_small_disk(const std::filesystem::path& folder) { ::umount2(folder.c_str(), MNT_DETACH); }

// Writes `path` until the disk refuses another byte (smaller and smaller pieces); true when it ended
// for want of room.
inline bool fill_disk(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(1 << 16, 'x');
  bool full = false;
  for (std::size_t piece = block.size(); piece > 0 && !full; piece /= 2) {
    while (true) {
      const ssize_t written = ::write(fd, block.data(), piece);
      if (written == static_cast<ssize_t>(piece)) continue;
      if (written < 0 && errno != ENOSPC) {
        ::close(fd);
        return false;
      }
      if (piece == 1) full = true;
      break;
    }
  }
  ::close(fd);
  return full;
}

}  // namespace kelvatro::testing
