// The web interface embedded in the program: each file of the interface build under its request path,
// Brotli-compressed at build time, with the content-security hashes of its scripts. The table itself
// is generated from the interface build (see embed_assets.cpp); this header is what the shell reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvatro::config {

struct AssetEntry {
  std::string_view path;                     // "/index.html", "/assets/index-<tag>.js", ...
  std::span<const std::uint8_t> compressed;  // Brotli
  std::size_t plain_size = 0;
};

struct PageHashes {
  std::string_view page_path;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  // "'sha256-<base64>'" of each script bundle; they apply to every page.
  std::span<const std::string_view> global_hashes;
  std::span<const PageHashes> page_hashes;
};

// The table generated from this build's interface.
const AssetTable& embedded_asset_table();

// The entry stored under exactly `path`, or nothing.
const AssetEntry* find_asset(const AssetTable& table, std::string_view path);

// The plain bytes of the entry under exactly `path`, or nothing (no such key, or bytes that do not
// decompress to the recorded size, which a correct build never produces).
std::optional<std::string> read_asset(const AssetTable& table, std::string_view path);

}  // namespace kelvatro::config
