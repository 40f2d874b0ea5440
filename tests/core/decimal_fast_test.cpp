// The inline fast paths of addition, subtraction, multiplication, division and comparison against the
// general paths they stand in front of: boundary tables (64-bit mantissas at their limit, scales 19 apart
// and 20 apart, results at 2^96, zeros of either sign, quotients that end, repeat, tie or carry into bit
// 96) and random operands drawn around those boundaries, each result compared digit, scale and sign alike.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <compare>
#include <expected>
#include <random>
#include <string>

#include "core/decimal.h"

namespace kelvatro {
namespace {

using u128 = unsigned __int128;
using Result = std::expected<Decimal, DecimalError>;

constexpr int kCases = 200000;

Decimal dec(const char* text) { return *parse_decimal(text); }

std::string show(const Result& r) {
  if (!r) return "error " + std::string(decimal_error_text(r.error()));
  return to_string(*r) + " (scale " + std::to_string(r->scale()) + (r->is_negative() ? ", negative)" : ")");
}

// Same digits, scale and sign, or the same error.
bool identical(const Result& a, const Result& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return a.error() == b.error();
  return a->mantissa() == b->mantissa() && a->scale() == b->scale() && a->is_negative() == b->is_negative();
}

void expect_all_agree(Decimal a, Decimal b) {
  EXPECT_TRUE(identical(checked_add(a, b), decimal_detail::add_general(a, b)))
      << to_string(a) << " + " << to_string(b) << ": " << show(checked_add(a, b));
  EXPECT_TRUE(identical(checked_sub(a, b), decimal_detail::sub_general(a, b)))
      << to_string(a) << " - " << to_string(b) << ": " << show(checked_sub(a, b));
  EXPECT_TRUE(identical(checked_mul(a, b), decimal_detail::mul_general(a, b)))
      << to_string(a) << " * " << to_string(b) << ": " << show(checked_mul(a, b));
  EXPECT_TRUE(identical(checked_div(a, b), decimal_detail::div_general(a, b)))
      << to_string(a) << " / " << to_string(b) << ": " << show(checked_div(a, b));
  EXPECT_EQ(a == b, decimal_detail::equal_general(a, b)) << to_string(a) << " == " << to_string(b);
  EXPECT_TRUE((a <=> b) == decimal_detail::compare_general(a, b)) << to_string(a) << " <=> " << to_string(b);
}

TEST(DecimalFastPaths, BoundaryCasesAgreeWithTheGeneralPath) {
  const char* values[] = {
      "0",
      "-0.00",
      "0.0000000000000000000000000000",
      "1",
      "-1",
      "0.5",
      "-0.5",
      "18446744073709551615",  // 2^64 - 1: the largest fast mantissa
      "18446744073709551616",  // 2^64: general only
      "-18446744073709551615",
      "1844674407370955161.5",
      "0.0000000018446744073709551615",
      "9223372036854775808",            // 2^63
      "79228162514264337593543950335",  // 2^96 - 1
      "39614081257132168796771975168",  // 2^95: a sum of two reaches 2^96
      "7922816251426433759354395033.5",
      "0.0000000000000000001",
      "0.00000000000000000001",  // 19 and 20 digits
      "1234.5",
      "1234.50",
      "-2523.50",
      "0.001",
      "10000000000000000000",
      "0.1000000000000000000",
      "281474976710656",  // 2^48: products of two reach 2^96
      "281474976710655.9",
  };
  for (const char* x : values) {
    for (const char* y : values) expect_all_agree(dec(x), dec(y));
  }
}

TEST(DecimalFastPaths, ResultsAtTheEdgesOfTheFastPath) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;  // nullptr: overflow
  };
  const Case cases[] = {
      // Scales 19 apart still align in 128 bits; 20 apart go the general way, with the same kind of result.
      {"1", '+', "0.0000000000000000001", "1.0000000000000000001"},
      {"1", '+', "0.00000000000000000001", "1.00000000000000000001"},
      {"0.001", '-', "1234.5", "-1234.499"},
      // At 2^96 a sum must drop a digit, and at scale 0 it has none to drop.
      {"3961408125713216879677197516.8", '+', "3961408125713216879677197516.8", "7922816251426433759354395034"},
      {"39614081257132168796771975168", '+', "39614081257132168796771975168", nullptr},
      {"18446744073709551615", '+', "18446744073709551615", "36893488147419103230"},
      {"18446744073709551615", '*', "18446744073709551615", nullptr},
      {"281474976710656", '*', "281474976710656", nullptr},
      {"281474976710655", '*', "281474976710655", "79228162514263774643590529025"},
      {"2523.50", '*', "4000", "10094000.00"},
      // Zero results carry no sign and keep the scale.
      {"-5", '+', "5", "0"},
      {"0.10", '+', "-0.1", "0.00"},
      {"0.10", '-', "0.1", "0.00"},
      {"-5", '*', "0", "0"},
  };
  for (const Case& c : cases) {
    const Decimal a = dec(c.a), b = dec(c.b);
    const Result r = c.op == '+' ? checked_add(a, b) : c.op == '-' ? checked_sub(a, b) : checked_mul(a, b);
    if (c.result == nullptr) {
      EXPECT_FALSE(r) << c.a << c.op << c.b << ": " << show(r);
    } else {
      ASSERT_TRUE(r) << c.a << c.op << c.b;
      EXPECT_EQ(to_string(*r), c.result) << c.a << c.op << c.b;
      EXPECT_FALSE(r->is_zero() && r->is_negative());
    }
    expect_all_agree(a, b);
  }
}

