// The wide-integer steps under the decimal arithmetic, against Boost's arbitrary-precision integers: the
// divisions by one- and two-limb divisors (including the largest quotients and remainders they allow and
// divisors at the limb boundaries), the reciprocals behind the two-limb steps, multiplication by a power of
// ten, and the removal of trailing zeros.
#include "core/decimal_wide.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <random>
#include <vector>

namespace kelvatro::decimal_detail {
namespace {

using boost::multiprecision::cpp_int;

constexpr int kCases = 20000;

cpp_int big(u128 v) { return (cpp_int(static_cast<uint64_t>(v >> 64)) << 64) | cpp_int(static_cast<uint64_t>(v)); }
cpp_int big(const U192& x) { return (cpp_int(x.w[2]) << 128) | (cpp_int(x.w[1]) << 64) | cpp_int(x.w[0]); }

u128 small(const cpp_int& v) {
  return (static_cast<u128>(static_cast<uint64_t>(v >> 64)) << 64) | static_cast<uint64_t>(v & UINT64_MAX);
}

U192 wide(const cpp_int& v) {
  return U192{{static_cast<uint64_t>(v & UINT64_MAX), static_cast<uint64_t>((v >> 64) & UINT64_MAX),
               static_cast<uint64_t>(v >> 128)}};
}

std::string text(const cpp_int& v) { return v.str(); }

const cpp_int kTwo64 = cpp_int(1) << 64;
const cpp_int kTwo128 = cpp_int(1) << 128;
const cpp_int kTwo192 = cpp_int(1) << 192;

cpp_int random_below(std::mt19937_64& rng, const cpp_int& limit) {
  cpp_int v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 64) | cpp_int(rng());
  return v % limit;
}

// A divisor of 1 to 128 bits, a third of them at or next to a limb boundary or a power of ten.
u128 random_divisor(std::mt19937_64& rng) {
  const uint32_t bits = 1 + static_cast<uint32_t>(rng() % 128);
  switch (rng() % 9) {
    case 0:
      return (u128{1} << (bits - 1)) - (bits > 1 ? rng() % 2 : 0) + rng() % 2;
    case 1:
      return ~u128{0} >> (rng() % 128);
    case 2:
      return kPow10[rng() % kPow10.size()];
    default: {
      const u128 v = small(random_below(rng, kTwo128)) >> (128 - bits);
      return v == 0 ? 1 : v;
    }
  }
}

// x = q * d + r below 2^192 with q below 2^128: every quotient the divisions promise to handle, often the
// largest one that x allows and the largest remainder.
TEST(DecimalWide, DivisionMatchesBigIntegers) {
  std::mt19937_64 rng(8001);
  for (int i = 0; i < kCases; ++i) {
    const u128 d = random_divisor(rng);
    const cpp_int bd = big(d);
    const cpp_int r = rng() % 4 == 0 ? bd - 1 : random_below(rng, bd);
    cpp_int q_max = (kTwo192 - 1 - r) / bd;
    if (q_max >= kTwo128) q_max = kTwo128 - 1;
    cpp_int q = rng() % 4 == 0 ? q_max - random_below(rng, 3) : random_below(rng, q_max + 1);
    if (q < 0) q = 0;
    q >>= static_cast<uint32_t>(rng() % 4 == 0 ? rng() % 128 : 0);
    const cpp_int x = q * bd + r;
    const QuotientRemainder got = divide_by(wide(x), d);
    ASSERT_EQ(text(big(got.quotient)), text(q)) << text(x) << " / " << text(bd);
    ASSERT_EQ(text(big(got.remainder)), text(r)) << text(x) << " / " << text(bd);
  }
}

TEST(DecimalWide, DivisionByPowersOfTen) {
  std::mt19937_64 rng(8002);
  for (int i = 0; i < kCases; ++i) {
    const uint32_t k = static_cast<uint32_t>(rng() % kPow10.size());
    const cpp_int p = big(kPow10[k]);
    cpp_int q_max = (kTwo192 - 1) / p;
    if (q_max >= kTwo128) q_max = kTwo128 - 1;
    const cpp_int x = random_below(rng, q_max * p + 1) >> static_cast<uint32_t>(rng() % 3 == 0 ? rng() % 192 : 0);
    const QuotientRemainder got = divide_by_pow10(wide(x), k);
    ASSERT_EQ(text(big(got.quotient)), text(x / p)) << text(x) << " / 10^" << k;
    ASSERT_EQ(text(big(got.remainder)), text(x % p)) << text(x) << " / 10^" << k;
  }
}

// The reciprocal of a shifted two-limb divisor D is v with (2^64 + v) * D <= 2^192 - 1 < (2^64 + v + 1) * D.
void expect_reciprocal(const WideDivisor& w) {
  const cpp_int shifted = (cpp_int(w.d1) << 64) | cpp_int(w.d0);
  ASSERT_TRUE(bit_test(shifted, 127));
  const cpp_int v = kTwo64 + cpp_int(w.reciprocal);
  EXPECT_LE(v * shifted, kTwo192 - 1) << text(shifted);
  EXPECT_GT((v + 1) * shifted, kTwo192 - 1) << text(shifted);
}

TEST(DecimalWide, Reciprocals) {
  for (uint32_t k = 20; k < kPow10Wide.size(); ++k) {
    expect_reciprocal(kPow10Wide[k]);
    EXPECT_EQ(text(big(kPow10[k]) << kPow10Wide[k].shift), text((cpp_int(kPow10Wide[k].d1) << 64) | kPow10Wide[k].d0));
  }
  const std::vector<u128> edges = {u128{1} << 64,
                                   (u128{1} << 64) + 1,
                                   u128{1} << 127,
                                   ~u128{0},
                                   (u128{1} << 127) | ~uint64_t{0},
                                   ((u128{1} << 64) - 1) << 64};
  for (const u128 d : edges) expect_reciprocal(make_wide_divisor(d));
  std::mt19937_64 rng(8003);
  for (int i = 0; i < kCases; ++i) {
    const u128 d = small(random_below(rng, kTwo128 - kTwo64) + kTwo64) >> (rng() % 64);
    if ((d >> 64) != 0) expect_reciprocal(make_wide_divisor(d));
  }
}

TEST(DecimalWide, MultiplyByPowersOfTen) {
  std::mt19937_64 rng(8004);
  for (int i = 0; i < kCases; ++i) {
    const uint32_t k = static_cast<uint32_t>(rng() % 29);
    const cpp_int p = big(kPow10[k]);
    const cpp_int a = random_below(rng, (kTwo192 - 1) / p + 1) >> static_cast<uint32_t>(rng() % 160);
    ASSERT_EQ(text(big(u192_mul_pow10(wide(a), kPow10[k]))), text(a * p));
    U192 out;
    const bool fits = u192_times_ten(wide(a), out);
    ASSERT_EQ(fits, a * 10 < kTwo192) << text(a);
    if (fits) {
      ASSERT_EQ(text(big(out)), text(a * 10));
    }
  }
  // 2^192 - 1 times ten does not fit; the largest value that does, does.
  U192 out;
  EXPECT_FALSE(u192_times_ten(wide(kTwo192 - 1), out));
  EXPECT_TRUE(u192_times_ten(wide((kTwo192 - 1) / 10), out));
}

TEST(DecimalWide, StripTrailingZeros) {
  const struct {
    u128 m;
    uint32_t most;
    u128 left;
    uint32_t removed;
  } cases[] = {
      {0, 5, 0, 5},
      {1, 28, 1, 0},
      {10, 0, 10, 0},
      {10, 1, 1, 1},
      {1200, 28, 12, 2},
      {1200, 1, 120, 1},
      {kPow10[28], 28, 1, 28},
      {kPow10[28], 27, 10, 27},
      {5 * kPow10[27], 28, 5, 27},
      {(u128{1} << 95), 28, u128{1} << 95, 0},  // many binary zeros, no decimal ones
      {kPow10[20] * 7, 20, 7, 20},
      {kPow10[17] * 78, 18, 78, 17},
  };
  for (const auto& c : cases) {
    u128 m = c.m;
    EXPECT_EQ(strip_trailing_zeros(m, c.most), c.removed) << text(big(c.m));
    EXPECT_EQ(text(big(m)), text(big(c.left))) << text(big(c.m));
  }
  std::mt19937_64 rng(8005);
  for (int i = 0; i < kCases; ++i) {
    const uint32_t zeros = static_cast<uint32_t>(rng() % 29), most = static_cast<uint32_t>(rng() % 29);
    u128 m = small(random_below(rng, kTwo128)) >> (rng() % 128);
    if (m > (~u128{0} >> 32) / kPow10[zeros]) m %= (~u128{0} >> 32) / kPow10[zeros];
    m *= kPow10[zeros];
    u128 expected = m;
    uint32_t expected_removed = 0;
    while (expected_removed < most && expected % 10 == 0 && expected != 0) {
      expected /= 10;
      ++expected_removed;
    }
    if (m == 0) expected_removed = most;
    u128 got = m;
    ASSERT_EQ(strip_trailing_zeros(got, most), expected_removed) << text(big(m)) << " most " << most;
    ASSERT_EQ(text(big(got)), text(big(expected))) << text(big(m)) << " most " << most;
  }
}

TEST(DecimalWide, DigitsWithinBits) {
  for (uint32_t bits = 0; bits <= 192; ++bits) {
    const uint32_t digits = digits_within_bits(bits);
    cpp_int p = 1;
    for (uint32_t i = 0; i < digits; ++i) p *= 10;
    EXPECT_LE(p, cpp_int(1) << bits) << bits;
    EXPECT_GT(p * 100, cpp_int(1) << bits) << bits;  // never more than one digit short
  }
}

}  // namespace
}  // namespace kelvatro::decimal_detail
