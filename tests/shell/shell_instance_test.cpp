// The data folder's instance lock and knock socket: a link or another kind of file in the lock's place is
// refused and never followed; the knock server answers a real knock while slow, silent, partial and
// wrong connections are open, and drops those that never send the whole knock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_instance.h"

namespace kelvatro::shell {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end of the test.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvatro-instance-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

// --- the lock ---------------------------------------------------------------------------------------

TEST(InstanceLock, TakesTheLockOnAPlainFileAndRefusesASecondHolder) {
  TempFolder folder;
  ASSERT_TRUE(hold_instance_lock(folder.path, 0));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.path / kInstanceLockFile)));
  auto second = hold_instance_lock(folder.path, 0);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().held_by_other);
}

// A link planted at kelvatro.lock, whatever it points at: refused with its own text, its target neither
// created nor changed, the link left as it was.
TEST(InstanceLock, RefusesASymbolicLinkInTheLocksPlaceWithoutFollowingIt) {
  struct Case {
    std::string_view what;
    bool target_exists;
  };
  for (const Case& c : {Case{"a dangling link", false}, Case{"a link to an existing file", true}}) {
    TempFolder data;
    TempFolder elsewhere;
    const fs::path target = elsewhere.path / "planted-target";
    if (c.target_exists) std::ofstream(target) << "kept";
    const fs::path lock = data.path / kInstanceLockFile;
    fs::create_symlink(target, lock);

    auto locked = hold_instance_lock(data.path, 0);
    ASSERT_FALSE(locked) << c.what;
    EXPECT_FALSE(locked.error().held_by_other) << c.what;
    EXPECT_EQ(locked.error().text, lock_is_link_text(lock)) << c.what;
    EXPECT_EQ(locked.error().text, "The lock file " + lock.string() +
                                       " is a symbolic link, which Kelvatro does not follow: remove the link, then "
                                       "start Kelvatro again")
        << c.what;
    EXPECT_EQ(fs::exists(target), c.target_exists) << c.what;
    if (c.target_exists) {
      EXPECT_EQ(fs::file_size(target), 4u) << c.what;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(lock))) << c.what;
  }
}

TEST(InstanceLock, RefusesAFifoInTheLocksPlace) {
  TempFolder data;
  const fs::path lock = data.path / kInstanceLockFile;
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  auto locked = hold_instance_lock(data.path, 0);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().text,
            "The lock file " + lock.string() + " is not a regular file: remove it, then start Kelvatro again");
}

// --- the knock --------------------------------------------------------------------------------------

constexpr std::string_view kKnockBytes = "present\n";

// A blocking connection to the folder's knock socket whose connect gives up after 5 s (a full backlog
// makes a connect wait); -1 when it cannot connect.
int connect_to_knock_socket(const fs::path& folder) {
  const std::string path = (folder / kInstanceKnockSocket).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval wait{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits up to `ms` for the other end to close the connection; true when it did (an end or a reset)
// without sending anything first.
bool closed_unanswered_within(int fd, int ms) {
  pollfd wait{fd, POLLIN, 0};
  if (::poll(&wait, 1, ms) != 1) return false;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

struct KnockCounter {
  std::atomic<int> knocks{0};
  std::function<void()> callback() {
    return [this] { ++knocks; };
  }
};

// What each of the connections opened before the real knock sends, and then keeps its end open.
struct Crowd {
  std::string_view what;
  int connections;
  std::string_view sends;
};

TEST(KnockServer, AnswersARealKnockWhileSlowOrWrongConnectionsAreOpen) {
  const Crowd crowds[] = {
      {"silent connections, more than any backlog", 100, ""},
      {"connections that sent part of the knock", 40, "pres"},
      {"all of the knock but its last byte", 40, "present"},
      {"connections that sent something else and stay open", 40, "absent!\n"},
  };
  for (const Crowd& crowd : crowds) {
    TempFolder folder;
    KnockCounter counter;
    auto server = start_knock_server(folder.path, counter.callback());
    ASSERT_NE(server, nullptr) << crowd.what;
    std::vector<int> open;
    for (int i = 0; i < crowd.connections; ++i) {
      const int fd = connect_to_knock_socket(folder.path);
      ASSERT_GE(fd, 0) << crowd.what << ": connection " << i << " was not accepted";
      if (!crowd.sends.empty()) ::send(fd, crowd.sends.data(), crowd.sends.size(), MSG_NOSIGNAL);
      open.push_back(fd);
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(knock_on_first_instance(folder.path)) << crowd.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500)) << crowd.what;
    EXPECT_EQ(counter.knocks.load(), 1) << crowd.what;
    for (int fd : open) ::close(fd);
  }
}

TEST(KnockServer, ClosesAConnectionThatDoesNotSendTheWholeKnockInTime) {
  TempFolder folder;
  KnockCounter counter;
  auto server = start_knock_server(folder.path, counter.callback());
  ASSERT_NE(server, nullptr);
  for (std::string_view sends : {std::string_view{}, std::string_view{"pres"}}) {
    const int fd = connect_to_knock_socket(folder.path);
    ASSERT_GE(fd, 0);
    ::send(fd, sends.data(), sends.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(closed_unanswered_within(fd, 5 * kKnockWaitMs)) << "sent '" << sends << "'";
    ::close(fd);
  }
  const int wrong = connect_to_knock_socket(folder.path);
  ASSERT_GE(wrong, 0);
  ::send(wrong, "pX", 2, MSG_NOSIGNAL);
  EXPECT_TRUE(closed_unanswered_within(wrong, 5 * kKnockWaitMs)) << "sent a wrong byte";
  ::close(wrong);
  EXPECT_EQ(counter.knocks.load(), 0);
}

TEST(KnockServer, AnswersAKnockSentOneByteAtATime) {
  TempFolder folder;
  KnockCounter counter;
  auto server = start_knock_server(folder.path, counter.callback());
  ASSERT_NE(server, nullptr);
  const int fd = connect_to_knock_socket(folder.path);
  ASSERT_GE(fd, 0);
  for (char byte : kKnockBytes) ASSERT_EQ(::send(fd, &byte, 1, MSG_NOSIGNAL), 1);
  pollfd wait{fd, POLLIN, 0};
  char answer = 0;
  ASSERT_EQ(::poll(&wait, 1, 5000), 1);
  EXPECT_EQ(::recv(fd, &answer, 1, 0), 1);
  EXPECT_EQ(answer, '+');
  EXPECT_EQ(counter.knocks.load(), 1);
  ::close(fd);
}

TEST(KnockServer, NoAnswerOnceTheServerIsGone) {
  TempFolder folder;
  KnockCounter counter;
  auto server = start_knock_server(folder.path, counter.callback());
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(knock_on_first_instance(folder.path));
  server.reset();
  EXPECT_FALSE(knock_on_first_instance(folder.path));
  EXPECT_EQ(counter.knocks.load(), 1);
}

}  // namespace
}  // namespace kelvatro::shell
