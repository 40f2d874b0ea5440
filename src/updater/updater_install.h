// Putting a downloaded package in place of the running executable (Linux): the package is written to
// a new file in the executable's own folder, so that a rename can replace the executable in one step,
// and only after verification takes the old file's mode, is synced and renamed over it.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvatro::updater {

// A file being written beside the target it may replace. Owned by the caller, who ends it with
// discard_staged_file (after a successful replace only the descriptor is left to close).
struct StagedFile {
  std::filesystem::path path;
  int fd = -1;
};

// A new, empty file (mode 0600, a name starting with "." so it stays out of the way) in the folder of
// `target`, held under an exclusive lock for as long as its descriptor is open, so that
// remove_abandoned_staged_files tells it from one a killed process left. Fails, creating nothing, when
// the folder cannot be written.
std::expected<StagedFile, std::string> create_staged_file(const std::filesystem::path& target);

// Appends `bytes`; false when the file cannot take them (disk full, ...).
bool append_to_staged_file(StagedFile& staged, std::span<const char> bytes);

// Closes and removes the staged file, if it is still there.
void discard_staged_file(StagedFile& staged);

// Gives the staged file the target's permission bits, syncs it, renames it over `target` and syncs the
// folder. The descriptor stays open either way, for discard_staged_file; on failure the target is as
// it was.
std::expected<void, std::string> replace_with_staged_file(StagedFile& staged, const std::filesystem::path& target);

// Removes what interrupted downloads left beside `target` (the process was killed, or ended while a
// download was under way): every file named as create_staged_file names them that no open staged
// file holds and that has not changed for some seconds. Called once at start; what cannot be removed
// stays.
void remove_abandoned_staged_files(const std::filesystem::path& target);

// The file the running program was started from (the target of /proc/self/exe).
std::expected<std::filesystem::path, std::string> running_executable();

// The command line of the restart after an install: `installed`, the executable's path as found at
// start (the path an install renames the new file to), then `arguments` after the first (argv).
// Not /proc/self/exe: once the install has renamed the new file over the old one, that link still
// leads to the old program, deleted, which would offer the same update again. With no path found at
// start (then no install can have happened) it is /proc/self/exe.
std::vector<std::string> restart_command(const std::filesystem::path& installed,
                                         std::span<const std::string> arguments);

}  // namespace kelvatro::updater