TEST(DecimalFastPaths, QuotientsAtTheEdgesOfTheFastPath) {
  struct Case {
    const char* a;
    const char* b;
    const char* result;  // nullptr: an error
  };
  const Case cases[] = {
      // Ending quotients keep the base-scale zeros and lose the gained ones.
      {"6.0", "2", "3.0"},
      {"1", "4", "0.25"},
      {"35287.13", "25", "1411.4852"},
      {"1", "0.5", "2"},
      {"10", "0.003", "3333.3333333333333333333333333"},
      // Repeating quotients gain digits to scale 28 or as far as 96 bits hold, rounding half to even.
      {"1", "3", "0.3333333333333333333333333333"},
      {"2", "3", "0.6666666666666666666666666667"},
      {"-1", "3", "-0.3333333333333333333333333333"},
      {"18446744073709551615", "7", "2635249153387078802.1428571429"},
      {"18446744073709551615", "0.0000000000000000003", nullptr},
      {"0.0000000000000000000000000001", "2", "0.0000000000000000000000000000"},   // a tie, kept even
      {"0.0000000000000000000000000003", "2", "0.0000000000000000000000000002"},   // a tie, rounded to even
      {"0.0000000000000000000000000001", "-3", "0.0000000000000000000000000000"},  // a zero without a sign
      // The divisor's scale lifts the dividend: 19 digits still fit 128 bits, 20 go the general way.
      {"1", "0.0000000000000000003", "3333333333333333333.3333333333"},
      {"1", "0.00000000000000000003", "33333333333333333333.333333333"},
      {"1844674407370955162", "0.1", "18446744073709551620"},  // lifted past 2^64
      // Rounding up carries into bit 96: one gained digit less, rounded again from the exact value.
      {"16222950507676756510", "2047624227654649467", "7.922816251426433759354395034"},
      {"84086510541246.35381", "10613209731591", "7.922816251426433759354395034"},
      {"0", "-7", "0"},
      {"-0.000", "0.1", "0.00"},
      {"5", "0", nullptr},
      {"5", "0.000", nullptr},
  };
  for (const Case& c : cases) {
    const Decimal a = dec(c.a), b = dec(c.b);
    const Result r = checked_div(a, b);
    if (c.result == nullptr) {
      EXPECT_FALSE(r) << c.a << " / " << c.b << ": " << show(r);
    } else {
      ASSERT_TRUE(r) << c.a << " / " << c.b;
      EXPECT_EQ(to_string(*r), c.result) << c.a << " / " << c.b;
      EXPECT_FALSE(r->is_zero() && r->is_negative());
    }
    EXPECT_TRUE(identical(r, decimal_detail::div_general(a, b))) << c.a << " / " << c.b << ": " << show(r);
  }
}

// Mantissas mostly within 64 bits, often at or next to a boundary; scales mostly close to each other.
struct Operands {
  std::mt19937_64 rng{20240601};

  u128 mantissa() {
    switch (rng() % 8) {
      case 0:
        return rng() % 1000;
      case 1:
        return ~uint64_t{0} - rng() % 3;  // 2^64 - 1 and below
      case 2:
        return (u128{1} << 64) + rng() % 3;  // just past 64 bits
      case 3:
        return (u128{1} << 48) - 2 + rng() % 4;  // squares around 2^96
      case 4:
        return (u128{1} << 95) - 2 + rng() % 4;  // doubles around 2^96
      case 5:
        return rng() >> (rng() % 64);
      case 6:
        return ((static_cast<u128>(rng()) << 64) | rng()) >> (32 + rng() % 64);
      default:
        return rng();
    }
  }

