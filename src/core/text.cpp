// UTF-8 validation follows the well-formed byte sequence table of the Unicode standard (Table 3-7),
// so that a fault is reported at the same index and with the same length whatever the platform.
#include "core/text.h"

namespace kelvatro {
namespace {

// Length of the maximal well-formed prefix of the sequence starting at bytes[pos] when it is bad
// (at least 1), or 0 when the sequence at pos is complete and well-formed; `sequence_length` gets its size.
// `incomplete` is set when the input ends inside a sequence that was well-formed so far.
std::size_t check_sequence(std::string_view bytes, std::size_t pos, std::size_t& sequence_length, bool& incomplete) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(pos);
  incomplete = false;
  if (lead < 0x80) {
    sequence_length = 1;
    return 0;
  }
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (pos + k >= bytes.size()) {
      incomplete = true;
      return k;
    }
    unsigned char c = at(pos + k);
    unsigned char lo = k == 1 ? low : 0x80;
    unsigned char hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) return k;
  }
  sequence_length = need;
  return 0;
}

// Where the first sequence that is not well-formed starts, or npos. The same table as check_sequence in
// one tight loop: whole files and every JSON string pass through here, and almost all of them are valid,
// so the details of a fault are worked out only once one is found.
std::size_t first_bad_sequence(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    // ASCII runs are the common case in price files.
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (i + length > n) return i;
    if (s[i + 1] < low || s[i + 1] > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  const std::size_t pos = first_bad_sequence(bytes);
  if (pos == std::string_view::npos) return std::nullopt;
  std::size_t length = 0;
  bool incomplete = false;
  const std::size_t bad = check_sequence(bytes, pos, length, incomplete);
  return Utf8Fault{pos, incomplete ? 0 : bad};
}

bool is_valid_utf8(std::string_view text) { return first_bad_sequence(text) == std::string_view::npos; }

char32_t next_scalar(std::string_view text, std::size_t& pos) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = at(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if (lead < 0xE0) {
    char32_t c = ((lead & 0x1Fu) << 6) | (at(pos + 1) & 0x3Fu);
    pos += 2;
    return c;
  }
  if (lead < 0xF0) {
    char32_t c = ((lead & 0x0Fu) << 12) | ((at(pos + 1) & 0x3Fu) << 6) | (at(pos + 2) & 0x3Fu);
    pos += 3;
    return c;
  }
  char32_t c =
      ((lead & 0x07u) << 18) | ((at(pos + 1) & 0x3Fu) << 12) | ((at(pos + 2) & 0x3Fu) << 6) | (at(pos + 3) & 0x3Fu);
  pos += 4;
  return c;
}

std::size_t count_scalar_values(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;  // every byte but a continuation byte starts a scalar value
  }
  return count;
}

std::string shorten_quoted_value(std::string_view value) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    if (characters == kMostQuotedCharacters) return std::string(value.substr(0, i)) + "...";
    ++characters;
  }
  return std::string(value);
}

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode(std::string_view text) {
  // A text that starts and ends with a visible ASCII character, as nearly every cell of a price file
  // does, has nothing to trim.
  auto visible_ascii = [](char c) { return c > ' ' && c < '\x7F'; };
  if (!text.empty() && visible_ascii(text.front()) && visible_ascii(text.back())) return text;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_white_space(next_scalar(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_unicode_white_space(next_scalar(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace kelvatro
