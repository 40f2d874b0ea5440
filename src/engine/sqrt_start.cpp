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
#include <bit>
#include <cmath>

#include "engine/double_powers.h"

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

// sqrtl without the call: x87's square root, correctly rounded to the 64-bit mantissa as sqrtl is (the
// same instruction behind it); v >= 0 here, so there is no error to report.
long double extended_sqrt(long double v) {
#if defined(__x86_64__)
  __asm__("fsqrt" : "+t"(v));
  return v;
#else
  return sqrtl(v);
#endif
}

// The scale of numbers near the root of x > 0, from an estimate; the exact checks refuse a wrong one.
// The estimate is only a hint: with x86's 80-bit long double powers of ten up to 10^27 are exact
// (5^27 < 2^64), elsewhere less so, which changes only how often a start is given, never the result.
std::uint32_t estimated_root_scale(u128 m, std::uint32_t sx) {
  static constexpr auto kPow10 = [] {
    std::array<long double, 29> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  // The same exact value either way; the 64-bit conversion is one instruction, the 128-bit one a call.
  const long double lm = (m >> 64) == 0 ? static_cast<long double>(static_cast<u64>(m)) : static_cast<long double>(m);
  const long double root = extended_sqrt(lm * (sx % 2 == 1 ? 10 : 1)) / kPow10[(sx + 1) / 2];
  const long double limit = 79228162514264337593543950336.0L;
  std::uint32_t s = kDecimalMaxScale;
  while (s > 0 && root * kPow10[s] >= limit) --s;
  return s;
}

// The scale estimated_root_scale gives, from a double `root` within 3 x 2^-53 of sqrt(x), where that is
// certain: the long double estimate there lies within 1e-18 of the root (five roundings of 2^-64), this
// one within 4e-16 after its product, so wherever root x 10^s is more than 1e-13 away from 2^96 for the
// s found and the s above it, both land on the same side at both. nullopt near the edge.
std::optional<std::uint32_t> root_scale_from_double(double root) {
  constexpr double kLimit = 79228162514264337593543950336.0;
  std::uint32_t s = kDecimalMaxScale;
  while (s > 0 && root * kPow10Double[s] >= kLimit) --s;
  const double here = root * kPow10Double[s];
  if (here < kLimit && here >= kLimit * (1 - 1e-13)) return std::nullopt;
  if (s < kDecimalMaxScale && root * kPow10Double[s + 1] < kLimit * (1 + 1e-13)) return std::nullopt;
  return s;
}

// 10^0 .. 10^56 as three 64-bit limbs, low first: the powers 4x / u^2 takes.
struct ThreeLimbs {
  u64 w[3] = {0, 0, 0};
};
constexpr std::array<ThreeLimbs, 2 * kDecimalMaxScale + 1> kPow10Limbs = [] {
  std::array<ThreeLimbs, 2 * kDecimalMaxScale + 1> p{};
  p[0].w[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) {
    u128 carry = 0;
    for (int j = 0; j < 3; ++j) {
      const u128 t = static_cast<u128>(p[i - 1].w[j]) * 10 + carry;
      p[i].w[j] = static_cast<u64>(t);
      carry = t >> 64;
    }
  }
  return p;
}();

// 2^-j as doubles, j = 0..63.
constexpr std::array<double, 64> kTwoToMinusDouble = [] {
  std::array<double, 64> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] / 2;
  return p;
}();

std::uint32_t bit_length(const U256& a) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != 0)
      return 64 * static_cast<std::uint32_t>(i) + 64 - static_cast<std::uint32_t>(__builtin_clzll(a.w[i]));
  }
  return 0;
}

// floor(sqrt(y)) and y - floor(sqrt(y))^2 for 2^80 <= y < 2^200 (y_bits its bit length), in a few
// products and doubles, from `estimate`, a double within 5 x 2^-53 of sqrt(y) relatively. The start
// k0 = q 2^shift (2^60 <= q < 2^62 when shift > 0) lies within sqrt(y) 2^-50 of the root (the estimate,
// and the truncation to 2^-60). The residual y - k0^2 is taken as (y' - q^2) 2^(2 shift) with y' the bits
// of y from 2 shift up: y' - q^2 is below 2^76 in magnitude and exact in 128 bits, and the bits dropped
// move the Newton step below by less than 2^(2 shift) / (2 k0) <= 2^-21. So one Newton step, rounded,
// lands within 0.9 of the root: the step's own error (k0 - root)^2 / (2 k0) is below 2^-2 and the
// doubles' (a few roundings of a step below 2^50) below 2^-2. From there the residual y - k^2 is below
// 2^102 in magnitude, so its low 128 bits taken as signed are exact, and a few steps of one settle k.
// nullopt if they did not or y' needs more than 128 bits (never; the bound only keeps it finite, and
// only the residuals' sizes rest on the bounds).
struct RootAndRest {
  u128 root = 0;
  u128 rest = 0;
};

