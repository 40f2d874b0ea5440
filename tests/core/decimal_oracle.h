// The rounding rules of the decimal type re-derived from their statement over Boost's arbitrary-precision
// integers, for the tests that check results against them: an exact magnitude rounded half to even, and
// fitted to the 96-bit mantissa by dropping the fewest digits.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <optional>

namespace kelvatro::oracle {

using boost::multiprecision::cpp_int;

inline cpp_int big(unsigned __int128 v) {
  return (cpp_int(static_cast<std::uint64_t>(v >> 64)) << 64) | cpp_int(static_cast<std::uint64_t>(v));
}

inline cpp_int pow10(std::uint32_t n) {
  cpp_int p = 1;
  for (std::uint32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

inline const cpp_int kLimit = cpp_int(1) << 96;

// n / d rounded half to even, for n >= 0 and d > 0.
inline cpp_int round_half_even(const cpp_int& n, const cpp_int& d) {
  cpp_int q = n / d;
  const cpp_int r2 = 2 * (n % d);
  if (r2 > d || (r2 == d && (q & 1) != 0)) ++q;
  return q;
}

// What a result must be: the magnitude, its scale and its sign, or no value (overflow).
struct Expected {
  cpp_int magnitude;
  std::uint32_t scale;
  bool negative;
};

// The exact magnitude at `scale`, with the fewest dropped digits (at least min_drop, at most scale) that
// make the rounded value fit 96 bits.
inline std::optional<Expected> fit(const cpp_int& magnitude, std::uint32_t scale, std::uint32_t min_drop,
                                   bool negative) {
  for (std::uint32_t k = min_drop; k <= scale; ++k) {
    const cpp_int q = round_half_even(magnitude, pow10(k));
    if (q < kLimit) return Expected{q, scale - k, negative && q != 0};
  }
  return std::nullopt;
}

}  // namespace kelvatro::oracle
