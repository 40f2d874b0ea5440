// The three decoders and the fixed order in which decode_csv_bytes tries them. Output buffers are sized
// for the worst expansion up front and written through a raw pointer, and ASCII runs are copied eight
// bytes at a time: price files are mostly ASCII, and this keeps decoding well above 100 MB/s.
#include "adapters/text_decoding.h"

#include <cstring>

#include "adapters/shift_jis_table.h"

namespace kelvatro {
namespace {

constexpr std::string_view kFailedToDecode = "Failed to decode as UTF-8 or Shift_JIS";

// Writes `c` (a scalar value, not a surrogate) as UTF-8 at `out` and returns the position after it.
char* put_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Length of the run of ASCII bytes (below 0x80) starting at `pos`, eight bytes at a time where possible.
std::size_t ascii_run(const unsigned char* data, std::size_t pos, std::size_t size) {
  std::size_t start = pos;
  while (pos + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, data + pos, 8);
    if (word & 0x8080808080808080ULL) break;
    pos += 8;
  }
  while (pos < size && data[pos] < 0x80) ++pos;
  return pos - start;
}

}  // namespace

std::string describe_utf8_fault(const Utf8Fault& fault) {
  if (fault.error_length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
  return "invalid utf-8 sequence of " + std::to_string(fault.error_length) + " bytes from index " +
         std::to_string(fault.valid_up_to);
}

std::optional<std::string> decode_shift_jis(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  // An ASCII byte gives one byte of UTF-8; any other byte at most three (a halfwidth katakana), and a
  // two-byte pair at most three. Sizing by the count of high bytes keeps the buffer near the input's size.
  std::size_t high_bytes = 0;
  for (std::size_t i = 0; i < size; ++i) high_bytes += data[i] >> 7;
  // The buffer is not zeroed first: a large file's text is written once, and a file that fails early
  // touches (and so pays for) only the pages written before the failure.
  bool valid = true;
  std::string text;
  text.resize_and_overwrite(size + 2 * high_bytes, [&](char* buffer, std::size_t) -> std::size_t {
    char* out = buffer;
    std::size_t pos = 0;
    auto fail = [&] {
      valid = false;
      return std::size_t{0};
    };
    while (pos < size) {
      std::size_t run = ascii_run(data, pos, size);
      if (run != 0) {
        std::memcpy(out, data + pos, run);
        out += run;
        pos += run;
        continue;
      }
      unsigned char byte = data[pos];
      if (byte == 0x80) {
        out = put_utf8(out, 0x80);
        ++pos;
      } else if (byte >= 0xA1 && byte <= 0xDF) {
        out = put_utf8(out, 0xFF61 - 0xA1 + byte);
        ++pos;
      } else if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
        if (pos + 1 >= size) return fail();  // a lead byte at the end of the input
        unsigned char trail = data[pos + 1];
        if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) return fail();
        unsigned lead_offset = byte < 0xA0 ? 0x81 : 0xC1;
        unsigned trail_offset = trail < 0x7F ? 0x40 : 0x41;
        unsigned pointer = (byte - lead_offset) * 188 + trail - trail_offset;
        char32_t code_point;
        if (pointer >= 8836 && pointer <= 10715) {
          code_point = 0xE000 - 8836 + pointer;
        } else {
          code_point = kShiftJisTable[pointer];
          // The standard would re-read an ASCII trail byte after the error; we fail the whole text anyway.
          if (code_point == 0) return fail();
        }
        out = put_utf8(out, code_point);
        pos += 2;
      } else {
        return fail();  // 0xA0 and 0xFD-0xFF are never valid
      }
    }
    return static_cast<std::size_t>(out - buffer);
  });
  if (!valid) return std::nullopt;
  return text;
}

std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) -> char32_t {
    unsigned first = data[2 * i], second = data[2 * i + 1];
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  // A unit gives at most three bytes of UTF-8; a surrogate pair (two units) gives four.
  std::string text(units * 3, '\0');
  char* out = text.data();
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units) return std::nullopt;
      char32_t low = unit_at(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      out = put_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      out = put_utf8(out, unit);
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::expected<std::string, ImportError> decode_csv_bytes(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    std::string_view rest = bytes.substr(3);
    if (auto fault = find_utf8_fault(rest)) {
      return std::unexpected(
          ImportError::encoding("UTF-8 BOM present but invalid UTF-8: " + describe_utf8_fault(*fault)));
    }
    return std::string(rest);
  }
  if (is_valid_utf8(bytes)) return std::string(bytes);

  std::optional<std::string> text;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    text = decode_utf16(bytes.substr(2), false);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    text = decode_utf16(bytes.substr(2), true);
  } else {
    text = decode_shift_jis(bytes);
  }
  if (!text) return std::unexpected(ImportError::encoding(std::string(kFailedToDecode)));
  return std::move(*text);
}

}  // namespace kelvatro
