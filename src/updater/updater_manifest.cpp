// Reading the update manifest with the strict JSON reader kit.
#include "updater/updater_manifest.h"

#include "core/json_document.h"
#include "core/json_reader.h"

namespace kelvatro::updater {

namespace {

// A field reader for read_record that takes an object whole, as a copy, without looking at its
// entries. This lets parse_update_manifest pick out one platform and ignore faults in the others.
JsonRead<nlohmann::json> read_object(JsonView value) {
  if (!value.json->is_object()) return std::unexpected(invalid_type(describe_json_value(*value.json), "a map"));
  return *value.json;
}

}  // namespace

// The system and processor halves of the platform key, as the manifest names them.
#if defined(__APPLE__)
#define KELVATRO_UPDATE_SYSTEM "darwin"
#else
// Every system but Apple's gets this name.
#define KELVATRO_UPDATE_SYSTEM "linux"
#endif
#if defined(__aarch64__)
#define KELVATRO_UPDATE_PROCESSOR "aarch64"
#else
#define KELVATRO_UPDATE_PROCESSOR "x86_64"
#endif

// The halves are string literals, so the compiler joins them, "linux" "-" "x86_64" giving
// "linux-x86_64", and the view stays valid for the whole run.
std::string_view current_platform() { return KELVATRO_UPDATE_SYSTEM "-" KELVATRO_UPDATE_PROCESSOR; }

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text, std::string_view platform) {
  std::expected<JsonDocument, JsonError> document = parse_json_bytes(text);
  if (!document) return std::unexpected(json_error_text(document.error()));
  // Objects only: the reader kit would also take a record's fields from an array.
  if (!document->root.is_object()) {
    return std::unexpected(invalid_type(describe_json_value(document->root), "struct UpdateManifest"));
  }
  // The fields are read straight into `manifest`, which is returned only if all reads succeed, so
  // a caller never sees a half-filled one.
  UpdateManifest manifest;
  nlohmann::json platforms;
  JsonRead<void> read = read_record(root_view(*document), "UpdateManifest",
                                    {
                                        required_field<read_string>("version", manifest.version),
                                        optional_field<read_string>("notes", manifest.notes),
                                        optional_field<read_string>("pub_date", manifest.pub_date),
                                        required_field<read_object>("platforms", platforms),
                                    });
  if (!read) return std::unexpected(read.error());

  // A platform without an entry is no error: `package` stays empty and the manifest is still
  // returned.
  if (auto entry = platforms.find(platform); entry != platforms.end()) {
    if (!entry->is_object()) {
      return std::unexpected(invalid_type(describe_json_value(*entry), "struct PlatformPackage"));
    }
    PlatformPackage package;
    read = read_record(detached_view(*entry), "PlatformPackage",
                       {
                           required_field<read_string>("url", package.url),
                           required_field<read_string>("signature", package.signature),
                       });
    if (!read) return std::unexpected(read.error());
    // Set only after both fields were read, so a package that is present has had its address and
    // its signature read.
    manifest.package = std::move(package);
  }
  // The root is moved out last because the reads above still need it; `platforms` is a copy of its
  // own.
  manifest.raw = std::move(document->root);
  return manifest;
}

}  // namespace kelvatro::updater
