// XDG base-directory resolution for the application's data and cache folders.
#include "platform/shell_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvatro::shell {

namespace {

// Works out the per-user data or cache folder by trying the XDG variable, then HOME, then the
// account's entry in the user database. The public functions differ only in the variable and
// default subfolder they pass in. The path is only composed, not created or checked on disk:
// HOME=/home/user without XDG_DATA_HOME gives /home/user/.local/share/ plus the identifier.
std::expected<std::filesystem::path, std::string> resolve_base(const char* variable, const char* fallback,
                                                               std::string_view identifier) {
  const char* base = std::getenv(variable);
  // The XDG rule: a relative value is invalid and ignored.
  if (base != nullptr && base[0] == '/') return std::filesystem::path(base) / identifier;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    // The entry sits in storage a later getpwuid call may reuse, so home must become a path before
    // another lookup.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) home = entry->pw_dir;
  }
  if (home == nullptr || home[0] == '\0') {
    return std::unexpected(std::string("unable to resolve the application folder: neither ") + variable +
                           " nor a home folder is set");
  }
  // The identifier must be relative, since an absolute right-hand side would replace the whole
  // path before it.
  return std::filesystem::path(home) / fallback / identifier;
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_app_data_dir(std::string_view identifier) {
  return resolve_base("XDG_DATA_HOME", ".local/share", identifier);
}

std::expected<std::filesystem::path, std::string> resolve_app_cache_dir(std::string_view identifier) {
  return resolve_base("XDG_CACHE_HOME", ".cache", identifier);
}

}  // namespace kelvatro::shell
