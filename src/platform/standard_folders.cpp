// The user's folders on Linux: the home folder, the XDG base folders and the XDG user directories, read
// afresh on every call (an export is rare, and the user may have moved a folder since the last one).
#include "platform/standard_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvatro {

namespace {

// Works out the home, download and documents folders from the environment, the user database and
// the text of the user-dirs file. find_standard_folders drives it and looks up the home folder
// first, because the config folder, `$HOME` values and the fallbacks are all built on it. The file
// is read once and its text searched once per folder: assigned_value takes the quoted value out of
// a line and resolve_user_dir turns it into a path. A source that gives nothing is an empty
// optional, and the caller goes on to the next one.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of one `NAME="..."` line when the line assigns `variable`; escapes resolved, quotes gone.
std::optional<std::string> assigned_value(std::string_view line, std::string_view variable) {
  std::size_t pos = 0;
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  if (line.substr(pos, variable.size()) != variable) return std::nullopt;
  pos += variable.size();
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  // The name was compared only as a prefix, so this check is what rejects longer names: for
  // `XDG_DOWNLOAD_DIR`, a line starting `XDG_DOWNLOAD_DIRS=` stops here at the `S`.
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  ++pos;
  std::string value;
  while (pos < line.size() && line[pos] != '"') {
    // Stepping over the backslash takes the next character as it is, so `a\"b` gives `a"b` and the
    // escaped quote does not end the value.
    if (line[pos] == '\\' && pos + 1 < line.size()) ++pos;
    value.push_back(line[pos++]);
  }
  if (pos >= line.size()) return std::nullopt;  // no closing quote
  return value;
}

std::optional<std::filesystem::path> resolve_user_dir(std::string_view value,
                                                      const std::optional<std::filesystem::path>& home) {
  constexpr std::string_view kHome = "$HOME";
  std::filesystem::path folder;
  // `$HOME` counts only as the whole value or before a slash; `$HOMEWORK/x` falls through to the
  // last branch and is refused.
  if (value.substr(0, kHome.size()) == kHome && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    if (!home) return std::nullopt;
    // The slashes after `$HOME` have to go before joining: with an absolute right-hand side, the
    // path operator `/` drops the home folder and keeps only `/Downloads`.
    std::string_view rest = value.substr(kHome.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    folder = rest.empty() ? *home : *home / rest;
  } else if (!value.empty() && value.front() == '/') {
    folder = value;
  } else {
    return std::nullopt;  // the format allows only these two forms
  }
  // "$HOME/Downloads/" names the same folder as "$HOME/Downloads".
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::filesystem::path> user_dirs_file(const std::optional<std::filesystem::path>& home) {
  auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config", home);
  if (!config) return std::nullopt;
  return *config / "user-dirs.dirs";
}

}  // namespace

std::optional<std::filesystem::path> find_home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home);
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system suggests no size, so the buffer then starts at 16384 bytes.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (true) {
    int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit. From 16384 bytes, six doublings reach the 1 MiB limit;
    // if that is still too small, the error ends the search with nullopt.
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] == '\0') return std::nullopt;
    // The entry's strings lie in `buffer`, so the path must take its own copy before the buffer is
    // freed.
    return std::filesystem::path(entry.pw_dir);
  }
}

std::optional<std::filesystem::path> xdg_base_folder(const char* variable, std::string_view fallback,
                                                     const std::optional<std::filesystem::path>& home) {
  const char* base = std::getenv(variable);
  if (base != nullptr && base[0] == '/') return std::filesystem::path(base);
  if (home) return *home / fallback;
  return std::nullopt;
}

std::optional<std::filesystem::path> user_dir_from_text(std::string_view user_dirs_text, std::string_view variable,
                                                        const std::optional<std::filesystem::path>& home) {
  std::optional<std::filesystem::path> folder;
  while (!user_dirs_text.empty()) {
    std::size_t end = user_dirs_text.find('\n');
    // Without a final newline `end` is npos: substr then takes all that is left, and the next
    // statement empties the text, which ends the loop.
    std::string_view line = user_dirs_text.substr(0, end);
    user_dirs_text = end == std::string_view::npos ? std::string_view() : user_dirs_text.substr(end + 1);
    // The file is sourced by shells, so a later line wins; a line we cannot use leaves the earlier one.
    if (auto value = assigned_value(line, variable)) {
      if (auto resolved = resolve_user_dir(*value, home)) folder = std::move(resolved);
    }
  }
  return folder;
}

StandardFolders find_standard_folders() {
  StandardFolders folders;
  folders.home = find_home_folder();
  std::optional<std::string> user_dirs;
  if (auto file = user_dirs_file(folders.home)) user_dirs = read_text_file(*file);
  auto folder = [&](std::string_view variable, std::string_view fallback) -> std::optional<std::filesystem::path> {
    // A missing file, a missing line and an unusable value all end at the same fallback below,
    // which needs a home folder.
    if (user_dirs) {
      if (auto named = user_dir_from_text(*user_dirs, variable, folders.home)) return named;
    }
    if (folders.home) return *folders.home / fallback;
    return std::nullopt;
  };
  folders.download = folder("XDG_DOWNLOAD_DIR", "Downloads");
  folders.documents = folder("XDG_DOCUMENTS_DIR", "Documents");
  return folders;
}

}  // namespace kelvatro
