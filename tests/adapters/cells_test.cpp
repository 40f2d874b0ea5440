// The shared cell readers: instrument codes, date, price and volume cells, validate_ohlc, and the display
// texts of the import errors.
#include "adapters/cells.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::dec;

// "OK:<value>" or the error's display text, so a table row shows both outcomes.
template <class T>
std::string outcome(const std::expected<T, ImportError>& result) {
  // Going through import_error_message means an expected string checks the kind of error together
  // with the row, column and cell text it holds, so one comparison covers them all.
  if (!result) return import_error_message(result.error());
  // The branches must be if constexpr: the ones not chosen are discarded for the given T, so
  // std::to_string is not compiled for a std::string, which it has no overload for.
  if constexpr (std::is_same_v<T, Date>) {
    return "OK:" + format_date(*result);
  } else if constexpr (std::is_same_v<T, Decimal>) {
    // The decimal's own scale shows in this text, which is how a table row can tell 1234.50 from
    // 1234.5.
    return "OK:" + to_string(*result);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "OK:" + *result;
  } else {
    return "OK:" + std::to_string(*result);
  }
}

// The rows fix the order of the steps. The empty check sees the trimmed text before a suffix is
// dropped, so "" is refused while ".T" becomes an empty remainder and then 0. Suffixes are matched
// before upper-casing, otherwise "7203.Us" would turn into "7203.US" and lose its ending. Leading
// zeros go last, leaving a single 0 for "000".
TEST(NormalizeInstrumentCode, Table) {
  struct Case {
    std::string code, expected;
  };
  const Case cases[] = {
      {"7203.T", "OK:7203"},
      {"  7203.t  ", "OK:7203"},
      {"\u30007203\u3000", "OK:7203"},
      {"0001", "OK:1"},
      {"000", "OK:0"},
      {".T", "OK:0"},
      {"aapl.us", "OK:AAPL"},
      {"AAPL.US", "OK:AAPL"},
      {"brk.b", "OK:BRK.B"},
      {"7203.Us", "OK:7203.US"},  // a suffix in another case is kept
      {"X.NASDAQ", "OK:X"},
      {"IBM.NYSE", "OK:IBM"},
      {"1234.T.T", "OK:1234.T"},  // at most one suffix
      {"0123A", "OK:0123A"},      // zeros are dropped only from all-digit codes
      {"ß", "OK:SS"},             // full Unicode upper-casing before the ASCII check
      {"", "Invalid instrument code: empty"},
      {" \u3000 ", "Invalid instrument code: empty"},
      {" 72 03", "Invalid instrument code:  72 03"},  // held as sent, leading space included
      {"\uff17\uff12\uff10\uff13", "Invalid instrument code: \uff17\uff12\uff10\uff13"},  // full-width digits
      {"72-03.T", "Invalid instrument code: 72-03.T"},
      {"トヨタ", "Invalid instrument code: トヨタ"},
  };
  // The raw code is streamed after the check because the outcome alone may not tell which row
  // failed: two rows expect OK:AAPL and two expect the same empty-code message.
  for (const auto& c : cases) EXPECT_EQ(outcome(normalize_instrument_code(c.code)), c.expected) << c.code;
}

// Full-width digits are read here, unlike in instrument codes, where they are refused. Month 13
// and 30 February have the right shape but fail because no such day exists, and a missing final 日
// fails too.
TEST(DateCells, JapaneseDates) {
  struct Case {
    std::string cell, expected;
  };
  const Case cases[] = {
      {"２０２４年１月５日", "OK:2024-01-05"},
      {"2024年01月05日", "OK:2024-01-05"},
      {" 2024年1月5日\u3000", "OK:2024-01-05"},
      {"2024年13月5日", "Date parse error at row 7: 2024年13月5日"},
      {"2024年2月30日", "Date parse error at row 7: 2024年2月30日"},
      {"2024年1月5", "Date parse error at row 7: 2024年1月5"},
      {" 2024/01/05 ", "Date parse error at row 7:  2024/01/05 "},  // the cell as given, untrimmed
      {"", "Date parse error at row 7: "},
  };
  // The row number 7 takes no part in the reading; it is passed in only so that the error can
  // carry it.
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_japanese_date(c.cell, 7)), c.expected) << c.cell;
}