  Decimal next(uint32_t near_scale) {
    const uint32_t scale = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % 29)
                                          : std::min<uint32_t>(28, near_scale + static_cast<uint32_t>(rng() % 3));
    const u128 m = mantissa() % (u128{1} << 96);
    return *Decimal::from_parts(m, scale, rng() % 2 == 0);
  }
};

TEST(DecimalFastPaths, RandomOperandsAgreeWithTheGeneralPath) {
  Operands operands;
  for (int i = 0; i < kCases; ++i) {
    const uint32_t scale = static_cast<uint32_t>(operands.rng() % 29);
    const Decimal a = operands.next(scale);
    const Decimal b = operands.rng() % 16 == 0 ? a : operands.next(scale);
    const Result sum = checked_add(a, b), general_sum = decimal_detail::add_general(a, b);
    ASSERT_TRUE(identical(sum, general_sum)) << to_string(a) << " + " << to_string(b) << ": " << show(sum);
    const Result difference = checked_sub(a, b);
    ASSERT_TRUE(identical(difference, decimal_detail::sub_general(a, b)))
        << to_string(a) << " - " << to_string(b) << ": " << show(difference);
    const Result product = checked_mul(a, b);
    ASSERT_TRUE(identical(product, decimal_detail::mul_general(a, b)))
        << to_string(a) << " * " << to_string(b) << ": " << show(product);
    ASSERT_EQ(a == b, decimal_detail::equal_general(a, b)) << to_string(a) << " == " << to_string(b);
    ASSERT_TRUE((a <=> b) == decimal_detail::compare_general(a, b)) << to_string(a) << " <=> " << to_string(b);
  }
}

// Quotients of the shapes the metrics divide (a change over an equity value at the same few fraction
// digits), of any two operands, and of dividends built so that the quotient lands next to 2^96.
TEST(DecimalFastPaths, RandomQuotientsAgreeWithTheGeneralPath) {
  Operands operands;
  auto expect_same = [](Decimal a, Decimal b) {
    const Result quotient = checked_div(a, b);
    ASSERT_TRUE(identical(quotient, decimal_detail::div_general(a, b)))
        << to_string(a) << " / " << to_string(b) << ": " << show(quotient);
  };
  for (int i = 0; i < kCases; ++i) {
    const uint32_t scale = static_cast<uint32_t>(operands.rng() % 29);
    expect_same(operands.next(scale), operands.next(scale));
    // An equity value and its change, both at one scale of at most 8 digits.
    const uint32_t money_scale = static_cast<uint32_t>(operands.rng() % 9);
    const uint64_t equity = operands.rng() >> (operands.rng() % 40);
    const uint64_t change = equity >> (1 + operands.rng() % 30);
    expect_same(*Decimal::from_parts(change + operands.rng() % 3, money_scale, operands.rng() % 2 == 0),
                *Decimal::from_parts(equity, money_scale, false));
    // n * 10^e within a few units of d * 2^96 (e from 10 to 28, d small enough that n fits 64 bits), so the
    // digits gained and the rounding sit at their limits.
    const uint32_t e = 10 + static_cast<uint32_t>(operands.rng() % 19);
    u128 power = 1;
    for (uint32_t k = 0; k < e; ++k) power *= 10;
    const u128 d_limit = power >> 32;
    const uint64_t d = static_cast<uint64_t>(operands.rng() % d_limit) + 1;
    // floor(d * 2^96 / 10^e) in two steps that stay within 128 bits.
    const u128 upper = (static_cast<u128>(d) << 64) / power, rest = (static_cast<u128>(d) << 64) % power;
    const u128 n = (upper << 32) + (rest << 32) / power - operands.rng() % 3;
    if ((n >> 64) == 0 && n != 0) {
      expect_same(*Decimal::from_parts(n, 28 - e, false), *Decimal::from_parts(d, 0, operands.rng() % 2 == 0));
    }
  }
}

// A series that grows past 64 bits falls off the fast path mid-way; every quotient along it, on either
// side of the step, is the general path's.
TEST(DecimalFastPaths, QuotientsOfAGrowingSeriesAgreeOnBothSidesOf64Bits) {
  Decimal value = dec("1000000.12345");
  const Decimal growth = dec("1.37");
  bool crossed = false;
  for (int step = 0; step < 200; ++step) {
    const Result next = checked_mul(value, growth);
    ASSERT_TRUE(next);
    const Decimal grown = *Decimal::from_parts(next->mantissa() / 100, next->scale() - 2, false);
    const Decimal change = *checked_sub(grown, value);
    ASSERT_TRUE(identical(checked_div(change, value), decimal_detail::div_general(change, value)))
        << to_string(change) << " / " << to_string(value);
    ASSERT_TRUE(identical(checked_div(value, grown), decimal_detail::div_general(value, grown)))
        << to_string(value) << " / " << to_string(grown);
    crossed = crossed || (grown.mantissa() >> 64) != 0;
    if ((grown.mantissa() >> 90) != 0) break;
    value = grown;
  }
  EXPECT_TRUE(crossed);
}

