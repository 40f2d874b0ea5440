// The generated two-byte table of the Shift_JIS decoder (src/adapters/shift_jis_table.cpp, made by
// tools/gen_shift_jis_table.cpp). Indexed by the WHATWG pointer of a lead/trail pair; 0 marks a pair that
// decodes to nothing. Pointers 8836-10715 are left 0: the decoder maps them to the Private Use Area itself.
#pragma once

#include <array>
#include <cstddef>

namespace kelvatro {

inline constexpr std::size_t kShiftJisPointerCount = 11280;

extern const std::array<char16_t, kShiftJisPointerCount> kShiftJisTable;

}  // namespace kelvatro
