// XDG base-directory resolution for the application's data and cache folders.
#include "shell/shell_paths.h"

#include "platform/standard_folders.h"

namespace kelvatro::shell {

namespace {

// Both public resolvers pass through here and differ only in the variable and the fallback; the
// variable's name also goes into the failure text, so it must not be null.
std::expected<std::filesystem::path, std::string> resolve_base(const char* variable, const char* fallback,
                                                               std::string_view identifier) {
  auto base = xdg_base_folder(variable, fallback, find_home_folder());
  if (!base) {
    return std::unexpected(std::string("unable to resolve the application folder: neither ") + variable +
                           " nor a home folder is set");
  }
  // With base /data and identifier app this gives /data/app. The identifier must stay relative:
  // joining an absolute path discards the base.
  return *base / identifier;
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_app_data_dir(std::string_view identifier) {
  return resolve_base("XDG_DATA_HOME", ".local/share", identifier);
}

std::expected<std::filesystem::path, std::string> resolve_app_cache_dir(std::string_view identifier) {
  return resolve_base("XDG_CACHE_HOME", ".cache", identifier);
}

}  // namespace kelvatro::shell
