// The exact decimal type: reading, writing, comparison, the four operations with their scale and rounding
// rules, whole-number views, and the two double conversions of the metrics. Each table row is one case;
// the random cross-checks against an independent big-integer oracle are in decimal_oracle_test.cpp.
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "core/decimal_wide.h"

#include "tests/support/checked_values.h"

namespace kelvatro {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the named
// namespace beside Decimal. Moved into the unnamed namespace below it would no longer be found,
// and a failing assertion on a Decimal would lose this readable form.
void PrintTo(const Decimal& d, std::ostream* os) { *os << to_string(d) << " (scale " << d.scale() << ")"; }

namespace {

// The value's text, or the parser's message.
std::string parsed(std::string_view text) {
  // Value and failure both become text, so a table needs a single expected column. Comparing text
  // rather than values also pins the scale: 1.50 and 1.5 compare equal as decimals but not as
  // strings.
  const auto d = parse_decimal(text);
  return d ? to_string(*d) : std::string(decimal_parse_error_text(d.error()));
}

using testing::dec;

// Overload for the checked operations. An error turns into its message, so an expected overflow is
// written in a table the same way as an expected number.
std::string shown(const std::expected<Decimal, DecimalError>& r) {
  return r ? to_string(*r) : std::string(decimal_error_text(r.error()));
}

// Overload for the conversions that report failure without a reason. "none" stands for an empty
// optional and cannot be mistaken for a number.
std::string shown(const std::optional<Decimal>& r) { return r ? to_string(*r) : "none"; }

// 2^96 - 1 = 79228162514264337593543950335, the largest mantissa from_parts accepts. It has 29
// digits, but not every 29-digit number fits, which is why many cases below sit right around it.
constexpr unsigned __int128 kMaxMantissa = (static_cast<unsigned __int128>(1) << 96) - 1;

// The engine copies decimals freely: they must stay plain 16-byte values.
static_assert(std::is_trivially_copyable_v<Decimal>);
// A 96-bit mantissa takes 12 of the 16 bytes, which leaves four for scale and sign together. A new
// member would most likely break this assertion.
static_assert(sizeof(Decimal) == 16);

// Where a text has several faults, the first one met from the left is reported: "1..x" fails on
// its second point, "1.x." on the x. A bad character still wins over a value that is too large, as
// the row of nines ending in x shows.
TEST(DecimalParse, Table) {
  const struct {
    const char* text;
    // Rounding may cost more than one digit. 7.92281625142643375935439503355 cut to scale 28 is a
    // tie above an odd digit and would round to 2^96, so it is cut to scale 27 instead, where the
    // dropped 55 rounds 33 up to 34. With no fraction digit left to give up, as in
    // 79228162514264337593543950335.5, the same carry is an error.
    const char* expected;
  } cases[] = {
      {"", "Invalid decimal: empty"},
      {"0", "0"},
      {"-0", "0"},
      {"-0.00", "0.00"},
      {"+1.5", "1.5"},
      {"1.50", "1.50"},
      {"007", "7"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"5.", "5"},
      {"1_000.000_1", "1000.0001"},
      {"1__0_", "10"},
      {"1._5", "1.5"},
      {"_1", "Invalid decimal: must start lead with a number"},
      {"-_1", "Invalid decimal: must start lead with a number"},
      {"._5", "Invalid decimal: must start lead with a number"},
      {"1.2.3", "Invalid decimal: two decimal points"},
      {"..", "Invalid decimal: two decimal points"},
      {"1..x", "Invalid decimal: two decimal points"},
      {"1.x.", "Invalid decimal: unknown character"},
      {"-", "Invalid decimal: no digits found"},
      {"+", "Invalid decimal: no digits found"},
      {".", "Invalid decimal: no digits found"},
      {"+.", "Invalid decimal: no digits found"},
      {" 1", "Invalid decimal: unknown character"},
      {"1 ", "Invalid decimal: unknown character"},
      {"1-", "Invalid decimal: unknown character"},
      {"+-1", "Invalid decimal: unknown character"},
      {"1e5", "Invalid decimal: unknown character"},
      {"1,5", "Invalid decimal: unknown character"},
      {"abc", "Invalid decimal: unknown character"},
      // The largest mantissa, and one past it.
      {"79228162514264337593543950335", "79228162514264337593543950335"},
      {"-79228162514264337593543950335", "-79228162514264337593543950335"},
      {"79228162514264337593543950336", "Invalid decimal: overflow from too many digits"},
      {"0000000000000000000000000000000000001", "1"},
      // The form of the whole text is checked before its value.
      {"999999999999999999999999999999999x", "Invalid decimal: unknown character"},
      // Fraction digits beyond scale 28 round half to even on the whole dropped tail.
      {"0.00000000000000000000000000005", "0.0000000000000000000000000000"},
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
      {"0.00000000000000000000000000025", "0.0000000000000000000000000002"},
      {"0.000000000000000000000000000250001", "0.0000000000000000000000000003"},
      {"0.00000000000000000000000000014999", "0.0000000000000000000000000001"},
      {"0.1234567890123456789012345678_9", "0.1234567890123456789012345679"},
      {"0.12345678901234567890123456789x", "Invalid decimal: unknown character"},
      // Fraction digits beyond what the mantissa holds.
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
      {"7.92281625142643375935439503354", "7.9228162514264337593543950335"},
      {"7.92281625142643375935439503355", "7.922816251426433759354395034"},
      {"9999999999999999999999999999.99", "10000000000000000000000000000"},
      {"79228162514264337593543950334.5", "79228162514264337593543950334"},
      {"79228162514264337593543950333.5", "79228162514264337593543950334"},
      {"79228162514264337593543950335.4", "79228162514264337593543950335"},
      {"79228162514264337593543950335.5", "Invalid decimal: overflow from mantissa after rounding"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << '"' << c.text << '"';
}

// parse_decimal reads the usual stored text (a sign, up to 29 digits and a point) eight digits at a
// time and leaves every other text to the digit-by-digit reader: both must give the same value (mantissa,
// scale, sign) or the same failure on every text, at the edges of the short path above all.
std::string both_read(std::string_view text) {
  // This local function hides the outer shown overloads and takes the parser's error type. It
  // prints the sign from is_negative() rather than relying on the text, so a zero that wrongly
  // kept its minus would show up as a difference.
  const auto shown = [](const std::expected<Decimal, DecimalParseError>& d) {
    if (!d) return std::string(decimal_parse_error_text(d.error()));
    return to_string(*d) + " (scale " + std::to_string(d->scale()) + (d->is_negative() ? ", negative)" : ")");
  };
  // The public parser chooses its own path here, while the next call forces the digit-by-digit
  // reader on the same text. Whatever the first hands over to the second therefore agrees
  // trivially; the comparison tells something only for texts the short path reads itself.
  const std::string fast = shown(parse_decimal(text));
  const std::string general = shown(decimal_detail::parse_decimal_digit_by_digit(text));
  // Agreement returns the common reading, which a table can check against a literal. Disagreement
  // returns a text starting with "differs", which matches no expected value and is the prefix the
  // random test looks for.
  return fast == general ? fast : "differs: " + fast + " against " + general;
}

// Each row checks two things at once: that both readers agree, and that what they agree on is the
// written value. The second guards against a mistake the two readers share.
TEST(DecimalParse, ShortPathReadsAsTheDigitByDigitReader) {
  // The lengths step over the block sizes: 8, 9, 16, 17, 28 and 29 digits, with the point before,
  // inside, between and after the blocks. The text holding \x80 is split into two literals because
  // a hex escape takes in every hex digit that follows, so "\x8067" would be read as one escape.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"26.674685", "26.674685 (scale 6)"},
      {"-26.674685", "-26.674685 (scale 6, negative)"},
      {"+26.674685", "26.674685 (scale 6)"},
      {"-0.000000", "0.000000 (scale 6)"},
      {"00000000.5", "0.5 (scale 1)"},
      {"12345678", "12345678 (scale 0)"},
      {"12345678.", "12345678 (scale 0)"},
      {".12345678", "0.12345678 (scale 8)"},
      {"1234567.8", "1234567.8 (scale 1)"},
      // Eight digits one at a time, nine to 16 in two steps, 17 and more in four.
      {"123456789", "123456789 (scale 0)"},
      {"-1234.56789", "-1234.56789 (scale 5, negative)"},
      {"9999999999999999", "9999999999999999 (scale 0)"},
      {"-99999999.99999999", "-99999999.99999999 (scale 8, negative)"},
      {"12345678901234567", "12345678901234567 (scale 0)"},
      {"0.0000000000000001", "0.0000000000000001 (scale 16)"},
      {"1.2.34567890123456", "Invalid decimal: two decimal points"},
      // 28 and 29 digits, the largest mantissa and one past it, scale 28 and 29.
      {"0.6730128766860338553569631807", "0.6730128766860338553569631807 (scale 28)"},
      {"26.967563378611844783004966453", "26.967563378611844783004966453 (scale 27)"},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335 (scale 28)"},
      {"7.9228162514264337593543950336", "7.922816251426433759354395034 (scale 27)"},
      {"79228162514264337593543950335", "79228162514264337593543950335 (scale 0)"},
      {"79228162514264337593543950336", "Invalid decimal: overflow from too many digits"},
      {".00000000000000000000000000015", "0.0000000000000000000000000002 (scale 28)"},
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002 (scale 28)"},
      {"00000000000000000000000000001.5", "1.5 (scale 1)"},
      // Bytes next to the digits inside an eight-byte step: neither the short path's nor taken as digits.
      {"1234567:", "Invalid decimal: unknown character"},
      {"/1234567", "Invalid decimal: unknown character"},
      {"1234\x80"
       "67",
       "Invalid decimal: unknown character"},
      {"12345678e3", "Invalid decimal: unknown character"},
      {"1234_5678", "12345678 (scale 0)"},
      {"1234.5678.9", "Invalid decimal: two decimal points"},
      {"-", "Invalid decimal: no digits found"},
      {"", "Invalid decimal: empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(both_read(c.text), c.expected) << '"' << c.text << '"';
}

TEST(DecimalParse, RandomTextsReadAsTheDigitByDigitReader) {
  // The fixed seed, the standard-defined generator and plain remainders instead of library
  // distributions give the same texts on every platform, so a failure can be repeated.
  std::mt19937_64 rng(20261217);
  // The final 0 stands in its own literal so that it is not read as part of the \xff escape. Some
  // of these bytes are legal in a number, such as the underscore, the point and the zero, so a
  // changed text may still be valid and must then give the same value in both readers.
  const std::string odd_bytes =
      "_.:/e +-\x80\xff"
      "0";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    // Values 0 and 3 add nothing, so about half of the texts have no sign and a quarter each have
    // a minus or a plus.
    const auto sign = rng() % 4;
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    // One to 32 digits go past the 29 the mantissa can hold, so rounding of surplus fraction
    // digits and overflow both turn up.
    const std::size_t digits = 1 + rng() % 32;
    // The value is the number of digits in front of the point. With 3 digits it ranges from 0 to
    // 4: 0 gives ".123", 1 gives "1.23", 3 gives "123." and 4 gives "123".
    const std::size_t point = rng() % (digits + 2);  // digits + 1: no point
    for (std::size_t k = 0; k < digits; ++k) {
      if (k == point) text += '.';
      // Leading zeros and nines now and then, so the lengths and the mantissa's edge come up often.
      const auto kind = rng() % 8;
      // A digit is 0 with a chance of 1/8 + 6/8 * 1/10 = 0.2, and likewise for 9, twice what a
      // uniform draw would give.
      text += kind == 0 ? '0' : kind == 1 ? '9' : static_cast<char>('0' + rng() % 10);
    }
    // The loop writes a point only in front of a digit, so a trailing one has to be added here.
    if (point == digits) text += '.';
    // About one text in ten has a single byte overwritten, not inserted, so its length stays the
    // same and the odd byte can land on the sign, the point or any digit. The text has at least
    // one digit, so the remainder by its size is defined.
    if (rng() % 10 == 0) text[rng() % text.size()] = odd_bytes[rng() % odd_bytes.size()];
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: npos means the readers agreed. An agreed failure passes too, since its message begins
    // with "Invalid decimal".
    ASSERT_EQ(both_read(text).rfind("differs", 0), std::string::npos) << '"' << text << "\": " << both_read(text);
  }
}

// The sign flag is read directly because the text of a zero would not reveal it. Only the sign is
// dropped: the three fraction digits of "-0.000" stay as scale 3.
TEST(DecimalParse, ZeroIsNeverNegative) {
  EXPECT_FALSE(dec("-0").is_negative());
  EXPECT_FALSE(dec("-0.000").is_negative());
  EXPECT_EQ(dec("-0.000").scale(), 3u);
}

// The mantissas are given as numbers so that the writer is tested without the parser. The zeros
// inside a number matter most: 10^20 + 7 at scale 19 parts into a top of 10 and a low part of 7,
// which must be padded to 19 digits to give 10.0000000000000000007.
TEST(DecimalText, Table) {
  const struct {
    unsigned __int128 mantissa;
    uint32_t scale;
    bool negative;
    const char* expected;
  } cases[] = {
      {0, 0, false, "0"},
      {0, 2, false, "0.00"},
      {0, 2, true, "0.00"},
      {1, 3, true, "-0.001"},
      {150, 2, false, "1.50"},
      {100, 0, false, "100"},
      {123, 28, false, "0.0000000000000000000000000123"},
      {10000000000000000000u, 0, false, "10000000000000000000"},
      {static_cast<unsigned __int128>(10000000000000000000u) * 10 + 7, 19, false, "10.0000000000000000007"},
      {kMaxMantissa, 0, false, "79228162514264337593543950335"},
      {kMaxMantissa, 28, true, "-7.9228162514264337593543950335"},
      {kMaxMantissa, 10, false, "7922816251426433759.3543950335"},
      // Either side of 2^64, where the writer parts the mantissa into a top and 19 low digits.
      {18446744073709551615u, 0, false, "18446744073709551615"},
      {static_cast<unsigned __int128>(18446744073709551615u) + 1, 0, false, "18446744073709551616"},
      {static_cast<unsigned __int128>(10000000000000000000u) * 10, 28, false, "0.0000000100000000000000000000"},
      {static_cast<unsigned __int128>(10000000000000000000u) * 1000000000 + 1, 22, true,
       "-1000000.0000000000000000000001"},
      {static_cast<unsigned __int128>(10000000000000000000u) * 12, 19, false, "12.0000000000000000000"},
  };
  for (const auto& c : cases) {
    const auto d = Decimal::from_parts(c.mantissa, c.scale, c.negative);
    ASSERT_TRUE(d.has_value()) << c.expected;
    EXPECT_EQ(to_string(*d), c.expected);
    // append_decimal must add to what the string already holds, so the string starts with a prefix
    // that has to survive.
    std::string out = "x=";
    append_decimal(out, *d);
    EXPECT_EQ(out, std::string("x=") + c.expected);
  }
}

TEST(DecimalParts, RefusesOutOfRange) {
  // kMaxMantissa + 1 is 2^96 and 29 is one past the largest scale. Both are refused outright:
  // from_parts does not round to make a value fit, unlike the parser.
  EXPECT_FALSE(Decimal::from_parts(kMaxMantissa + 1, 0, false).has_value());
  EXPECT_FALSE(Decimal::from_parts(1, 29, false).has_value());
  // A zero given with a minus is accepted, not refused, and loses the sign.
  EXPECT_FALSE(Decimal::from_parts(0, 2, true)->is_negative());
  // The magnitude of the smallest int64_t, 9223372036854775808, is one more than the largest
  // int64_t, so it cannot be had by negating the value in its own type.
  EXPECT_EQ(to_string(Decimal::from_i64(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(to_string(Decimal::from_i64(-42)), "-42");
  EXPECT_EQ(to_string(Decimal::from_u64(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
}

// Comparison goes by value, whatever the scales. The hard rows pair equal mantissas at distant
// scales: bringing 2^96 - 1 from scale 0 to scale 28 needs about 189 bits, so an alignment done in
// 128 bits would give a wrong order.
TEST(DecimalCompare, Table) {
  const struct {
    const char* a;
    const char* b;
    int expected;  // sign of a - b
  } cases[] = {
      {"1.50", "1.5", 0},
      {"0", "-0.00", 0},
      {"-1", "1", -1},
      {"-2", "-1.5", -1},
      {"0.0000000000000000000000000001", "0", 1},
      {"-0.0000000000000000000000000001", "0", -1},
      {"1.0000000000", "1", 0},
      {"1.0000000001", "1", 1},
      {"79228162514264337593543950335", "7.9228162514264337593543950335", 1},
      {"79228162514264337593543950335", "7922816251.4264337593543950335", 1},
      {"-79228162514264337593543950335", "-7922816251.4264337593543950335", -1},
      {"-7922816251.426433759354395033", "-7922816251.4264337593543950335", 1},
  };
  for (const auto& c : cases) {
    const Decimal a = dec(c.a), b = dec(c.b);
    // The ordering is reduced to -1, 0 or 1 so that it can be compared with the table.
    EXPECT_EQ((a <=> b) == 0 ? 0 : ((a <=> b) < 0 ? -1 : 1), c.expected) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign. This also runs each pair with the larger scale on
    // the other side, without a second row.
    EXPECT_EQ((b <=> a) == 0 ? 0 : ((b <=> a) < 0 ? -1 : 1), -c.expected) << c.b << " vs " << c.a;
    // Equality is checked separately, since it can be a function of its own and must agree with
    // the ordering.
    EXPECT_EQ(a == b, c.expected == 0) << c.a << " == " << c.b;
  }
}

enum class Op { Add, Sub, Mul, Div };

// Both operands come from text, so a row sets their scales through trailing zeros. Results and
// errors come back as text from the same overload.
std::string apply(Op op, std::string_view a, std::string_view b) {
  switch (op) {
    case Op::Add:
      return shown(checked_add(dec(a), dec(b)));
    case Op::Sub:
      return shown(checked_sub(dec(a), dec(b)));
    case Op::Mul:
      return shown(checked_mul(dec(a), dec(b)));
    case Op::Div:
      return shown(checked_div(dec(a), dec(b)));
  }
  // Every enumerator returns inside the switch. This line only gives the function a value on the
  // path the language still allows, an Op outside the four.
  return "";
}

struct ArithmeticCase {
  Op op;
  const char* a;
  const char* b;
  const char* expected;
};

// The operands are printed with a neutral "op", so a failure message shows the two numbers but not
// which operation ran; the row itself tells that.
void run_table(const std::vector<ArithmeticCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(apply(c.op, c.a, c.b), c.expected) << c.a << " op " << c.b;
}

// The result takes the larger of the two scales, even when digits cancel: 0.1 + -0.1 is 0.0. Only
// a sum too wide for 96 bits gives digits up. 10000000000 plus 10^-28 ends at scale 18, because
// 10^10 * 10^18 = 10^28 fits and 10^29 does not. At scale 0 nothing is left to give up, and the
// tie 79228162514264337593543950335 + 0.5 rounds to 2^96 and overflows.
TEST(DecimalAddSub, Table) {
  run_table({
      {Op::Add, "1.5", "1.25", "2.75"},
      {Op::Add, "1.50", "1.5", "3.00"},
      {Op::Add, "-1", "1", "0"},
      {Op::Add, "0.1", "-0.1", "0.0"},
      {Op::Sub, "1", "1.00", "0.00"},
      {Op::Sub, "-1.5", "-1.5", "0.0"},
      {Op::Sub, "5", "7.5", "-2.5"},
      {Op::Sub, "-5", "2.25", "-7.25"},
      {Op::Add, "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
      // The exact sum does not fit at the larger scale: fewer fraction digits, rounded half to even once.
      {Op::Add, "10000000000", "0.0000000000000000000000000001", "10000000000.000000000000000000"},
      {Op::Add, "7.9228162514264337593543950335", "0.0000000000000000000000000001", "7.922816251426433759354395034"},
      {Op::Add, "79228162514264337593543950334", "0.5", "79228162514264337593543950334"},
      {Op::Sub, "79228162514264337593543950335", "-0.4", "79228162514264337593543950335"},
      {Op::Add, "79228162514264337593543950335", "-1", "79228162514264337593543950334"},
      // Aligned at scale 28 the difference is 2^128 - 1: the borrow runs through a whole 64-bit limb.
      {Op::Sub, "34028236693", "0.9061536536625392568231788545", "34028236692.093846346337460743"},
      {Op::Add, "79228162514264337593543950335", "1", "Addition overflowed"},
      {Op::Add, "79228162514264337593543950335", "0.5", "Addition overflowed"},
      {Op::Sub, "-79228162514264337593543950335", "1", "Subtraction overflowed"},
      {Op::Sub, "79228162514264337593543950335", "-79228162514264337593543950335", "Subtraction overflowed"},
  });
}

// Scales add up, so 1234.5 * 0.001 has scale 1 + 3 = 4, and trailing zeros stay, as in 1.50 * 2 =
// 3.00. Past scale 28 or past 96 bits, digits are dropped in one rounding. The square of
// 100000000000000.5 is 10^28 + 10^14 + 0.25 at scale 2; even one fraction digit would make it too
// wide, so both go. A product of 2^95 and 2 is exactly one past the limit.
TEST(DecimalMul, Table) {
  run_table({
      {Op::Mul, "1234.5", "0.001", "1.2345"},
      {Op::Mul, "1.50", "2", "3.00"},
      {Op::Mul, "-1.5", "2", "-3.0"},
      {Op::Mul, "-1.5", "-2", "3.0"},
      {Op::Mul, "-1.5", "0", "0.0"},
      {Op::Mul, "0.00000000000001", "0.00000000000001", "0.0000000000000000000000000001"},
      // Beyond 28 fraction digits: exact halves go to the even neighbour.
      {Op::Mul, "0.0000000000000000000000000005", "0.5", "0.0000000000000000000000000002"},
      {Op::Mul, "0.0000000000000000000000000015", "0.5", "0.0000000000000000000000000008"},
      {Op::Mul, "0.0000000000000000000000000025", "0.5", "0.0000000000000000000000000012"},
      {Op::Mul, "-0.0000000000000000000000000025", "0.5", "-0.0000000000000000000000000012"},
      {Op::Mul, "0.0000000000000000000000000025", "0.50000001", "0.0000000000000000000000000013"},
      {Op::Mul, "0.0000000000000000000000000001", "0.1", "0.0000000000000000000000000000"},
      // 28 dropped digits "5000000000000000000000000002": the top nine are exactly half, the rest decide.
      {Op::Mul, "0.5000000000000000000000000002", "1.0000000000000000000000000001", "0.5000000000000000000000000003"},
      {Op::Mul, "0.000000000000001", "0.000000000000001", "0.0000000000000000000000000000"},
      // Mantissas beyond 64 bits, and products that give up fraction digits to fit.
      {Op::Mul, "1.0000000000000000000001", "1.0000000000000000000001", "1.0000000000000000000002000000"},
      {Op::Mul, "7.9228162514264337593543950335", "10", "79.228162514264337593543950335"},
      {Op::Mul, "100000000000000.5", "100000000000000.5", "10000000000000100000000000000"},
      // floor(product / 10) is 2^96 - 1 and the dropped 5 rounds it up to 2^96: one more digit comes off, or
      // the product overflows when its scale has none left.
      {Op::Mul, "5723.5", "1384260723582848564576639.3", "7922816251426433759354395034"},
      {Op::Mul, "5723.5", "13842607235828485645766393", "Multiplication overflowed"},
      {Op::Mul, "79228162514264337593543950335", "1", "79228162514264337593543950335"},
      {Op::Mul, "79228162514264337593543950335", "2", "Multiplication overflowed"},
      {Op::Mul, "39614081257132168796771975168", "2", "Multiplication overflowed"},
      {Op::Mul, "1000000000000000", "1000000000000000", "Multiplication overflowed"},
  });
}

TEST(DecimalDiv, Table) {
  run_table({
      {Op::Div, "2", "13", "0.1538461538461538461538461538"},
      {Op::Div, "2", "3", "0.6666666666666666666666666667"},
      {Op::Div, "10", "3", "3.3333333333333333333333333333"},
      {Op::Div, "1000000", "3", "333333.33333333333333333333333"},
      {Op::Div, "1.50", "0.5", "3.0"},
      {Op::Div, "1.5", "0.50", "3"},
      {Op::Div, "1", "4", "0.25"},
      {Op::Div, "1", "1024", "0.0009765625"},
      {Op::Div, "6", "2", "3"},
      {Op::Div, "6.0", "2", "3.0"},
      {Op::Div, "0", "3", "0"},
      {Op::Div, "0.00", "3", "0.00"},
      {Op::Div, "-1", "3", "-0.3333333333333333333333333333"},
      {Op::Div, "1", "-8", "-0.125"},
      {Op::Div, "-0.0000000000000000000000000001", "3", "0.0000000000000000000000000000"},
      {Op::Div, "110", "100", "1.1"},
      {Op::Div, "1", "0.0000000000000000000000000001", "10000000000000000000000000000"},
      {Op::Div, "1.0000000000000000000000000000", "0.0000000000000000000000000003", "3333333333333333333333333333.3"},
      // Half-way quotients round to even; an exact half at the last place that fits.
      {Op::Div, "0.0000000000000000000000000005", "2", "0.0000000000000000000000000002"},
      {Op::Div, "0.0000000000000000000000000015", "2", "0.0000000000000000000000000008"},
      {Op::Div, "79228162514264337593543950335", "2", "39614081257132168796771975168"},
      {Op::Div, "79228162514264337593543950333", "2", "39614081257132168796771975166"},
      // Near 96 bits the quotient gains digits in smaller steps: 8 more here, not 9 and not none.
      {Op::Div, "554597137599850363157", "7", "79228162514264337593.85714286"},
      // Rounding the last gained digit up would overflow: one digit fewer, rounded from the exact value.
      {Op::Div, "55.459713759985036315480765235", "7", "7.922816251426433759354395034"},
      // Divisors 2^a * 5^b end every quotient, which takes just the digits it needs.
      {Op::Div, "35287.13", "25", "1411.4852"},
      {Op::Div, "1234.50", "0.5", "2469.0"},
      {Op::Div, "63118.75", "0.03125", "2019800"},
      {Op::Div, "1", "0.0000000000000000000000000008", "1250000000000000000000000000"},
      // Divisors of more than 64 bits.
      {Op::Div, "12.345678901234567890123456789", "9.876543210987654321098765432", "1.2499999886093750001423828125"},
      {Op::Div, "100", "2.2499999999999999999999999999", "44.444444444444444444444444446"},
      {Op::Div, "1", "1.0000000000000000000000000001", "0.9999999999999999999999999999"},
      {Op::Div, "79228162514264337593543950335", "0.1", "Division overflowed"},
      {Op::Div, "79228162514264337593543950335", "0.5", "Division overflowed"},
      {Op::Div, "1", "0", "Division by zero"},
      {Op::Div, "0", "0.00", "Division by zero"},
  });
}

// The three views differ most on negative values: -2.5 has floor -3, rounds to the even -2 and
// truncates to -2.
TEST(DecimalWholeNumbers, Table) {
  // An empty optional is the expected result when the whole number does not fit int64_t. The range
  // is tested after rounding: 9223372036854775807.5 has a floor that fits but rounds up out of
  // range, and -9223372036854775808.5 is the other way round. Truncation returns a Decimal and has
  // no such limit.
  const std::optional<int64_t> none;
  const struct {
    const char* value;
    std::optional<int64_t> floor;
    std::optional<int64_t> rounded;
    const char* truncated;
  } cases[] = {
      {"2.5", 2, 2, "2"},
      {"3.5", 3, 4, "3"},
      {"-2.5", -3, -2, "-2"},
      {"-3.5", -4, -4, "-3"},
      {"0.5", 0, 0, "0"},
      {"-0.5", -1, 0, "0"},
      {"2.5000000000000000000000000001", 2, 3, "2"},
      {"-7", -7, -7, "-7"},
      {"9223372036854775807", 9223372036854775807, 9223372036854775807, "9223372036854775807"},
      {"9223372036854775807.5", 9223372036854775807, none, "9223372036854775807"},
      {"9223372036854775808", none, none, "9223372036854775808"},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min(),
       "-9223372036854775808"},
      {"-9223372036854775808.5", none, std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {"-9223372036854775807.9", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min(),
       "-9223372036854775807"},
  };
  for (const auto& c : cases) {
    const Decimal d = dec(c.value);
    EXPECT_EQ(floor_to_i64(d), c.floor) << c.value;
    EXPECT_EQ(round_half_even_to_i64(d), c.rounded) << c.value;
    EXPECT_EQ(to_string(trunc(d)), c.truncated) << c.value;
    // Truncation must leave scale 0, not a whole value with zeros behind the point.
    EXPECT_EQ(trunc(d).scale(), 0u);
  }
  // The whole part of -0.5 is zero, so the minus has to go. The table compares only text, where a
  // leftover sign flag might not be seen.
  EXPECT_FALSE(trunc(dec("-0.5")).is_negative());
}

// Negation and absolute value keep the scale, and negating zero must not set the sign. Normalizing
// strips zeros behind the point only: 2.00 becomes 2, but 100 stays as it is because the scale
// cannot go below 0.
TEST(DecimalSigns, NegateAbsNormalize) {
  EXPECT_EQ(to_string(negate(dec("1.50"))), "-1.50");
  EXPECT_EQ(to_string(negate(dec("-1.50"))), "1.50");
  EXPECT_FALSE(negate(dec("0.00")).is_negative());
  EXPECT_EQ(to_string(abs(dec("-0.001"))), "0.001");
  EXPECT_EQ(to_string(normalize(dec("-1.500"))), "-1.5");
  EXPECT_EQ(to_string(normalize(dec("2.00"))), "2");
  EXPECT_EQ(to_string(normalize(dec("100"))), "100");
}

// The exponent moves the scale: 1.5e-3 has scale 1 + 3 = 4, and 1.50e1 has 2 - 1 = 1, hence 15.0.
// Once the exponent reaches the scale the result is a whole number, as in 1.5e3. Unlike the plain
// parser, this one does not round: 1e-29 and 0.1e-28 would need scale 29 and are refused instead
// of becoming zero.
TEST(DecimalScientific, Table) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1.5", "1.5"},
      {"0.0010", "0.0010"},
      {"1.5e-3", "0.0015"},
      {"1e-3", "0.001"},
      {"5e-2", "0.05"},
      {"1.50e1", "15.0"},
      {"1.5e3", "1500"},
      {"1.0e2", "100"},
      {"1E3", "1000"},
      {"1e+3", "1000"},
      {"1e0", "1"},
      {"1.5e-0", "1.5"},
      {"-1.5e2", "-150"},
      {"-0e5", "0"},
      {"1_0e2", "1000"},
      {"1e0000000000000000000000000005", "100000"},
      {"1e28", "10000000000000000000000000000"},
      {"7.9e27", "7900000000000000000000000000"},
      // The mantissa is multiplied before its scale comes off, so 79 * 10^28 must fit.
      {"7.9e28", "none"},
      {"1e-28", "0.0000000000000000000000000001"},
      {"1e29", "none"},
      {"1e-29", "none"},
      {"0.1e-28", "none"},
      {"8e28", "none"},
      {"1e", "none"},
      {"1e+", "none"},
      {"1e1.5", "none"},
      {"1e 1", "none"},
      {"e5", "none"},
      {"1x5", "none"},
      {"1e5e3", "none"},
      {"1.2.3e1", "none"},
      {"", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(parse_decimal_scientific(c.text)), c.expected) << c.text;
}

// The decimal comes from the shortest digits that identify the double, so 0.1 + 0.2 keeps its
// 0.30000000000000004. The text keeps the minus of -0.0 and the decimal drops it; 1e-30 is written
// out in full as text, but rounds to a zero with 28 fraction digits as a decimal.
TEST(DecimalJsonDouble, Table) {
  const struct {
    double value;
    const char* text;
    const char* decimal;
  } cases[] = {
      {0.1, "0.1", "0.1"},
      {1e-7, "0.0000001", "0.0000001"},
      {100.0, "100", "100"},
      {-2.5, "-2.5", "-2.5"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {123456.789, "123456.789", "123456.789"},
      {1e21, "1000000000000000000000", "1000000000000000000000"},
      // Shortest significant digits, padded with zeros: not the exact binary value's digits.
      {18446744073709551616.0, "18446744073709552000", "18446744073709552000"},
      {1e28, "10000000000000000000000000000", "10000000000000000000000000000"},
      {1.5e-5, "0.000015", "0.000015"},
      {-0.0, "-0", "0"},
      {1e-30, "0.000000000000000000000000000001", "0.0000000000000000000000000000"},
      {1.5e300, nullptr, "none"},
  };
  for (const auto& c : cases) {
    // A null text marks a row that checks only the decimal. The test is needed because comparing a
    // std::string with a null pointer is undefined.
    if (c.text != nullptr) {
      EXPECT_EQ(shortest_double_text(c.value), c.text);
    }
    EXPECT_EQ(shown(decimal_from_json_double(c.value)), c.decimal) << c.value;
  }
  // The largest double is 1.7976931348623157e308: 17 significant digits and then zeros up to 309
  // places.
  const std::string max_text = shortest_double_text(std::numeric_limits<double>::max());
  EXPECT_EQ(max_text.size(), 309u);
  EXPECT_EQ(max_text.substr(0, 17), "17976931348623157");
  const std::string tiny = shortest_double_text(-std::numeric_limits<double>::denorm_min());
  // The smallest double has the shortest form 5e-324, so its one digit stands in place 324, after
  // 323 zeros.
  EXPECT_EQ(tiny, "-0." + std::string(323, '0') + "5");
}

// The comparison is exact, with no tolerance, so even a change in the last bit fails.
// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes down to the even 2^53; 2^53
// + 3 goes up to 2^53 + 4.
TEST(DecimalToDouble, Table) {
  const struct {
    const char* value;
    double expected;
  } cases[] = {
      {"0", 0.0},
      {"0.00", 0.0},
      {"0.1", 0.1},
      {"-0.1", -0.1},
      {"1.1", 1.1},
      {"-2.50", -2.5},
      {"123.456", 123.456},
      // Integers take the nearest double, ties to even.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"79228162514264337593543950335", 79228162514264337593543950336.0},
      {"-79228162514264337593543950335", -79228162514264337593543950336.0},
      // Re-rounding at 10^28 moves these off the nearest double; that is the recipe's result.
      {"0.3333333333333333333333333333", 0.33333333333333337},
      {"0.0000000000000000000000000001", 1.0000000000000001e-28},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_to_double(dec(c.value)), c.expected) << c.value;
}

// This conversion keeps 15 or 16 digits, so binary noise goes away: 0.1 + 0.2 becomes 0.3. For 1/3
// the 16 digits 3333333333333333 are below 2^52 and stay; for 2/3 the 16 digits 6666666666666667
// are not, so 15 remain. Zeros at the end are not kept, and a value too small for scale 28 is a
// plain 0. 79228162514264328797450928128 is 2^96 - 2^43, the last double below 2^96; 2^96 itself
// already gives none.
TEST(DecimalFromDouble, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {-2.5, "-2.5"},
      {-123.456, "-123.456"},
      {0.07, "0.07"},
      {2.675, "2.675"},
      {12345678.9, "12345678.9"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {123456789.12345679, "123456789.1234568"},
      {1e15 + 0.25, "1000000000000000"},
      {1e20, "100000000000000000000"},
      // Digits taken as a whole number must stay below 2^52 = 4503599627370496 while fraction digits remain.
      {0.4503599627370495, "0.4503599627370495"},
      {0.4503599627370496, "0.45035996273705"},
      {4503599627370495.5, "4503599627370496"},
      {4503599627370497.0, "4503599627370497"},
      // The 28th fraction digit is the last one kept; a value with none left becomes 0.
      {1e-28, "0.0000000000000000000000000001"},
      {5e-29, "0"},
      {1.5e-28, "0.0000000000000000000000000002"},
      {3.5e-28, "0.0000000000000000000000000004"},
      {1e-30, "0"},
      {std::numeric_limits<double>::denorm_min(), "0"},
      // The top of the range.
      {39614081257132168796771975168.0, "39614081257132168796771975168"},
      {79228162514264328797450928128.0, "79228162514264328797450928128"},
      {-79228162514264328797450928128.0, "-79228162514264328797450928128"},
      {79228162514264337593543950336.0, "none"},
      {1e30, "none"},
      {-1e300, "none"},
      {std::numeric_limits<double>::max(), "none"},
      {inf, "none"},
      {-inf, "none"},
      {std::numeric_limits<double>::quiet_NaN(), "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(decimal_from_double(c.value)), c.expected) << c.value;
  // The row for -0.0 compares only text, so the sign flag is checked here.
  EXPECT_FALSE(decimal_from_double(-0.0)->is_negative());
}

// The Sharpe ratio of the equity curve 100, 110, 99, 108.9 as the metrics compute it: decimal returns,
// decimal_to_double, sample deviation with divisor n - 2, then decimal_from_double.
TEST(DecimalMetricConversions, SharpeRatio) {
  const std::vector<Decimal> equity = {dec("100"), dec("110"), dec("99"), dec("108.9")};
  std::vector<double> returns;
  // Each return needs the point before it, so four equity points give three returns: 10 / 100, -11
  // / 110 and 9.9 / 99.
  for (size_t i = 1; i < equity.size(); ++i) {
    const auto change = checked_sub(equity[i], equity[i - 1]);
    const auto ratio = checked_div(*change, equity[i - 1]);
    // The quotient must be known to hold a value before it is dereferenced on the next line.
    ASSERT_TRUE(ratio.has_value());
    returns.push_back(decimal_to_double(*ratio));
  }
  // Exact equality is intended: the decimal quotients are exactly 0.1 and -0.1, and their
  // conversion must give the same doubles as the literals.
  EXPECT_EQ(returns, (std::vector<double>{0.1, -0.1, 0.1}));
  double sum = 0;
  for (const double r : returns) sum += r;
  const double mean = sum / static_cast<double>(returns.size());
  double squares = 0;
  for (const double r : returns) squares += (r - mean) * (r - mean);
  // With four equity points the divisor is 2, one less than the number of returns. The squares add
  // up to about 0.026667, so the deviation is about 0.11547 against a mean of about 0.03333.
  const double deviation = std::sqrt(squares / static_cast<double>(equity.size() - 2));
  const double sharpe = mean / deviation * 15.874507866387544;
  // The result has 15 digits because a sixteenth would make the whole number 4582575694955840 or
  // near it, which is above 2^52 = 4503599627370496. Reordering the floating-point steps above
  // could change the last digits.
  EXPECT_EQ(shown(decimal_from_double(sharpe)), "4.58257569495584");
}

// Initial cash 1 000 000, final equity 1 100 000 over 365 days.
TEST(DecimalMetricConversions, CompoundAnnualGrowthRate) {
  const auto ratio = checked_div(dec("1100000"), dec("1000000"));
  // Stops the test before the ratio, exactly 1.1 here, is dereferenced below.
  ASSERT_TRUE(ratio.has_value());
  const double years = 365.0 / 365.25;
  // 365 days are slightly less than a year of 365.25, so the exponent is about 1.000685 and the
  // growth comes out a little above the plain 10 percent.
  const double cagr = std::pow(decimal_to_double(*ratio), 1.0 / years) - 1.0;
  // All 16 digits stay this time, since 1000718113835106 is below 2^52.
  EXPECT_EQ(shown(decimal_from_double(cagr)), "0.1000718113835106");
}

}  // namespace
}  // namespace kelvatro