// The pattern alone decides the field order: "01/05/2024" under month-first and "05/01/2024" under
// day-first both give 5 January. Blanks around the cell are dropped and single digits are
// accepted, but the rest must match to its end, so a trailing time is an error and not ignored.
TEST(DateCells, PatternedDates) {
  struct Case {
    std::string cell, pattern, expected;
  };
  const Case cases[] = {
      {"2024-1-5", "%Y-%m-%d", "OK:2024-01-05"},
      {" 2024-01-05 ", "%Y-%m-%d", "OK:2024-01-05"},
      {"2024-01-05 00:00:00", "%Y-%m-%d", "Date parse error at row 3: 2024-01-05 00:00:00"},
      {"2024/01/05", "%Y/%m/%d", "OK:2024-01-05"},
      {"01/05/2024", "%m/%d/%Y", "OK:2024-01-05"},
      {"05/01/2024", "%d/%m/%Y", "OK:2024-01-05"},
      {"2024/02/30", "%Y/%m/%d", "Date parse error at row 3: 2024/02/30"},
      {"2024/01", "%Y/%m/%d", "Date parse error at row 3: 2024/01"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_date_field(c.cell, 3, c.pattern)), c.expected) << c.cell;
}

// A no-trade mark and an unreadable number are separate errors, and callers depend on the
// difference: the custom parser skips a no-trade row without a warning but reports a bad number.
// The marks are compared after trimming and by exact spelling, so " n/a " matches and "N/a" does
// not. An empty cell is a bad number, not a no-trade mark.
TEST(PriceCells, Table) {
  struct Case {
    std::string cell, expected;
  };
  const Case cases[] = {
      {"1,234.50", "OK:1234.50"},  // the written scale is kept
      {"100", "OK:100"},
      {" 99.5 ", "OK:99.5"},
      {"-1.25", "OK:-1.25"},
      {"+3", "OK:3"},
      {"1,2,3", "OK:123"},  // commas removed anywhere
      {"-", "No trade data at row 4"},
      {"--", "No trade data at row 4"},
      {"NA", "No trade data at row 4"},
      {"N/A", "No trade data at row 4"},
      {" n/a ", "No trade data at row 4"},
      {"N/a", "Number parse error at row 4, column close: N/a"},
      {"", "Number parse error at row 4, column close: "},
      {"1e3", "Number parse error at row 4, column close: 1e3"},
      {"1_000", "Number parse error at row 4, column close: 1_000"},
      {"$100", "Number parse error at row 4, column close: $100"},
      {"1.2.3", "Number parse error at row 4, column close: 1.2.3"},
      {"null", "Number parse error at row 4, column close: null"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_price_field(c.cell, 4, "close")), c.expected) << c.cell;
  // Scale is the count of digits after the point, 2 for the written 50. It is checked on the value
  // itself, so the result does not rest on the text formatting alone.
  EXPECT_EQ(parse_price_field("1,234.50", 4, "close")->scale(), 2u);
}

// This reader takes whole numbers only, and a lone sign or an empty cell is an error. Both ends of
// the 64-bit range must read: the lowest value has no positive counterpart, so code that parses
// the digits first and negates afterwards would lose it. One above the highest value is refused,
// not wrapped.
TEST(VolumeCells, Plain) {
  struct Case {
    std::string cell, expected;
  };
  const Case cases[] = {
      {"+1,000", "OK:1000"},
      {"-5", "OK:-5"},  // read here, refused by validate_ohlc
      {" 12,345 ", "OK:12345"},
      {"9223372036854775807", "OK:9223372036854775807"},
      {"-9223372036854775808", "OK:-9223372036854775808"},
      {"9223372036854775808", "Number parse error at row 9, column volume: 9223372036854775808"},
      {"1.5", "Number parse error at row 9, column volume: 1.5"},
      {"", "Number parse error at row 9, column volume: "},
      {"-", "Number parse error at row 9, column volume: -"},
      {"+", "Number parse error at row 9, column volume: +"},
      {" 1,5x ", "Number parse error at row 9, column volume:  1,5x "},  // the cell as given
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_volume_field(c.cell, 9)), c.expected) << c.cell;
}

