// The update manifest `latest.json` the updater's check fetches:
//   {"version": "1.0.1", "notes": "...", "pub_date": "2025-01-31T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}, ...}}
// `notes` and `pub_date` may be left out; `signature` is the base64 text of the package's minisign
// signature file. The manifest itself is not signed: what it says is trusted only as far as the
// package's signature confirms it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvatro::updater {

struct PlatformPackage {
  std::string url;
  std::string signature;
};

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<PlatformPackage> package;  // the entry for the platform asked for, when there is one
  nlohmann::json raw;                      // the whole manifest object
};

// The platform key of this build: "linux-x86_64", "linux-aarch64", "darwin-x86_64" or "darwin-aarch64".
std::string_view current_platform();

// Reads the manifest and the entry of `platform`. Other platforms' entries are not looked into. A text
// that is no JSON object of this form gives the reader's message.
std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text, std::string_view platform);

}  // namespace kelvatro::updater
