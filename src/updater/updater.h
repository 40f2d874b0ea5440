// The shell's updater: the check against the update manifest and the download, verification and
// installation of an offered package. Both calls block on the network; the shell runs them off its
// main thread. An offered update is kept under its handle (`rid`) for the life of the process.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "updater/updater_fetch.h"
#include "updater/updater_manifest.h"

namespace kelvatro::updater {

struct UpdaterSettings {
  std::string endpoint;         // the manifest's address
  std::string public_key;       // the base64 text of the minisign public-key file
  std::string current_version;  // the running version, "1.0.0"
  std::string platform = std::string(current_platform());
  UrlPolicy url_policy;
  FetchLimits manifest_limits = manifest_fetch_limits();
  FetchLimits package_limits = package_fetch_limits();
  std::filesystem::path install_target;  // the executable an install replaces; the package is staged beside it
};

// A package that passed verification, in its staged file beside the install target.
struct VerifiedPackage {
  std::filesystem::path file;
  int fd = -1;
  std::uint64_t size = 0;
  std::filesystem::path target;
};

// The last step of an install. Whatever it leaves of the staged file is removed afterwards.
using InstallStep = std::function<std::expected<void, std::string>(const VerifiedPackage& package)>;

struct OfferedUpdate {
  std::string version;
  PlatformPackage package;
};

struct UpdaterState {
  std::mutex mutex;  // guards the three below
  UpdaterSettings settings;
  std::map<std::int64_t, OfferedUpdate> offered;
  std::int64_t next_rid = 1;

  InstallStep install;       // empty where installing is not supported
  std::mutex install_mutex;  // one download and install at a time
};

// The text every signature fault is refused with.
inline constexpr std::string_view kSignatureFailure = "Update signature verification failed";

// The trusted comment a package for `version` on `platform` must be signed with:
// "kelvatro 1.0.1 linux-x86_64". The manifest is unsigned; this comment ties the signature to the
// version and platform it offers, so an older signed package cannot be replayed as a newer one.
std::string expected_trusted_comment(std::string_view version, std::string_view platform);

// Fetches and reads the manifest. A newer version with an entry for this platform is kept under a new
// handle and described as the page reads it: {rid, version, currentVersion, date, body, rawJson}
// (JSON text). Not newer, or no entry for this platform: nothing. Any failure: its text, beginning
// "Update check failed: " and naming the address.
std::expected<std::optional<std::string>, std::string> check_for_update(UpdaterState& state);

// Downloads the update kept under `rid` into a staged file beside the install target, verifies its
// signature and only then hands it to the install step. Any failure removes the staged file and leaves
// the target as it was.
std::expected<void, std::string> download_and_install(UpdaterState& state, std::int64_t rid);

// The real install step: the package replaces its target. Empty where that is not supported (only
// Linux supports it).
InstallStep replace_target_step();

}  // namespace kelvatro::updater