// 2^0 .. 2^127 as doubles.
constexpr std::array<double, 128> kTwoToDouble = [] {
  std::array<double, 128> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 2;
  return p;
}();

// Bits [from, from + 128) of y.
u128 bits_from(const U256& y, std::uint32_t from) {
  const std::uint32_t l = from / 64, off = from % 64;
  auto limb = [&](std::uint32_t i) { return i < 4 ? y.w[i] : u64{0}; };
  auto part = [&](std::uint32_t i) { return off == 0 ? limb(i) : (limb(i) >> off) | (limb(i + 1) << (64 - off)); };
  return (static_cast<u128>(part(l + 1)) << 64) | part(l);
}

// A signed 128-bit value as a double without the library call: two roundings.
double to_double(__int128 v) {
  const auto hi = static_cast<std::int64_t>(v >> 64);
  const auto lo = static_cast<u64>(v);
  return static_cast<double>(hi) * 18446744073709551616.0 + static_cast<double>(lo);
}

std::optional<RootAndRest> integer_sqrt_with_rest(const U256& y, std::uint32_t y_bits, double estimate) {
  // estimate < 2^exponent; a q below 2^61 (2^62 with the estimate's error) converts in one instruction.
  const auto exponent = static_cast<std::int32_t>((std::bit_cast<u64>(estimate) >> 52) & 0x7ff) - 1022;
  const std::uint32_t shift = exponent > 61 ? static_cast<std::uint32_t>(exponent - 61) : 0;
  const auto q = static_cast<u64>(static_cast<std::int64_t>(estimate * kTwoToMinusDouble[shift]));
  const double half_inverse = 0.5 / estimate;
  if (y_bits > 2 * shift + 127) return std::nullopt;
  const auto residual = static_cast<__int128>(bits_from(y, 2 * shift) - static_cast<u128>(q) * q);
  // residual / (2 k0) as a product by 1 / (2 estimate), ready before the residual is: k0 is the estimate
  // truncated, within 2^-60 of it relatively, so the step keeps its bound.
  const double newton = to_double(residual) * kTwoToDouble[2 * shift] * half_inverse;
  const bool below = newton < 0;
  const auto step = static_cast<u64>(static_cast<std::int64_t>((below ? -newton : newton) + 0.5));
  u128 k = (static_cast<u128>(q) << shift);
  k = below ? k - step : k + step;
  const u128 y_low = (static_cast<u128>(y.w[1]) << 64) | y.w[0];
  auto rest = static_cast<__int128>(y_low - k * k);
  for (int i = 0; i < 4; ++i) {
    if (rest < 0) {
      --k;
      rest += static_cast<__int128>(2 * k + 1);
    } else if (rest > static_cast<__int128>(2 * k)) {
      rest -= static_cast<__int128>(2 * k + 1);
      ++k;
    } else {
      return RootAndRest{k, static_cast<u128>(rest)};
    }
  }
  return std::nullopt;
}

}  // namespace

