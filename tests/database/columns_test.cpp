// The column decoders accept exactly one storage class and form each; every refusal is a Database error
// whose text names the stored type, the column's position and (for conversions) the wrapped failure.
#include "database/columns.h"

#include <gtest/gtest.h>

#include "model/market.h"
#include "tests/support/migrated_database.h"

namespace kelvatro {
namespace {

// One overload per type a decoder can return, so a single expected string can check the value and
// its type's text form together.
std::string describe(std::int64_t v) { return std::to_string(v); }
std::string describe(std::int32_t v) { return std::to_string(v); }
std::string describe(bool v) { return v ? "true" : "false"; }
// The quotes keep text apart from other results: an empty string shows as '' and cannot be
// mistaken for "absent", and text '42' differs from the integer 42.
std::string describe(const std::string& v) { return "'" + v + "'"; }
std::string describe(const Date& v) { return format_date(v); }
std::string describe(const Decimal& v) { return to_string(v); }
std::string describe(const DateTime& v) { return format_datetime_sql(v); }
// Keep this template below the plain overloads. Argument-dependent lookup does not search this
// namespace for std::string or the built-in types, so describe(*v) finds only the overloads for
// them declared above it.
template <class T>
std::string describe(const std::optional<T>& v) {
  return v ? describe(*v) : "absent";
}

// Runs "SELECT 0 AS first, <stored> AS c" and decodes position 1 with `decode`; returns the decoded
// value's text form or "error: <text>".
template <class Decode>
std::string decode_stored(sqlite3* db, const std::string& stored, Decode decode) {
  // The leading 0 moves the tested value to position 1, so a decoder that ignored its index would
  // read an integer 0 instead. The stored argument is spliced in as an SQL expression, so text
  // needs its own quotes: "42" yields an Integer, "'42'" yields Text.
  auto query = prepare(db, "SELECT 0 AS first, " + stored + " AS c");
  if (!query) return "prepare: " + query.error().text;
  // value_or(false) folds a failed step and an empty result into the same answer.
  if (!step(query->get()).value_or(false)) return "no row";
  auto value = decode(query->get(), 1);
  if (!value) {
    // A refusal by a decoder is not an SQLite failure, so its database_code must be 0; any other
    // kind or code shows up as a mismatch in the calling test.
    if (value.error().kind != AppErrorKind::Database || value.error().database_code != 0) return "wrong error kind";
    return "error: " + value.error().text;
  }
  return describe(*value);
}

// GoogleTest builds a new fixture for each test, so each one gets its own empty in-memory
// database. No tables are needed because the queries select literals.
class ColumnDecoders : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    connection.reset(raw);
  }
  Connection connection;
};

const std::string kType = "error: Invalid column type ";
// Position 1 is fixed in this text because decode_stored puts the value there; the two must change
// together.
const std::string kConversion = "error: Conversion error from type Text at index: 1, ";

TEST_F(ColumnDecoders, Integers) {
  sqlite3* db = connection.get();
  EXPECT_EQ(decode_stored(db, "42", read_int64_column), "42");
  // The smallest 64-bit value, which must come back as an Integer and not as a rounded Real.
  EXPECT_EQ(decode_stored(db, "-9223372036854775808", read_int64_column), "-9223372036854775808");
  EXPECT_EQ(decode_stored(db, "NULL", read_int64_column), kType + "Null at index: 1, name: c");
  // SQLite's own column functions would turn '42' into 42 without complaint, so the refusal has to
  // come from checking the storage class first.
  EXPECT_EQ(decode_stored(db, "'42'", read_int64_column), kType + "Text at index: 1, name: c");
  // A Real is refused even when it holds a whole number.
  EXPECT_EQ(decode_stored(db, "4.0", read_int64_column), kType + "Real at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "X'2A'", read_int64_column), kType + "Blob at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "2147483647", read_int32_column), "2147483647");
  EXPECT_EQ(decode_stored(db, "-2147483648", read_int32_column), "-2147483648");
  // One above the 32-bit maximum of 2147483647. The storage class is right here, so the error
  // reports the value rather than a type and column name.
  EXPECT_EQ(decode_stored(db, "2147483648", read_int32_column),
            "error: Integral value out of range at index: 1, value: 2147483648");
  EXPECT_EQ(decode_stored(db, "'7'", read_int32_column), kType + "Text at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "NULL", read_optional_int64_column), "absent");
  EXPECT_EQ(decode_stored(db, "7", read_optional_int64_column), "7");
  // The optional form loosens the rule for NULL alone; a wrong storage class is still an error,
  // not "absent".
  EXPECT_EQ(decode_stored(db, "'7'", read_optional_int64_column), kType + "Text at index: 1, name: c");
}

