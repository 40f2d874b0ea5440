// The shell's path resolver: where the per-user application data lives on this system.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvatro::shell {

// $XDG_DATA_HOME/<identifier> when XDG_DATA_HOME is an absolute path, else ~/.local/share/<identifier>.
// Fails when neither gives a folder (no XDG_DATA_HOME and no home folder). Creates nothing.
std::expected<std::filesystem::path, std::string> resolve_app_data_dir(std::string_view identifier);

// The same rule for the cache ($XDG_CACHE_HOME, else ~/.cache); the web view keeps its caches there.
std::expected<std::filesystem::path, std::string> resolve_app_cache_dir(std::string_view identifier);

}  // namespace kelvatro::shell
