// Lookup and decompression of the embedded interface files.
#include "config/asset_table.h"

#include <brotli/decode.h>

namespace kelvatro::config {

// Scans the entries in order with an exact, case-sensitive comparison. The pointer leads into the
// table's own entries, so it is valid only while they are.
const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  for (const AssetEntry& entry : table.entries) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

std::optional<std::string> read_asset(const AssetTable& table, std::string_view path) {
  const AssetEntry* entry = find_asset(table, path);
  if (entry == nullptr) return std::nullopt;
  std::string plain(entry->plain_size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written: a stream longer than
  // plain_size fails the decoder, a shorter one fails the size comparison.
  std::size_t decoded_size = plain.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(entry->compressed.size(), entry->compressed.data(),
                                                       &decoded_size, reinterpret_cast<std::uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->plain_size) return std::nullopt;
  return plain;
}

}  // namespace kelvatro::config
