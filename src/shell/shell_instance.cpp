// The data folder's instance lock (flock on kelvatro.lock) and the knock on kelvatro.sock beside it.
#include "shell/shell_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

namespace kelvatro::shell {

namespace {

constexpr char kKnock[] = "present\n";
constexpr char kAnswer = '+';

std::optional<sockaddr_un> knock_address(const std::filesystem::path& data_dir) {
  const std::string path = (data_dir / kInstanceKnockSocket).string();
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

std::string instance_running_text(const std::filesystem::path& data_dir) {
  return "Kelvatro is already running with the data folder " + data_dir.string() +
         ": use its window, or quit it before starting Kelvatro again";
}

std::expected<void, InstanceLockRefusal> hold_instance_lock(const std::filesystem::path& data_dir, int wait_ms) {
  std::error_code folder_error;
  std::filesystem::create_directories(data_dir, folder_error);
  if (folder_error) return std::unexpected(InstanceLockRefusal{false, folder_error.message()});
  const std::filesystem::path lock_path = data_dir / kInstanceLockFile;
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return std::unexpected(
        InstanceLockRefusal{false, "Cannot open the lock file " + lock_path.string() + ": " + std::strerror(errno)});
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= give_up) {
      const bool held = errno == EWOULDBLOCK;
      const std::string text =
          held ? instance_running_text(data_dir) : "Cannot lock " + lock_path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return std::unexpected(InstanceLockRefusal{held, text});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Deliberately never closed: closing the descriptor would drop the lock.
  return {};
}

bool knock_on_first_instance(const std::filesystem::path& data_dir) {
  const auto address = knock_address(data_dir);
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
      ::send(fd, kKnock, sizeof kKnock - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kKnock - 1)) {
    pollfd wait{fd, POLLIN, 0};
    char reply = 0;
    answered = ::poll(&wait, 1, 2000) == 1 && ::recv(fd, &reply, 1, 0) == 1 && reply == kAnswer;
  }
  ::close(fd);
  return answered;
}

int listen_for_knocks(const std::filesystem::path& data_dir) {
  const auto address = knock_address(data_dir);
  if (!address) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ::unlink(address->sun_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool accept_knock(int listening_fd) {
  const int fd = ::accept4(listening_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  // Only a knock is answered; the few bytes arrive with the connection, so a short wait suffices.
  char buffer[sizeof kKnock - 1] = {};
  pollfd wait{fd, POLLIN, 0};
  const bool knocked = ::poll(&wait, 1, 500) == 1 && ::recv(fd, buffer, sizeof buffer, MSG_WAITALL) == sizeof buffer &&
                       std::memcmp(buffer, kKnock, sizeof buffer) == 0;
  if (knocked) ::send(fd, &kAnswer, 1, MSG_NOSIGNAL);
  ::close(fd);
  return knocked;
}

}  // namespace kelvatro::shell