// Here "-" and blank cells mean zero, where the plain reader refuses them. With a suffix of either
// case the number is scaled before the fraction is cut: 1.2345 times 1000 is 1234.5, giving 1234,
// and the negative gives -1234, not -1235. 9999999999B is close to 10^19, above the 64-bit limit
// of about 9.22 * 10^18. Without a suffix a fraction is refused, so "1.5" fails although "1.5K"
// reads.
TEST(VolumeCells, Abbreviated) {
  struct Case {
    std::string cell, expected;
  };
  const Case cases[] = {
      {"1.5K", "OK:1500"},
      {"2M", "OK:2000000"},
      {"0.5b", "OK:500000000"},
      {"1.2345K", "OK:1234"},  // truncated toward zero
      {"-1.5K", "OK:-1500"},
      {"-1.2345k", "OK:-1234"},
      {"12,345", "OK:12345"},
      {"1,234.5K", "OK:1234500"},
      {"-", "OK:0"},
      {"", "OK:0"},
      {" ", "OK:0"},
      {"K", "Number parse error at row 2, column volume: K"},
      {" xK ", "Number parse error at row 2, column volume:  xK "},
      {"9999999999B", "Number parse error at row 2, column volume: 9999999999B"},  // beyond 64 bits
      // A plain volume fails with the cleaned cell, not the cell as given.
      {" 1,5x ", "Number parse error at row 2, column volume: 15x"},
      {"1.5", "Number parse error at row 2, column volume: 1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_abbreviated_volume(c.cell, 2)), c.expected) << c.cell;
}

// Prices compare by value, not by scale: a high of 100 satisfies an open of 100.00. The messages
// still print the written scale, as in "Low (100.50)". Equality passes on both bounds, so a flat
// day with four equal prices is valid.
TEST(ValidateOhlc, ChecksInOrder) {
  struct Case {
    const char *open, *high, *low, *close;
    std::int64_t volume;
    // No value means the row passed; otherwise this is the full text of the first check that
    // failed.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"100", "103", "101", "102", 0, "Low (101) must be <= Open (100) and Close (102)"},
      {"100", "99", "97", "98", 0, "High (99) must be >= Open (100) and Close (98)"},
      {"100", "101", "99", "100", -1, "Volume (-1) must be >= 0"},
      {"100", "100", "100", "100", 0, std::nullopt},
      {"100.00", "100", "99.50", "100.0", 5, std::nullopt},
      {"100.00", "100", "100.50", "101.0", 5, "Low (100.50) must be <= Open (100.00) and Close (101.0)"},
      // The low check comes first even when high is wrong too.
      {"100", "90", "101", "102", -1, "Low (101) must be <= Open (100) and Close (102)"},
  };
  for (const auto& c : cases) {
    // The prices go in as open, high, low, close. All four have the same type, so a swapped pair
    // would compile and only show up as wrong messages.
    ParsedPriceRow row{Date::from_ymd(2024, 1, 5), dec(c.open), dec(c.high), dec(c.low), dec(c.close), c.volume};
    EXPECT_EQ(validate_ohlc(row), c.expected) << c.open << " " << c.high << " " << c.low << " " << c.close;
  }
}

// The prices are tested in the order open, high, low, close and the first failure is returned, so
// a row of four zeros names only Open. Zero fails as well as negative values, while a volume of 0
// plays no part.
TEST(CheckPositivePrices, FirstPriceNotAboveZero) {
  const Decimal one = Decimal::from_i64(1);
  const Decimal minus_one = Decimal::from_i64(-1);
  struct Case {
    ParsedPriceRow row;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{{}, one, one, one, one, 0}, std::nullopt},
      {{{}, Decimal{}, Decimal{}, Decimal{}, Decimal{}, 0}, "Open (0) must be > 0"},
      {{{}, one, Decimal{}, one, one, 0}, "High (0) must be > 0"},
      {{{}, one, one, minus_one, one, 0}, "Low (-1) must be > 0"},
      {{{}, one, one, one, minus_one, 0}, "Close (-1) must be > 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_positive_prices(c.row), c.expected);
}

// The whole user-visible text is fixed here, since other tests and the row warnings embed it. For
// no_readable_row the number in brackets is the length of the list passed in, two here, and the
// entries follow on lines of their own.
TEST(ImportErrorMessage, DisplayTexts) {
  struct Case {
    ImportError error;
    std::string expected;
  };
  const Case cases[] = {
      {ImportError::encoding("x"), "Encoding detection failed: x"},
      {ImportError::date_parse(12, "2024/13/01"), "Date parse error at row 12: 2024/13/01"},
      {ImportError::number_parse(12, "close", "abc"), "Number parse error at row 12, column close: abc"},
      {ImportError::no_trade_data(12), "No trade data at row 12"},
      {ImportError::ohlc(12, "Volume (-1) must be >= 0"), "OHLC validation error at row 12: Volume (-1) must be >= 0"},
      {ImportError::unknown_format(), "Unknown CSV format: could not detect source type from header"},
      {ImportError::invalid_instrument_code("empty"), "Invalid instrument code: empty"},
      {ImportError::duplicate_column(3), "Duplicate column assignment: column 3 assigned to multiple fields"},
      {ImportError::empty_csv(), "Empty CSV: no data rows found"},
      {ImportError::no_readable_row("Investing.com", {"Row 2: a", "Row 3: b"}),
       "Recognised as Investing.com by its header, but none of its rows could be read (2 skipped)\nRow 2: a\nRow 3: b"},
  };
  for (const auto& c : cases) EXPECT_EQ(import_error_message(c.error), c.expected);
}

}  // namespace
}  // namespace kelvatro
