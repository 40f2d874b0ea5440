// Why a start near the root ends where x / 2 ends. Write F(g) = div(add(g, div(x, g)), 2), the step of
// decimal_sqrt, r = sqrt(x), S the scale the 96-bit form of numbers near r takes (the largest scale at
// most 28 at which they stay below 2^96) and u = 10^-S its last digit. Facts of the decimal rules used:
// (1) a quotient, and a sum that must round, is rounded half to even at the largest scale that fits (a
// quotient: at most 28), so the value of F(g) depends on the values of g and x only, not on their
// scales; each rounding moves a value v by at most 6.4e-29 |v| or 0.5e-28, whichever is larger.
// (2) From (1), with N(g) = (g + x/g) / 2 >= r and N(g) - r = (g - r)^2 / (2g):
//   F(g) >= N(g) (1 - 2.6e-28) - 1e-28 >= r - 22u for every g > 0 (r < 2^96 u, and u >= 1e-28), and for
//   g = r + a with a > 64u, F(g) - r <= a/2 + 2.6e-28 (r + a) + u <= a (1/2 + 2.6e-28) + 21.6u < a.
//   So every guess after the first is at least r - 22u, and above r + 64u each step more than halves
//   the distance to r less 22u: from any guess below 2^96 the iteration enters W = [r - 24u, r + 64u]
//   within 200 steps, and no step before that leaves its guess unchanged (the first guess, if below
//   W, steps up). No quotient or sum on the way leaves the decimal range and no guess is zero.
// (3) On W, F is constant. Checked here, in exact integers, for each x: every value within 66u of r has
// its form at scale S (so each g in W is a multiple of u and each quotient x/g is rounded to a multiple
// of u); then g + div(x, g) = g + round(x/g) is the multiple of u nearest to g + x/g = 2r + (g - r)^2/g,
// and (g - r)^2/g < 4096u / (t/2 - 24) with t = 2r/u. With Y = 4x / u^2 (an integer when 2S >= the
// scale of x), k = floor(sqrt(Y)) and the half-way point m = k + 1/2 between the two multiples around
// 2r/u: either m < t ((2k+1)^2 < 4Y), or m - t = D / (4(m + t)) with D = (2k+1)^2 - 4Y, and
// D (k - 48) > 65536 (k + 1) puts m beyond t + 4096 / (t/2 - 24). Then that nearest multiple is the same
// for every g in W and never a tie, so add gives one value and div(., 2) one value c, which lies within
// 3.3u of r, inside W: F(c) = c. (Where that sum reaches 2^96 u it rounds once more, to a multiple of 10u,
// perhaps on a tie: still one value for every g in W, and c then within 2.75u of r.)
// Together: from x / 2 the iteration reaches W, then c, and stops there; from the start returned here
// ((k+1)/2 multiples of u, within u/2 of r, in W) it goes to c and stops. Neither can fail to converge or
// overflow where the start is given. The scale of the result is settled by same_form_from_any_start.
#include "engine/sqrt_start.h"

#include <array>
#include <cmath>