// The conversion to double in its long form: 128-bit division and 128-bit conversions throughout.
double long_form_to_double(Decimal value) {
  const u128 m = value.mantissa();
  if (value.scale() == 0) return value.is_negative() ? -static_cast<double>(m) : static_cast<double>(m);
  u128 power = 1;
  for (uint32_t i = 0; i < value.scale(); ++i) power *= 10;
  const double p = static_cast<double>(power);
  const u128 fraction = m % power;
  double v = static_cast<double>(m / power) + static_cast<double>(fraction) / p;
  if (value.is_negative()) v = -v;
  if (fraction != 0) v = std::round(v * p) / p;
  return v;
}

TEST(DecimalFastPaths, ConversionToDoubleMatchesItsLongForm) {
  const char* table[] = {"0", "1", "-1", "0.1", "18446744073709551615", "18446744073709551616",
                         "-18446744073709551617.5", "79228162514264337593543950335", "7.9228162514264337593543950335",
                         "0.0000000000000000000000000001", "1844674407370955161.5", "0.0018446744073709551617",
                         // Ties and near-ties of the rounding to 53 bits just above 2^64 and 2^95.
                         "18446744073709553664", "18446744073709553665", "18446744073709557760", "18446744073709557759",
                         "39614081257132173194818486272", "39614081257132173194818486273",
                         "-39614081257132181990911508480", "3961408125713218199091150848.0"};
  for (const char* text : table) {
    EXPECT_EQ(std::bit_cast<uint64_t>(decimal_to_double(dec(text))),
              std::bit_cast<uint64_t>(long_form_to_double(dec(text))))
        << text;
  }
  Operands operands;
  for (int i = 0; i < kCases; ++i) {
    const Decimal d = operands.next(static_cast<uint32_t>(operands.rng() % 29));
    ASSERT_EQ(std::bit_cast<uint64_t>(decimal_to_double(d)), std::bit_cast<uint64_t>(long_form_to_double(d)))
        << to_string(d);
  }
}

// The shapes the conversion takes its shortcuts on: all fraction (below 10^scale), 64-bit mantissas at up
// to 19 digits, and products v * 10^scale on either side of 2^52, where rounding is skipped.
TEST(DecimalFastPaths, ConversionToDoubleMatchesItsLongFormOnItsShortcuts) {
  const char* table[] = {"0.9999999999999999999999999999",
                         "-0.0000000000000000000000000001",
                         "0.0000000000000000000000000000",
                         "0.4503599627370495",
                         "0.4503599627370496",
                         "0.4503599627370497",
                         "-4503599627370495.5",
                         "4503599627370496.5",
                         "9007199254740993.1",
                         "1.0000000000000000000000000000",
                         "18446744073709551615.0",
                         "1844674407370955161.5",
                         "0.18446744073709551615",
                         "0.0123456789012345678901234567",
                         "-0.0000000000004503599627370496",
                         "0.0000000000004503599627370495",
                         "0.49999999999999997",
                         "-0.5",
                         "2.5",
                         "-0.0000001"};
  for (const char* text : table) {
    EXPECT_EQ(std::bit_cast<uint64_t>(decimal_to_double(dec(text))),
              std::bit_cast<uint64_t>(long_form_to_double(dec(text))))
        << text;
  }
  std::mt19937_64 rng{20261216};
  for (int i = 0; i < kCases; ++i) {
    const uint32_t scale = static_cast<uint32_t>(rng() % 29);
    u128 power = 1;
    for (uint32_t k = 0; k < scale; ++k) power *= 10;
    u128 m = 0;
    switch (rng() % 4) {
      case 0:
        m = ((static_cast<u128>(rng()) << 64) | rng()) % power;
        break;  // all fraction
      case 1:
        m = rng() >> (rng() % 64);
        break;  // within 64 bits
      case 2:
        m = (u128{1} << 52) + rng() % 2000000 - 1000000;
        break;  // v * p near 2^52
      default:
        m = ((static_cast<u128>(rng()) << 64) | rng()) >> (32 + rng() % 64);
        break;
    }
    const Decimal d = *Decimal::from_parts(m % (u128{1} << 96), scale, rng() % 2 == 0);
    ASSERT_EQ(std::bit_cast<uint64_t>(decimal_to_double(d)), std::bit_cast<uint64_t>(long_form_to_double(d)))
        << to_string(d);
  }
}

}  // namespace
}  // namespace kelvatro
