// The updater's check and its download and install: the order of the steps and the texts of their
// failures. Fetching, the signature format and the file steps live in updater_fetch, updater_signature
// and updater_install.
#include "updater/updater.h"

#include <cerrno>

#include "core/error.h"
#include "updater/updater_install.h"
#include "updater/updater_signature.h"
#include "updater/updater_version.h"

namespace kelvatro::updater {

namespace {

UpdaterSettings settings_now(UpdaterState& state) {
  std::lock_guard lock(state.mutex);
  return state.settings;
}

std::string metadata_json(std::int64_t rid, const UpdateManifest& manifest, std::string_view current_version) {
  nlohmann::json metadata = {
      {"rid", rid},
      {"version", manifest.version},
      {"currentVersion", current_version},
      {"date", manifest.pub_date ? nlohmann::json(*manifest.pub_date) : nlohmann::json(nullptr)},
      {"body", manifest.notes.value_or("")},
      {"rawJson", manifest.raw},
  };
  return metadata.dump();
}

// The key and the signature as far as they can be checked before the download: both well formed, the
// signature made by this key over the package's BLAKE2b-512 digest (minisign's default form; the legacy
// form over the whole file is refused: it would have to hold a package of up to 512 MiB in memory),
// its trusted comment naming exactly the offered version and platform.
std::optional<std::pair<MinisignPublicKey, MinisignSignature>> read_signature(const UpdaterSettings& settings,
                                                                              const OfferedUpdate& update) {
  std::optional<std::string> key_file = decode_base64(settings.public_key);
  std::optional<std::string> signature_file = decode_base64(update.package.signature);
  if (!key_file || !signature_file) return std::nullopt;
  std::optional<MinisignPublicKey> key = parse_minisign_public_key(*key_file);
  std::optional<MinisignSignature> signature = parse_minisign_signature(*signature_file);
  if (!key || !signature || !signature_is_from_key(*key, *signature)) return std::nullopt;
  if (signature->content != SignedContent::Blake2bDigest) return std::nullopt;
  if (signature->trusted_comment != expected_trusted_comment(update.version, settings.platform)) return std::nullopt;
  return std::pair(*key, *signature);
}

struct DiscardOnExit {
  StagedFile& staged;
  ~DiscardOnExit() { discard_staged_file(staged); }
};

// Streams the package into `staged`; the failure text when it could not be had. A disk without room
// for the package is named as such.
std::expected<std::uint64_t, std::string> download_package(const UpdaterSettings& settings, const OfferedUpdate& update,
                                                           StagedFile& staged) {
  bool disk_full = false;
  auto fetched =
      fetch(update.package.url, settings.package_limits, settings.url_policy, [&](std::span<const char> chunk) {
        if (append_to_staged_file(staged, chunk)) return true;
        disk_full = errno == ENOSPC || errno == EDQUOT;
        return false;
      });
  if (!fetched && disk_full) return std::unexpected("Update download failed: " + std::string(kDiskFullText));
  if (!fetched) return std::unexpected("Update download failed: " + fetched.error().text);
  return *fetched;
}

}  // namespace

std::string expected_trusted_comment(std::string_view version, std::string_view platform) {
  return "kelvatro " + std::string(version) + " " + std::string(platform);
}

std::expected<std::optional<std::string>, std::string> check_for_update(UpdaterState& state) {
  UpdaterSettings settings = settings_now(state);
  const std::string& url = settings.endpoint;
  auto fetched = fetch_text(url, settings.manifest_limits, settings.url_policy);
  if (!fetched) return std::unexpected("Update check failed: " + fetched.error().text);

  auto manifest = parse_update_manifest(*fetched, settings.platform);
  if (!manifest) return std::unexpected("Update check failed: invalid manifest from " + url + ": " + manifest.error());
  std::optional<SemanticVersion> offered = parse_semantic_version(manifest->version);
  if (!offered) {
    return std::unexpected("Update check failed: version `" + manifest->version + "` from " + url +
                           " is not a semantic version");
  }
  std::optional<SemanticVersion> running = parse_semantic_version(settings.current_version);
  if (!running) {
    return std::unexpected("Update check failed: the running version `" + settings.current_version +
                           "` is not a semantic version");
  }
  if (compare_precedence(*offered, *running) <= 0 || !manifest->package) return std::nullopt;
  if (auto allowed = check_url(manifest->package->url, settings.url_policy); !allowed) {
    return std::unexpected("Update check failed: " + allowed.error());
  }

  std::int64_t rid = 0;
  {
    std::lock_guard lock(state.mutex);
    rid = state.next_rid++;
    state.offered[rid] = OfferedUpdate{manifest->version, *manifest->package};
  }
  return metadata_json(rid, *manifest, settings.current_version);
}

std::expected<void, std::string> download_and_install(UpdaterState& state, std::int64_t rid) {
  std::lock_guard one_at_a_time(state.install_mutex);
  UpdaterSettings settings;
  OfferedUpdate update;
  {
    std::lock_guard lock(state.mutex);
    auto found = state.offered.find(rid);
    if (found == state.offered.end()) return std::unexpected("Update with rid " + std::to_string(rid) + " not found");
    settings = state.settings;
    update = found->second;
  }
  if (!state.install) return std::unexpected("Installing updates is not supported on this platform");
  auto signed_by = read_signature(settings, update);
  if (!signed_by) return std::unexpected(std::string(kSignatureFailure));

  auto staged = create_staged_file(settings.install_target);
  if (!staged) return std::unexpected("Update install failed: " + staged.error());
  // Whatever is left of the staged file goes on every way out, a throw included.
  DiscardOnExit discard{*staged};
  auto size = download_package(settings, update, *staged);
  if (!size) return std::unexpected(size.error());
  if (!signature_covers_file(signed_by->first, signed_by->second, staged->path)) {
    return std::unexpected(std::string(kSignatureFailure));
  }
  auto installed = state.install(VerifiedPackage{staged->path, staged->fd, *size, settings.install_target});
  if (!installed) return std::unexpected("Update install failed: " + installed.error());
  return {};
}

InstallStep replace_target_step() {
#if defined(__linux__)
  return [](const VerifiedPackage& package) -> std::expected<void, std::string> {
    StagedFile staged{package.file, package.fd};
    return replace_with_staged_file(staged, package.target);  // the caller closes and removes what is left
  };
#else
  return {};
#endif
}

}  // namespace kelvatro::updater
