// Turning a price file's bytes into UTF-8 text: UTF-8 with or without byte-order mark, UTF-16 with a
// byte-order mark, else Shift_JIS as the WHATWG Encoding Standard decodes it. The decoders are our own so
// that every platform gives the same text, and none of them ever puts a replacement character in it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "adapters/import_records.h"
#include "core/text.h"

namespace kelvatro {

// The whole file as text, tried in this order: UTF-8 after an EF BB BF mark (which is dropped; no other
// encoding is tried then), the whole input as UTF-8, UTF-16LE after FF FE, UTF-16BE after FE FF, Shift_JIS.
// Fails with ImportError::encoding: "UTF-8 BOM present but invalid UTF-8: {fault}" after a mark, else
// "Failed to decode as UTF-8 or Shift_JIS". Line ends are kept.
std::expected<std::string, ImportError> decode_csv_bytes(std::string_view bytes);
inline std::expected<std::string, ImportError> decode_csv_bytes(std::span<const std::uint8_t> bytes) {
  return decode_csv_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// "invalid utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8 byte sequence from index {i}".
std::string describe_utf8_fault(const Utf8Fault& fault);

// WHATWG Shift_JIS: 0x00-0x80 as themselves, 0xA1-0xDF halfwidth katakana, lead bytes 0x81-0x9F and
// 0xE0-0xFC with a trail byte through the jis0208 index (pointers 8836-10715 to U+E000...). nullopt at the
// first malformed or truncated sequence.
std::optional<std::string> decode_shift_jis(std::string_view bytes);

// UTF-16 code units (no byte-order mark expected) to UTF-8; nullopt for an odd trailing byte or an
// unpaired surrogate.
std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian);

}  // namespace kelvatro
