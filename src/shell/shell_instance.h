// One running program per data folder: an advisory lock on a file in the folder, held for the life of
// the process (the system drops it when the process ends, however it ends), and the knock by which a
// second start asks the first to bring its window forward before it gives up.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kelvatro::shell {

inline constexpr const char* kInstanceLockFile = "kelvatro.lock";
inline constexpr const char* kInstanceKnockSocket = "kelvatro.sock";
// How long a start waits for the lock of a process that is ending.
inline constexpr int kInstanceLockWaitMs = 2000;

// Why the lock was not taken: another process holds it, or the file could not be opened or locked.
struct InstanceLockRefusal {
  bool held_by_other = false;
  std::string text;
};

// The start-up refusal when another process has the data folder.
std::string instance_running_text(const std::filesystem::path& data_dir);

// The start-up refusal when the lock file's place holds a symbolic link.
std::string lock_is_link_text(const std::filesystem::path& lock_path);

// Creates the folder when missing and takes the lock on kInstanceLockFile in it, waiting up to
// `wait_ms` for a process that is ending (a restart starts the new process just before the old one
// quits). The lock's descriptor stays open until the process ends. A symbolic link or anything else
// than a plain file in the lock's place is refused with its own text and never followed, so a link
// planted there cannot make a start create or lock a file outside the folder.
std::expected<void, InstanceLockRefusal> hold_instance_lock(const std::filesystem::path& data_dir, int wait_ms);

// Asks the process listening on the data folder's knock socket to present its window; true when it
// answered. A folder whose socket path is too long for a socket address has no knock.
bool knock_on_first_instance(const std::filesystem::path& data_dir);

// How long a connection to the knock socket may take to send the whole knock before it is dropped, and
// how many such connections are waited on at once (beyond that the one waited on longest is dropped).
inline constexpr int kKnockWaitMs = 1000;
inline constexpr std::size_t kMostWaitingKnocks = 16;

// The knock socket and the thread that answers on it, so that no connection to the socket, however
// slow or silent, holds up the window's main loop. Every connection is accepted as soon as it arrives
// and read without blocking; a knock is answered and passed to `on_knock` (on the server's thread), a
// connection that sends anything else, or not the whole knock within kKnockWaitMs, is closed unanswered.
// Destroying it stops the thread and closes every socket.
struct KnockServer {
  int listening_fd = -1;
  int stop_fd = -1;  // an eventfd the destructor writes to end the thread's wait
  std::thread thread;

  KnockServer() = default;
  KnockServer(const KnockServer&) = delete;
  KnockServer& operator=(const KnockServer&) = delete;
  ~KnockServer();
};

// Listens on the data folder's knock socket (the lock must be held, so a stale socket file is ours to
// replace) and starts answering; nullptr when the socket cannot be made.
std::unique_ptr<KnockServer> start_knock_server(const std::filesystem::path& data_dir, std::function<void()> on_knock);

}  // namespace kelvatro::shell
