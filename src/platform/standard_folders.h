// Where the user's folders are on this system: the home folder ($HOME, else the user database), the XDG
// base folders (data, cache, config) the shell keeps the application's files in, and, for the export
// folder's fallbacks, the download and documents folders as the XDG user-dirs file names them, else
// "Downloads" and "Documents" in the home folder. Nothing here tests existence.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvatro {

struct StandardFolders {
  std::optional<std::filesystem::path> download;
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> home;
};

// $HOME when set and not empty, else the current user's home directory in the user database.
std::optional<std::filesystem::path> find_home_folder();

// The folder an XDG base-directory variable names (`variable` is "XDG_DATA_HOME", "XDG_CACHE_HOME" or
// "XDG_CONFIG_HOME"): its value when that is an absolute path (the XDG rule: a relative value is invalid
// and ignored), else `fallback` (".local/share") in `home`; nullopt when neither gives one.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable, std::string_view fallback,
                                                     const std::optional<std::filesystem::path>& home);

// The folder that a user-dirs file (the text of $XDG_CONFIG_HOME/user-dirs.dirs) gives for `variable`
// ("XDG_DOWNLOAD_DIR"): the last line `VARIABLE="$HOME/sub"` or `VARIABLE="/absolute"`, backslash
// escapes resolved. nullopt when no line gives one, or when it is relative to a home folder that is
// unknown.
std::optional<std::filesystem::path> user_dir_from_text(std::string_view user_dirs_text, std::string_view variable,
                                                        const std::optional<std::filesystem::path>& home);

// The three folders as the environment and the user-dirs file give them now.
StandardFolders find_standard_folders();

}  // namespace kelvatro
