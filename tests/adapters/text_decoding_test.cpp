// Decoding of price-file bytes: the order UTF-8 BOM, UTF-8, UTF-16 by BOM, Shift_JIS; the exact failure
// texts; and every two-byte Shift_JIS sequence against the Encoding Standard's own jis0208 index.
#include "adapters/text_decoding.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "fixtures.h"

namespace kelvatro {
namespace {

// The bare message as the error carries it; the prefix for display is added by
// import_error_message and checked in a test of its own.
constexpr const char* kFailed = "Failed to decode as UTF-8 or Shift_JIS";

// The decoded text, or "ERR:" and the Encoding message.
std::string decoded(const std::string& bytes) {
  // The view takes its length from the string, so inputs with NUL bytes, such as the UTF-16 cases,
  // arrive whole.
  auto text = decode_csv_bytes(std::string_view(bytes));
  if (text) return *text;
  // An EXPECT is needed here, since ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_EQ(text.error().kind, ImportErrorKind::Encoding);
  return "ERR:" + text.error().text;
}

TEST(DecodeCsvBytes, TriesUtf8BomThenUtf8ThenUtf16ThenShiftJis) {
  // The byte fields are std::string so that they can hold NULs. A literal with a NUL inside needs
  // its length given, or the string would stop at the first one.
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\xBF"
  // followed directly by "ab" would be read as one escape. Lengths count the mark too: FF FE, then
  // A, comma and 日 at two bytes each, make 8. In the surrogate case 3D D8 00 DE reads as D83D
  // DE00, which is 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  const Case cases[] = {
      {"empty input", "", ""},
      {"plain ASCII", "Date,Open\r\n", "Date,Open\r\n"},
      {"UTF-8 BOM is dropped", "\xEF\xBB\xBF\xE6\x97\xA5\xE4\xBB\x98", "日付"},
      {"UTF-8 BOM alone", "\xEF\xBB\xBF", ""},
      {"UTF-8 BOM then a bad byte", "\xEF\xBB\xBF\xFF",
       "ERR:UTF-8 BOM present but invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"index counted after the BOM",
       "\xEF\xBB\xBF"
       "ab\xE3\x41",
       "ERR:UTF-8 BOM present but invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
      {"two bytes of a bad three-byte sequence", "\xEF\xBB\xBF\xE3\x81\x41",
       "ERR:UTF-8 BOM present but invalid UTF-8: invalid utf-8 sequence of 2 bytes from index 0"},
      {"truncated after the BOM",
       "\xEF\xBB\xBF"
       "a\xE3\x81",
       "ERR:UTF-8 BOM present but invalid UTF-8: incomplete utf-8 byte sequence from index 1"},
      // Valid Shift_JIS after a UTF-8 mark is never tried as Shift_JIS.
      {"no fallback after a UTF-8 BOM", "\xEF\xBB\xBF\x93\xFA",
       "ERR:UTF-8 BOM present but invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"UTF-16LE BOM alone", "\xFF\xFE", ""},
      {"UTF-16LE",
       std::string("\xFF\xFE"
                   "A\0,\0\xE5\x65",
                   8),
       "A,日"},
      {"UTF-16BE", std::string("\xFE\xFF\0A\x65\xE5", 6), "A日"},
      {"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
      {"UTF-16LE odd trailing byte",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       std::string("ERR:") + kFailed},
      {"UTF-16LE lone high surrogate at the end", "\xFF\xFE\x3D\xD8", std::string("ERR:") + kFailed},
      {"UTF-16LE high surrogate then a letter",
       std::string("\xFF\xFE\x3D\xD8"
                   "A\0",
                   6),
       std::string("ERR:") + kFailed},
      {"UTF-16LE lone low surrogate",
       std::string("\xFF\xFE\x00\xDE"
                   "A\0",
                   6),
       std::string("ERR:") + kFailed},
      // Without a mark UTF-16 is not recognised: ASCII text with NULs is valid UTF-8.
      {"UTF-16 without BOM is UTF-8 with NULs", std::string("A\0B\0", 4), std::string("A\0B\0", 4)},
      {"Shift_JIS header", "\x93\xFA\x95\x74,\x8E\x6E\x92\x6C", "日付,始値"},
      {"Shift_JIS lone lead byte at the end", "\x93\xFA\x81", std::string("ERR:") + kFailed},
      {"Shift_JIS lead byte alone", "\x81", std::string("ERR:") + kFailed},
      {"Shift_JIS 0x5C and 0x7E stay ASCII", "\x93\xFA\x5C\x7E", "日\\~"},
      {"Shift_JIS 0x80 is U+0080", "\x80", "\u0080"},
      {"Shift_JIS halfwidth katakana", "\xB1\xDF", "\uFF71\uFF9F"},
      {"Shift_JIS NEC row 13: circled one and parenthesised kabushiki", "\x87\x40\x87\x8A", "①㈱"},
      {"Shift_JIS NEC-selected IBM extension", "\xEE\xE0", "髙"},
      {"Shift_JIS IBM extension", "\xFB\xFC", "髙"},
      {"Shift_JIS first user-defined pointer", "\xF0\x40", "\uE000"},
      {"Shift_JIS last user-defined pointer", "\xF9\xFC", "\uE757"},
      {"Shift_JIS trail byte out of range", "\x81\x20", std::string("ERR:") + kFailed},
      {"Shift_JIS trail byte 0x7F", "\x81\x7F", std::string("ERR:") + kFailed},
      {"Shift_JIS pair with no index entry", "\x85\x40", std::string("ERR:") + kFailed},
      {"Shift_JIS byte 0xA0", "\xA0", std::string("ERR:") + kFailed},
      {"Shift_JIS byte 0xFD", "\xFD", std::string("ERR:") + kFailed},
  };
  // A failed case does not stop the loop, so one run shows all the cases that differ, each by its
  // description.
  for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), c.expected) << c.what;
}

TEST(DecodeCsvBytes, FailureDisplayText) {
  auto text = decode_csv_bytes(std::string_view("\x81"));
  // The next line reads the error, which exists only if decoding failed, so the test must stop
  // here otherwise.
  ASSERT_FALSE(text);
  EXPECT_EQ(import_error_message(text.error()), "Encoding detection failed: Failed to decode as UTF-8 or Shift_JIS");
}

TEST(DecodeCsvBytes, TruncatedMultiByteFixture) {
  // If the fixture is absent, read_fixture returns a readable notice with the path. That decodes
  // as ordinary text, so the comparison fails and shows the path instead of passing by accident.
  EXPECT_EQ(decoded(testing::read_fixture("truncated_multibyte_sjis.csv")), std::string("ERR:") + kFailed);
}

TEST(DecodeCsvBytes, LineEndsAreKept) {
  // CRLF, a lone CR and a lone LF are all present, so joining or converting any of them would
  // show. The UTF-16 input below checks the same for CRLF on the other decoding path.
  EXPECT_EQ(decoded("\x93\xFA\r\n1\r2\n"), "日\r\n1\r2\n");
  EXPECT_EQ(decoded(std::string("\xFF\xFE"
                                "a\0\r\0\n\0",
                                8)),
            "a\r\n");
}

// The jis0208 index of the Encoding Standard (tests/adapters/reference/), read at test time; nullopt when
// the file cannot be read.
std::optional<std::array<char32_t, 11280>> load_jis0208_index() {
  std::ifstream in(KELVATRO_JIS0208_INDEX);
  if (!in) return std::nullopt;
  // Starts as all zeros, and zero is what reference_decode reads as "no entry". The size is 60
  // lead bytes (0x81 to 0x9F and 0xE0 to 0xFC) times 188 trail bytes, so every pointer computed
  // below fits.
  std::array<char32_t, 11280> index{};
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned pointer = 0;
    std::string code_point;
    // A data line starts with a decimal pointer and a hexadecimal code point; whatever follows
    // them is ignored.
    if (!(fields >> pointer >> code_point)) continue;
    if (pointer < index.size()) index[pointer] = static_cast<char32_t>(std::stoul(code_point, nullptr, 16));
  }
  return index;
}

// Handles code points up to U+FFFF; there is no four-byte form, so a larger value would come out
// wrong. For example U+65E5 gives E6 97 A5: the top 4 bits, then 6, then 6.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The standard's Shift_JIS decoder, written from its algorithm, with any error failing the whole input.
std::optional<std::string> reference_decode(const std::array<char32_t, 11280>& index, unsigned char first,
                                            unsigned char second) {
  auto single = [](unsigned char b) -> std::optional<std::string> {
    if (b <= 0x80) return utf8_of(b);
    // Maps 0xA1 to U+FF61 and, by the same distance, 0xDF to U+FF9F.
    if (b >= 0xA1 && b <= 0xDF) return utf8_of(0xFF61 - 0xA1 + b);
    return std::nullopt;  // a lead byte at the end of input, or a byte that is never valid
  };
  bool is_lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
  // With no lead byte in front, both bytes must stand alone: B1 DF gives two katakana, while 41 81
  // fails because the lead byte 0x81 has nothing after it.
  if (!is_lead) {
    auto a = single(first), b = single(second);
    if (!a || !b) return std::nullopt;
    return *a + *b;
  }
  // Trail bytes skip 0x7F, so those above it move down by one to keep the numbering dense: 0x7E
  // gives 62 and 0x80 gives 63.
  unsigned offset = second < 0x7F ? 0x40 : 0x41;
  // Closes the gap between the two lead ranges in the same way: 0x9F gives 30 and 0xE0 gives 31.
  unsigned lead_offset = first < 0xA0 ? 0x81 : 0xC1;
  // Must come before the pointer is computed, because a trail byte below 0x40 would wrap the
  // unsigned subtraction. An ASCII byte after a lead is not decoded on its own either, as one
  // error fails the whole input.
  if (!((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFC))) return std::nullopt;
  // For 93 FA this is 18 * 188 + 185 = 3569, the entry of 日. The largest, for FC FC, is 59 * 188 +
  // 187 = 11279, the last slot of the index.
  unsigned pointer = (first - lead_offset) * 188 + second - offset;
  // The user-defined range is computed, not looked up, so it has to be handled before the test for
  // an empty entry. F0 40 is 47 * 188 = 8836 and gives U+E000; F9 FC is 10715 and gives U+E757.
  if (pointer >= 8836 && pointer <= 10715) return utf8_of(0xE000 - 8836 + pointer);
  if (index[pointer] == 0) return std::nullopt;
  return utf8_of(index[pointer]);
}

TEST(DecodeShiftJis, EveryTwoByteSequenceMatchesTheStandardIndex) {
  auto index = load_jis0208_index();
  // The loop dereferences the index, so an unreadable file has to end the test here.
  ASSERT_TRUE(index) << "cannot read " << KELVATRO_JIS0208_INDEX;
  int mismatches = 0;
  // The counters are wider than a byte on purpose: an unsigned char would wrap from 255 to 0 and
  // never end the loop.
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const char bytes[2] = {static_cast<char>(first), static_cast<char>(second)};
      // Calls the Shift_JIS decoder directly, because decode_csv_bytes would take some pairs as
      // UTF-8 first: C3 A9 is é there but two katakana here.
      auto ours = decode_shift_jis(std::string_view(bytes, 2));
      auto expected = reference_decode(*index, static_cast<unsigned char>(first), static_cast<unsigned char>(second));
      // Two failures compare equal, and a failure never equals a text. The counter rises on every
      // mismatch, but only the first ten are printed, so a broken table does not flood the log;
      // the check after the loops still reports the full count.
      if (ours != expected && ++mismatches <= 10) {
        ADD_FAILURE() << std::hex << "bytes " << first << " " << second << ": got "
                      << (ours ? *ours : std::string("failure")) << ", expected "
                      << (expected ? *expected : std::string("failure"));
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace kelvatro
