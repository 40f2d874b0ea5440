// The quick readers of a byte list's JSON text (`fileBytes`: a price file of many megabytes), tried
// before the strict reader. Each accepts only texts the strict reader accepts, with the same bytes, and
// refuses everything else, so the caller then reads the text the strict way for the exact failure text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvatro {

// The list as the page writes it: `[`, integers 0..255 in their shortest form separated by single
// commas, `]`, nothing else (no white space). Two passes over 16-byte blocks: one counts the elements
// and checks that only digits and commas stand between the brackets, the other reads the elements
// from the comma positions, with no branch on an element's length. Returns false for any other text
// (including an empty list) and leaves `out` unspecified then.
bool read_compact_byte_list(std::string_view text, std::vector<std::uint8_t>& out);

// The common form with any JSON white space around brackets, commas and elements, one element at a
// time. Returns false at the first thing outside that form (a sign, a fraction, a leading zero, a
// larger number, another kind of element, broken syntax).
bool read_plain_byte_list(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace kelvatro