TEST_F(ColumnDecoders, Flags) {
  sqlite3* db = connection.get();
  EXPECT_EQ(decode_stored(db, "0", read_flag_column), "false");
  EXPECT_EQ(decode_stored(db, "1", read_flag_column), "true");
  // Any nonzero integer counts as true, not just 1.
  EXPECT_EQ(decode_stored(db, "2", read_flag_column), "true");
  EXPECT_EQ(decode_stored(db, "'1'", read_flag_column), kType + "Text at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "NULL", read_flag_column), kType + "Null at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "-1", read_int32_flag_column), "true");
  // 4294967296 is 2^32, whose low 32 bits are all zero. Plain truncation would read it as false,
  // so the range check must come before the test for zero.
  EXPECT_EQ(decode_stored(db, "4294967296", read_int32_flag_column),
            "error: Integral value out of range at index: 1, value: 4294967296");
}

TEST_F(ColumnDecoders, TextMustBeTextAndUtf8) {
  sqlite3* db = connection.get();
  EXPECT_EQ(decode_stored(db, "'トヨタ'", read_text_column), "'トヨタ'");
  EXPECT_EQ(decode_stored(db, "''", read_text_column), "''");
  EXPECT_EQ(decode_stored(db, "NULL", read_text_column), kType + "Null at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "12", read_text_column), kType + "Integer at index: 1, name: c");
  // The byte 0x41 would be a valid "A", but a Blob is refused by class before its content matters.
  EXPECT_EQ(decode_stored(db, "X'41'", read_text_column), kType + "Blob at index: 1, name: c");
  // CAST relabels the bytes as Text without validating them. 0x41 is fine at index 0, while 0xFF
  // can never occur in UTF-8, so the error points to index 1.
  EXPECT_EQ(decode_stored(db, "CAST(X'41FF42' AS TEXT)", read_text_column),
            kConversion + "invalid utf-8 sequence of 1 bytes from index 1");
  // 0xE3 opens a three-byte sequence, but only 0x82 follows before the text ends, hence
  // "incomplete" rather than "invalid".
  EXPECT_EQ(decode_stored(db, "CAST(X'41E382' AS TEXT)", read_text_column),
            kConversion + "incomplete utf-8 byte sequence from index 1");
  EXPECT_EQ(decode_stored(db, "NULL", read_optional_text_column), "absent");
  EXPECT_EQ(decode_stored(db, "'x'", read_optional_text_column), "'x'");
  EXPECT_EQ(decode_stored(db, "1", read_optional_text_column), kType + "Integer at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "CAST(X'FF' AS TEXT)", read_optional_text_column),
            kConversion + "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST_F(ColumnDecoders, DatesAndTimestamps) {
  sqlite3* db = connection.get();
  EXPECT_EQ(decode_stored(db, "'2024-03-01'", read_date_column), "2024-03-01");
  // 2024 is a leap year, yet February still ends on the 29th. The expected wording comes from
  // date_parse_error_text, so rewording a message there does not break these checks.
  EXPECT_EQ(decode_stored(db, "'2024-02-30'", read_date_column),
            kConversion + std::string(date_parse_error_text(DateParseError::Impossible)));
  // A timestamp in a date column is refused, not cut down to its first ten characters.
  EXPECT_EQ(decode_stored(db, "'2024-03-01 10:00:00'", read_date_column),
            kConversion + std::string(date_parse_error_text(DateParseError::TooLong)));
  EXPECT_EQ(decode_stored(db, "20240301", read_date_column), kType + "Integer at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "NULL", read_date_column), kType + "Null at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "NULL", read_optional_date_column), "absent");
  EXPECT_EQ(decode_stored(db, "'2024/03/01'", read_optional_date_column),
            kConversion + std::string(date_parse_error_text(DateParseError::Invalid)));
  EXPECT_EQ(decode_stored(db, "'2024-03-01 09:30:05'", read_timestamp_column), "2024-03-01 09:30:05");
  EXPECT_EQ(decode_stored(db, "'2024-03-01'", read_timestamp_column),
            kConversion + std::string(date_parse_error_text(DateParseError::TooShort)));
  EXPECT_EQ(decode_stored(db, "NULL", read_optional_timestamp_column), "absent");
  EXPECT_EQ(decode_stored(db, "5", read_optional_timestamp_column), kType + "Integer at index: 1, name: c");
}

TEST_F(ColumnDecoders, DecimalsAreTextKeepingTheirScale) {
  sqlite3* db = connection.get();
  // The trailing zero must survive: 1.50 and 1.5 are equal as numbers but differ in scale.
  EXPECT_EQ(decode_stored(db, "'1.50'", read_decimal_column), "1.50");
  EXPECT_EQ(decode_stored(db, "'-0.001'", read_decimal_column), "-0.001");
  // Without quotes SQLite stores a Real, which cannot carry a scale, so it is refused instead of
  // converted.
  EXPECT_EQ(decode_stored(db, "1.5", read_decimal_column), kType + "Real at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "15", read_decimal_column), kType + "Integer at index: 1, name: c");
  EXPECT_EQ(decode_stored(db, "'abc'", read_decimal_column),
            kConversion + std::string(decimal_parse_error_text(parse_decimal("abc").error())));
  EXPECT_EQ(decode_stored(db, "''", read_decimal_column),
            kConversion + std::string(decimal_parse_error_text(parse_decimal("").error())));
  EXPECT_EQ(decode_stored(db, "NULL", read_optional_decimal_column), "absent");
  EXPECT_EQ(decode_stored(db, "'0.10'", read_optional_decimal_column), "0.10");
}

TEST_F(ColumnDecoders, EnumerationTextsMatchExactly) {
  sqlite3* db = connection.get();
  // describe has no overload for the enumeration, so this adapter turns the decoded value into
  // text and passes a decoding error through unchanged.
  auto source_type = [](sqlite3_stmt* row, int index) -> AppResult<std::string> {
    auto value = read_enum_column(row, index, parse_data_source_type);
    if (!value) return std::unexpected(value.error());
    return std::string(data_source_type_json_text(*value));
  };
  // The stored spelling and the JSON spelling differ, so this result shows that the text was
  // parsed and not just copied.
  EXPECT_EQ(decode_stored(db, "'custom_csv'", source_type), "'CustomCsv'");
  EXPECT_EQ(decode_stored(db, "'yahoo'", source_type), kConversion + "Unknown source type: yahoo");
  EXPECT_EQ(decode_stored(db, "'Custom_csv'", source_type), kConversion + "Unknown source type: Custom_csv");
  EXPECT_EQ(decode_stored(db, "3", source_type), kType + "Integer at index: 1, name: c");
}

TEST_F(ColumnDecoders, ColumnReaderKeepsTheFirstFailure) {
  // Columns 0 and 1 decode, column 2 fails on NULL, and column 3 would decode if it were still
  // read.
  auto query = prepare(connection.get(), "SELECT 1, 'x', NULL, 'y'");
  ASSERT_TRUE(query.has_value());
  ASSERT_TRUE(step(query->get()).value_or(false));
  std::int64_t first = 0;
  std::string second, third, fourth;
  ColumnReader reader(query->get());
  reader.read(first, read_int64_column, 0);
  reader.read(second, read_text_column, 1);
  reader.read(third, read_text_column, 2);
  reader.read(fourth, read_text_column, 3);
  auto result = reader.finish(first);
  ASSERT_FALSE(result.has_value());
  // The column has no alias, so SQLite names it after its expression, NULL. The "error: " prefix
  // is absent because decode_stored is not involved.
  EXPECT_EQ(result.error().text, "Invalid column type Null at index: 2, name: NULL");
  EXPECT_EQ(fourth, "") << "reads after the failure are skipped";
}

}  // namespace
}  // namespace kelvatro
