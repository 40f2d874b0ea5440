// Unicode text helpers on UTF-8 strings: validation, counting scalar values, and trimming of the
// Unicode White_Space characters (the ideographic space U+3000 included), as user-typed names need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvatro {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Where and how a byte sequence stops being UTF-8: `valid_up_to` bytes are well-formed; `error_length`
// is the length of the bad sequence there, or 0 when the input ends inside an incomplete sequence.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::size_t error_length = 0;
};
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// Decodes the scalar value starting at `text[pos]` of a valid UTF-8 text and advances `pos` past it.
char32_t next_scalar(std::string_view text, std::size_t& pos);

// Number of Unicode scalar values of a valid UTF-8 text (not bytes).
std::size_t count_scalar_values(std::string_view text);

// One of the 25 code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without leading and trailing Unicode white space; a view into `text`.
std::string_view trim_unicode(std::string_view text);

// A value as an error text quotes it: the first 200 characters followed by "..." when there are more,
// else the whole value. A cut never splits a UTF-8 sequence. A megabyte-long bad value must not become a
// megabyte-long message (the page shows it, the error report carries it).
std::string shorten_quoted_value(std::string_view value);
inline constexpr std::size_t kMostQuotedCharacters = 200;

}  // namespace kelvatro