namespace kelvatro {

namespace {

using u128 = unsigned __int128;
using u64 = std::uint64_t;

constexpr u128 kMantissaLimit = u128{1} << 96;

// 256-bit unsigned integers, little-endian limbs, for the exact checks only.
struct U256 {
  u64 w[4] = {0, 0, 0, 0};
};

U256 from_u128(u128 v) { return U256{{static_cast<u64>(v), static_cast<u64>(v >> 64), 0, 0}}; }

U256 product(u128 a, u128 b) {
  // Schoolbook over 64-bit limbs; a, b < 2^128 so the product fits 256 bits.
  const u64 x[2] = {static_cast<u64>(a), static_cast<u64>(a >> 64)};
  const u64 y[2] = {static_cast<u64>(b), static_cast<u64>(b >> 64)};
  U256 r;
  for (int i = 0; i < 2; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      const u128 t = static_cast<u128>(x[i]) * y[j] + r.w[i + j] + carry;
      r.w[i + j] = static_cast<u64>(t);
      carry = t >> 64;
    }
    r.w[i + 2] = static_cast<u64>(carry);
  }
  return r;
}

U256 square(u128 a) { return product(a, a); }

// a * m; false when the product passes 2^256.
bool times(U256& a, u64 m) {
  u128 carry = 0;
  for (auto& limb : a.w) {
    const u128 t = static_cast<u128>(limb) * m + carry;
    limb = static_cast<u64>(t);
    carry = t >> 64;
  }
  return carry == 0;
}

constexpr std::array<u64, 20> kPow10U64 = [] {
  std::array<u64, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

bool times_pow10(U256& a, std::uint32_t k) {
  while (k > 0) {
    const std::uint32_t step = k < 19 ? k : 19;
    if (!times(a, kPow10U64[step])) return false;
    k -= step;
  }
  return true;
}

int compare(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// a - b for a >= b.
U256 minus(const U256& a, const U256& b) {
  U256 r;
  u64 borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const u64 d = a.w[i] - b.w[i];
    const u64 next = (a.w[i] < b.w[i]) || (d < borrow);
    r.w[i] = d - borrow;
    borrow = next;
  }
  return r;
}

long double approx(const U256& a) {
  long double v = 0;
  for (int i = 3; i >= 0; --i) v = v * 18446744073709551616.0L + static_cast<long double>(a.w[i]);
  return v;
}

// floor(sqrt(y)) for y < 2^200: an estimate in long double, one correction step, then exact steps of
// one; nullopt if those do not settle within a few (they always do; the bound only keeps it finite).
std::optional<u128> integer_sqrt(const U256& y) {
  const long double ly = approx(y);
  u128 k = static_cast<u128>(sqrtl(ly));
  if (k == 0) return std::nullopt;
  const U256 k2 = square(k);
  const bool above = compare(k2, y) > 0;
  const long double e = approx(above ? minus(k2, y) : minus(y, k2));
  const u128 step = static_cast<u128>(e / (2.0L * static_cast<long double>(k)));
  k = above ? k - step : k + step;
  for (int i = 0; i < 8; ++i) {
    if (compare(square(k), y) > 0) {
      --k;
    } else if (compare(square(k + 1), y) <= 0) {
      ++k;
    } else {
      return k;
    }
  }
  return std::nullopt;
}

// The largest scale at most 28 at which the value mantissa / 10^scale stays below 2^96.
std::uint32_t widest_scale(u128 mantissa, std::uint32_t scale) {
  while (scale < kDecimalMaxScale && mantissa * 10 < kMantissaLimit) {
    mantissa *= 10;
    ++scale;
  }
  return scale;
}

}  // namespace

std::optional<Decimal> proven_sqrt_start(Decimal x) {
  if (x.is_negative() || x.is_zero()) return std::nullopt;
  const u128 m = x.mantissa();
  const std::uint32_t sx = x.scale();
  // The scale of numbers near the root, from an estimate; the exact checks below refuse a wrong one.
  // The estimate is only a hint: with x86's 80-bit long double powers of ten up to 10^27 are exact
  // (5^27 < 2^64), elsewhere less so, which changes only how often a start is given, never the result.
  static constexpr auto kPow10 = [] {
    std::array<long double, 29> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  const long double root = sqrtl(static_cast<long double>(m) * (sx % 2 == 1 ? 10 : 1)) / kPow10[(sx + 1) / 2];
  const long double limit = 79228162514264337593543950336.0L;
  std::uint32_t s = kDecimalMaxScale;
  while (s > 0 && root * kPow10[s] >= limit) --s;
  if (2 * s < sx) return std::nullopt;
  U256 y = from_u128(m);  // 4x / u^2 = 4 m 10^(2s - sx)
  if (!times_pow10(y, 2 * s - sx) || !times(y, 4)) return std::nullopt;
  if (y.w[3] >> 8 != 0) return std::nullopt;  // keep y below 2^200
  const auto k = integer_sqrt(y);
  if (!k) return std::nullopt;
  // Root r with t = 2r/u in [k, k+1). Every value within 66u of r at scale s: (k+1)/2 + 66 < 2^96, and
  // (below scale 28) none of them at scale s+1: 10 (k/2 - 66) >= 2^96.
  if (*k < (u128{1} << 40)) return std::nullopt;
  if (*k + 2 * 66 + 1 >= (kMantissaLimit << 1)) return std::nullopt;
  if (s < kDecimalMaxScale && 5 * *k < kMantissaLimit + 660) return std::nullopt;
  // The half-way point k + 1/2 lies below t, or far enough above it.
  const U256 odd_square = square(2 * *k + 1);
  U256 four_y = y;
  if (!times(four_y, 4)) return std::nullopt;
  if (compare(odd_square, four_y) > 0) {
    const U256 d = minus(odd_square, four_y);
    // d (k - 48) > 65536 (k + 1); d < 2^104 whenever it could fail, so test the size first.
    if ((d.w[3] | d.w[2]) == 0 && (d.w[1] >> 40) == 0) {
      const u128 small_d = (static_cast<u128>(d.w[1]) << 64) | d.w[0];
      if (compare(product(small_d, *k - 48), product(65536, *k + 1)) <= 0) return std::nullopt;
    }
  }
  return Decimal::from_parts((*k + 1) >> 1, s, false);
}

bool same_form_from_any_start(Decimal x, Decimal last, Decimal quotient) {
  const u128 mq = quotient.mantissa();
  // The quotient kept every digit it could (a remainder, or exact with a last digit that is not 0), so
  // any form of the same divisor gives it at this same scale;
  const bool widest = quotient.scale() == kDecimalMaxScale || mq * 10 >= kMantissaLimit + 5;
  if (!widest) return false;
  if (mq % 10 == 0) {
    // exact only when last x quotient = x: m_l m_q 10^sx = m_x 10^(s_l + s_q).
    U256 lhs = product(last.mantissa(), mq);
    U256 rhs = from_u128(x.mantissa());
    const std::uint32_t lifted = last.scale() + quotient.scale();
    const bool fits = lifted >= x.scale() ? times_pow10(rhs, lifted - x.scale()) : times_pow10(lhs, x.scale() - lifted);
    if (fits && compare(lhs, rhs) == 0) return false;
  }
  // and no form of the guess has more digits than the quotient, so the sum takes the quotient's scale.
  return widest_scale(last.mantissa(), last.scale()) <= quotient.scale();
}

}  // namespace kelvatro
