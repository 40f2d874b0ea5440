// The data folder's instance lock (flock on kelvatro.lock) and the knock on kelvatro.sock beside it,
// answered on a thread of its own that never waits on one connection.
#include "shell/shell_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <system_error>
#include <vector>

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

std::string lock_is_link_text(const std::filesystem::path& lock_path) {
  return "The lock file " + lock_path.string() +
         " is a symbolic link, which Kelvatro does not follow: remove the link, then start Kelvatro again";
}

std::string instance_running_text(const std::filesystem::path& data_dir) {
  return "Kelvatro is already running with the data folder " + data_dir.string() +
         ": use its window, or quit it before starting Kelvatro again";
}

std::expected<void, InstanceLockRefusal> hold_instance_lock(const std::filesystem::path& data_dir, int wait_ms) {
  std::error_code folder_error;
  std::filesystem::create_directories(data_dir, folder_error);
  if (folder_error) return std::unexpected(InstanceLockRefusal{false, folder_error.message()});
  const std::filesystem::path lock_path = data_dir / kInstanceLockFile;
  // O_NOFOLLOW: a link in the lock's place, dangling or not, fails with ELOOP instead of having its
  // target created or opened wherever it points.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int error = errno;
    std::error_code link_error;
    if (error == ELOOP && std::filesystem::is_symlink(std::filesystem::symlink_status(lock_path, link_error))) {
      return std::unexpected(InstanceLockRefusal{false, lock_is_link_text(lock_path)});
    }
    return std::unexpected(
        InstanceLockRefusal{false, "Cannot open the lock file " + lock_path.string() + ": " + std::strerror(error)});
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return std::unexpected(InstanceLockRefusal{
        false, "The lock file " + lock_path.string() + " is not a regular file: remove it, then start Kelvatro again"});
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
  // A first instance that has stopped accepting (stopped, or an older build) must not hold this start
  // in connect: the send timeout bounds a connect to a full backlog too.
  const timeval connect_wait{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connect_wait, sizeof connect_wait);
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

namespace {

int listen_for_knocks(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ::unlink(address.sun_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connection accepted on the knock socket that has not sent the whole knock yet.
struct WaitingKnock {
  int fd = -1;
  std::size_t received = 0;  // bytes of kKnock read so far
  std::chrono::steady_clock::time_point deadline;
};

enum class KnockRead { Waiting, Knocked, Refused };

// Reads what the connection has sent so far, without waiting: Knocked once the whole knock is in,
// Refused on any other byte, an end or an error, Waiting while it is right so far.
KnockRead read_knock(WaitingKnock& knock) {
  constexpr std::size_t knock_size = sizeof kKnock - 1;
  char buffer[knock_size];
  while (true) {
    const ssize_t got = ::recv(knock.fd, buffer, knock_size - knock.received, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return KnockRead::Waiting;
    if (got <= 0) return KnockRead::Refused;
    if (std::memcmp(buffer, kKnock + knock.received, static_cast<std::size_t>(got)) != 0) return KnockRead::Refused;
    knock.received += static_cast<std::size_t>(got);
    if (knock.received == knock_size) return KnockRead::Knocked;
  }
}

// The server's thread: one poll over the stop descriptor, the listening socket and every waiting
// connection. The waiting ones are kept oldest first, so the first deadline is the front's.
void serve_knocks(int listening_fd, int stop_fd, const std::function<void()>& on_knock) {
  using Clock = std::chrono::steady_clock;
  std::deque<WaitingKnock> waiting;
  std::vector<pollfd> polled;
  // After an accept failed for want of descriptors the pending connection stays, and the listening
  // socket would wake every poll at once: it is left out of the poll until then.
  Clock::time_point accept_again = Clock::now();
  while (true) {
    Clock::time_point now = Clock::now();
    const bool listening = now >= accept_again;
    polled.assign({pollfd{stop_fd, POLLIN, 0}, pollfd{listening ? listening_fd : -1, POLLIN, 0}});
    for (const WaitingKnock& knock : waiting) polled.push_back(pollfd{knock.fd, POLLIN, 0});
    std::optional<Clock::time_point> wake;
    if (!waiting.empty()) wake = waiting.front().deadline;
    if (!listening && (!wake || accept_again < *wake)) wake = accept_again;
    const int timeout = wake ? static_cast<int>(std::clamp<std::int64_t>(
                                   std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count(), 0, kKnockWaitMs))
                             : -1;
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
    if (polled[0].revents != 0) break;

    now = Clock::now();
    std::deque<WaitingKnock> still_waiting;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      WaitingKnock& knock = waiting[i];
      const KnockRead read = polled[i + 2].revents != 0 ? read_knock(knock) : KnockRead::Waiting;
      if (read == KnockRead::Knocked) {
        // Handed on before the answer, so that once a knocker has its answer the window is on its way.
        on_knock();
        ::send(knock.fd, &kAnswer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      if (read == KnockRead::Waiting && now < knock.deadline) {
        still_waiting.push_back(knock);
      } else {
        ::close(knock.fd);
      }
    }
    waiting.swap(still_waiting);

    if (listening && (polled[1].revents & POLLIN) != 0) {
      while (true) {
        const int fd = ::accept4(listening_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          if (errno != EAGAIN && errno != EWOULDBLOCK) accept_again = now + std::chrono::milliseconds(100);
          break;
        }
        if (waiting.size() >= kMostWaitingKnocks) {
          ::close(waiting.front().fd);
          waiting.pop_front();
        }
        waiting.push_back(WaitingKnock{fd, 0, now + std::chrono::milliseconds(kKnockWaitMs)});
      }
    }
  }
  for (const WaitingKnock& knock : waiting) ::close(knock.fd);
}

}  // namespace

KnockServer::~KnockServer() {
  if (thread.joinable()) {
    const std::uint64_t one = 1;
    while (::write(stop_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread.join();
  }
  if (listening_fd >= 0) ::close(listening_fd);
  if (stop_fd >= 0) ::close(stop_fd);
}

std::unique_ptr<KnockServer> start_knock_server(const std::filesystem::path& data_dir, std::function<void()> on_knock) {
  const auto address = knock_address(data_dir);
  if (!address) return nullptr;
  auto server = std::make_unique<KnockServer>();
  server->listening_fd = listen_for_knocks(*address);
  server->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (server->listening_fd < 0 || server->stop_fd < 0) return nullptr;
  server->thread = std::thread(serve_knocks, server->listening_fd, server->stop_fd, std::move(on_knock));
  return server;
}

}  // namespace kelvatro::shell
