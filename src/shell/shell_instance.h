// One running program per data folder: an advisory lock on a file in the folder, held for the life of
// the process (the system drops it when the process ends, however it ends), and the knock by which a
// second start asks the first to bring its window forward before it gives up.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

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

// Creates the folder when missing and takes the lock on kInstanceLockFile in it, waiting up to
// `wait_ms` for a process that is ending (a restart starts the new process just before the old one
// quits). The lock's descriptor stays open until the process ends.
std::expected<void, InstanceLockRefusal> hold_instance_lock(const std::filesystem::path& data_dir, int wait_ms);

// Asks the process listening on the data folder's knock socket to present its window; true when it
// answered. A folder whose socket path is too long for a socket address has no knock.
bool knock_on_first_instance(const std::filesystem::path& data_dir);

// The listening socket of the knock (the lock must be held, so a stale socket file is ours to replace);
// -1 when it cannot be made. accept_knock answers one knock on it; true when one was answered.
int listen_for_knocks(const std::filesystem::path& data_dir);
bool accept_knock(int listening_fd);

}  // namespace kelvatro::shell