namespace sqrt_start_detail {

std::optional<Decimal> proven_sqrt_start_general(Decimal x) {
  if (x.is_negative() || x.is_zero()) return std::nullopt;
  const u128 m = x.mantissa();
  const std::uint32_t sx = x.scale();
  const std::uint32_t s = estimated_root_scale(m, sx);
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

}  // namespace sqrt_start_detail

// The general form's checks in the same order, for a mantissa within 64 bits: 4x / u^2 in three
// products, and its root and rest without 256-bit squares. With r the rest y - k^2 (0 <= r <= 2k),
// (2k+1)^2 - 4y = 4k + 1 - 4r, which is positive exactly when r <= k; and for k >= 2^40 a positive D
// has D (k - 48) > 65536 (k + 1) exactly when D >= 65537 (65536 x 49 / (k - 48) < 1).
std::optional<Decimal> proven_sqrt_start(Decimal x) {
  const u128 m = x.mantissa();
  if (x.is_negative() || m == 0 || (m >> 64) != 0) return sqrt_start_detail::proven_sqrt_start_general(x);
  const std::uint32_t sx = x.scale();
  // x to three roundings: the mantissa's conversion, 10^-sx and the product (a product, not a quotient,
  // for its shorter wait).
  const double root_of_x = std::sqrt(static_cast<double>(static_cast<u64>(m)) * kPow10MinusDouble[sx]);
  const auto quick_scale = root_scale_from_double(root_of_x);
  const std::uint32_t s = quick_scale ? *quick_scale : estimated_root_scale(m, sx);
  if (2 * s < sx) return std::nullopt;
  const ThreeLimbs& p = kPow10Limbs[2 * s - sx];
  const auto m64 = static_cast<u64>(m);
  const u128 t0 = static_cast<u128>(m64) * p.w[0];
  const u128 t1 = static_cast<u128>(m64) * p.w[1] + static_cast<u64>(t0 >> 64);
  const u128 t2 = static_cast<u128>(m64) * p.w[2] + static_cast<u64>(t1 >> 64);
  // m 10^(2s - sx) < 2^251; times 4 below 2^200 needs it below 2^198.
  if ((t2 >> 70) != 0) return std::nullopt;
  U256 y{{static_cast<u64>(t0) << 2, (static_cast<u64>(t1) << 2) | (static_cast<u64>(t0) >> 62),
          (static_cast<u64>(t2) << 2) | (static_cast<u64>(t1) >> 62), static_cast<u64>(t2 >> 62)}};
  const std::uint32_t y_bits = bit_length(y);
  if (y_bits <= 80) return std::nullopt;  // the root is below 2^40
  // sqrt(y) = 2 sqrt(x) 10^s: x to 3 roundings, its root to 2 more halves, 10^s (exact to 10^22) and the
  // product each to half of one, within 5 x 2^-53 in all.
  const auto rr = integer_sqrt_with_rest(y, y_bits, 2 * root_of_x * kPow10Double[s]);
  if (!rr) return sqrt_start_detail::proven_sqrt_start_general(x);
  const u128 k = rr->root;
  if (k + 2 * 66 + 1 >= (kMantissaLimit << 1)) return std::nullopt;
  if (s < kDecimalMaxScale && 5 * k < kMantissaLimit + 660) return std::nullopt;
  if (rr->rest <= k && 4 * k + 1 - 4 * rr->rest <= 65536) return std::nullopt;
  return DecimalInline::make((k + 1) >> 1, s, false);  // (k + 1) / 2 < 2^96 and s <= 28, checked above
}

// The edges of the root's scale bands in terms of x: r 10^s < 2^96 exactly when x < 2^192 10^-2s, here
// moved in by 1e-12 of the edge either way (each double within 2e-15 of its value).
struct ScaleEdges {
  std::array<double, kDecimalMaxScale + 1> below{};  // 2^192 10^-2s (1 - 1e-12)
  std::array<double, kDecimalMaxScale + 1> above{};  // 2^192 10^-2s (1 + 1e-12)
};
constexpr ScaleEdges kScaleEdges = [] {
  ScaleEdges edges;
  double edge = 0x1p192;
  for (std::size_t s = 0; s <= kDecimalMaxScale; ++s) {
    edges.below[s] = edge * (1 - 1e-12);
    edges.above[s] = edge * (1 + 1e-12);
    edge /= 100;
  }
  return edges;
}();

// With x more than 1e-12 (less 2e-15 for the doubles) inside the band of scale s, r 10^s lies below
// 2^96 (1 - 4.9e-13) and, below scale 28, r 10^(s+1) at least 2^96 (1 + 4.9e-13): proven_sqrt_start's
// estimate of the scale is certain there and finds s, and its checks on k = floor(2r / u) all hold but
// the half-way one, being far from their edges (k + 133 < 2^97, 5k >= 2^96 + 660); 4x / u^2 is below
// 2^194, within the 2^198 its product may reach; and x >= 10^-28 puts r at least 10^-14, so
// k >= 2 10^14 > 2^40 at scale 28 (and far more below it). The half-way check fails exactly when
// D = (2k+1)^2 - 16 m 10^e lies in [1, 65536] with e = 2s - sx, which from kFirstTieFreeExponent on no
// j = 2k + 1 < 2^98 allows, whatever m.
bool has_proven_sqrt_start(Decimal x) {
  const u128 m = x.mantissa();
  if (x.is_negative() || m == 0 || (m >> 64) != 0) return proven_sqrt_start(x).has_value();
  const std::uint32_t sx = x.scale();
  // x to three roundings, as proven_sqrt_start converts it.
  const double value = static_cast<double>(static_cast<u64>(m)) * kPow10MinusDouble[sx];
  std::uint32_t s = kDecimalMaxScale;
  while (s > 0 && value >= kScaleEdges.below[s]) --s;
  const bool inside = value < kScaleEdges.below[s] && (s == kDecimalMaxScale || value >= kScaleEdges.above[s + 1]);
  if (inside && 2 * s >= sx + sqrt_start_detail::kFirstTieFreeExponent) return true;
  return proven_sqrt_start(x).has_value();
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
