// UTF-8 validation, scalar counting and Unicode trimming.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvatro {
namespace {

TEST(Trim, UnicodeWhiteSpace) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  7203  ", "7203"},
      {"\u3000トヨタ\u3000", "トヨタ"},
      {"\t\n\v\f\r x \u0085\u00a0", "x"},
      {"\u1680\u2000\u2005\u200a\u2028\u2029\u202f\u205f a b \u3000", "a b"},
      {"\u3000\u3000", ""},
      {"", ""},
      {"\u200b x \u200b", "\u200b x \u200b"},  // zero-width space is not white space
      {"\ufeffx", "\ufeffx"},                  // nor is the byte-order mark
      // One visible ASCII character at an end leaves the other end to be trimmed.
      {"x", "x"},
      {"a b", "a b"},
      {"x\u3000", "x"},
      {"\u00a0x", "x"},
      {"~ ", "~"},
      {"\x7f", "\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(ShortenQuotedValue, KeepsTwoHundredCharactersThenAnEllipsis) {
  const std::string a200(200, 'a');
  std::string kana200;
  for (int i = 0; i < 200; ++i) kana200 += "ト";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"2024-13-01", "2024-13-01"},
      {a200, a200},
      {a200 + "b", a200 + "..."},
      {std::string(1 << 20, 'x'), std::string(200, 'x') + "..."},
      {kana200, kana200},                   // 600 bytes, 200 characters: whole
      {kana200 + "ヨタ", kana200 + "..."},  // cut between characters, never inside one
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_quoted_value(c.in), c.out) << c.in.size();
}

TEST(Count, ScalarValuesNotBytes) {
  EXPECT_EQ(count_scalar_values(""), 0u);
  EXPECT_EQ(count_scalar_values("abc"), 3u);
  EXPECT_EQ(count_scalar_values("トヨタ"), 3u);
  EXPECT_EQ(count_scalar_values("\U0001F600x"), 2u);
  EXPECT_EQ(count_scalar_values("é"), 1u);
}

TEST(Utf8, FaultsAtTheirIndexWithTheirLength) {
  struct Case {
    std::string bytes;
    bool valid;
    std::size_t valid_up_to, error_length;
  };
  const Case cases[] = {
      {"plain ascii", true, 0, 0},       {"日本語", true, 0, 0},
      {"\xF0\x9F\x98\x80", true, 0, 0},  {"ab\x80", false, 2, 1},            // lone continuation byte
      {"a\xC0\x80", false, 1, 1},                                            // overlong lead
      {"a\xE3\x81", false, 1, 0},                                            // ends inside a sequence
      {"a\xE3\x81x", false, 1, 2},                                           // sequence cut short by ASCII
      {"\xED\xA0\x80", false, 0, 1},                                         // surrogate U+D800
      {"\xF4\x90\x80\x80", false, 0, 1},                                     // above U+10FFFF
      {"\xE0\x9F\xBF", false, 0, 1},                                         // overlong three-byte form
      {"ok\xFF", false, 2, 1},           {"日本\xF0\x9F\x98", false, 6, 0},  // after valid sequences, ends inside one
      {"é\xE3\x81\xE3", false, 2, 2},  // after a valid pair, cut short by a new lead
  };
  for (const auto& c : cases) {
    auto fault = find_utf8_fault(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    if (c.valid) {
      EXPECT_FALSE(fault.has_value());
      continue;
    }
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->valid_up_to, c.valid_up_to);
    EXPECT_EQ(fault->error_length, c.error_length);
  }
}

TEST(Utf8, NextScalarDecodes) {
  std::string text = "aé日\U0001F600";
  std::size_t pos = 0;
  EXPECT_EQ(next_scalar(text, pos), U'a');
  EXPECT_EQ(next_scalar(text, pos), U'é');
  EXPECT_EQ(next_scalar(text, pos), U'日');
  EXPECT_EQ(next_scalar(text, pos), U'\U0001F600');
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace kelvatro
