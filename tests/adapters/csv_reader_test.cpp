// The shared CSV reader: record ends, blank lines, quoting (including the malformed cases, whose reading
// is pinned here), delimiters and record lengths.
#include "adapters/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvatro {
namespace {

using Records = std::vector<std::vector<std::string>>;

// A CRLF pair is one line end, not two. Quoting is recognised only at the start of a field: a
// quote further in is plain text, and after the closing quote the rest of the field is taken
// literally. A line is dropped when none of its fields holds a visible character, with one
// exception: a line that has no delimiter but holds blanks or an empty quoted field stays a
// record.
TEST(CsvReader, RecordsAndFields) {
  struct Case {
    const char* what;
    std::string text;
    Records expected;
  };
  const Case cases[] = {
      {"empty text", "", {}},
      {"only line ends", "\n\r\n\r", {}},
      {"LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"CR alone", "a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
      {"last record without line end", "a\nb", {{"a"}, {"b"}}},
      {"blank lines skipped", "a\n\n\r\n\nb\n", {{"a"}, {"b"}}},
      {"leading blank lines skipped", "\n\na\n", {{"a"}}},
      {"empty fields", ",a,,\n", {{"", "a", "", ""}}},
      {"no trimming", " a , b \n", {{" a ", " b "}}},
      {"blank-looking line is a record", "  \n", {{"  "}}},
      {"records of any length", "a,b,c\nd\ne,f,g,h\n", {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h"}}},
      {"quoted comma", "\"1,234.5\",x\n", {{"1,234.5", "x"}}},
      {"doubled quote", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
      {"quoted empty field", "\"\",a\n", {{"", "a"}}},
      {"quoted empty line is a record", "\"\"\n", {{""}}},
      {"quoted line ends", "\"a\nb\r\nc\",d\n", {{"a\nb\r\nc", "d"}}},
      {"quote inside an unquoted field is literal", "ab\"c,d\n", {{"ab\"c", "d"}}},
      {"text after a closing quote is appended", "\"ab\"cd,e\n", {{"abcd", "e"}}},
      {"quotes after a closing quote are literal", "\"ab\"c\"d\"\n", {{"abc\"d\""}}},
      {"unterminated quote runs to the end", "\"ab,c\nd,e\n", {{"ab,c\nd,e\n"}}},
      {"no escape character", "a\\,b\n", {{"a\\", "b"}}},
      {"no comment character", "#a,b\n", {{"#a", "b"}}},
      {"tab is data with a comma delimiter", "a\tb,c\n", {{"a\tb", "c"}}},
      {"lines with and without quotes mixed",
       "\"a,b\",c\nd,,e\rf,\"g\"\n, x\n",
       {{"a,b", "c"}, {"d", "", "e"}, {"f", "g"}, {"", " x"}}},
      // A line of nothing but delimiters and blanks is a blank line, wherever it stands.
      {"trailing delimiter lines skipped", "a,b\n,,,,,,\n,,,,,,\r\n", {{"a", "b"}}},
      {"delimiter line in the middle skipped", "a\n,,\nb\n", {{"a"}, {"b"}}},
      {"delimiters with blanks skipped", " , ,\t,\n", {}},
      {"empty quoted fields skipped", "\"\",\"\",\n", {}},
      {"last delimiter line without line end skipped", "a\n,,,", {{"a"}}},
      {"one visible field keeps the line", ",,x,\n", {{"", "", "x", ""}}},
  };
  // The description is streamed instead of the text, because the inputs are full of line ends and
  // quotes that would be hard to read in a failure report.
  for (const auto& c : cases) EXPECT_EQ(read_csv_records(c.text), c.expected) << c.what;
}

TEST(CsvReader, TabDelimiter) {
  // Quoting works the same with a TAB: the quoted field keeps its inner TAB, while the comma in
  // "b,c" does not split.
  EXPECT_EQ(read_csv_records("a\tb,c\t\"d\te\"\n", '\t'), (Records{{"a", "b,c", "d\te"}}));
  // The test for a blank line follows the delimiter in use, so lines of TABs and spaces vanish
  // here.
  EXPECT_EQ(read_csv_records("a\tb\n\t\t\t\n \t \n", '\t'), (Records{{"a", "b"}}));
  // Under a TAB delimiter commas are data, so a line of them is a record.
  EXPECT_EQ(read_csv_records(",,\n", '\t'), (Records{{",,"}}));
}

// One record object is filled again by each read. A three-field record is followed by a one-field
// record, so a count or text left over from the first would be visible in the second.
TEST(CsvReader, RecordBufferIsReusedWithoutLeakingFields) {
  CsvReader reader = make_csv_reader("a,b,c\nd\n");
  CsvRecord record;
  ASSERT_TRUE(read_csv_record(reader, record));
  EXPECT_EQ(field_count(record), 3u);
  ASSERT_TRUE(read_csv_record(reader, record));
  // This must stop the test on failure, because field 0 is read next and needs at least one field
  // to exist.
  ASSERT_EQ(field_count(record), 1u);
  EXPECT_EQ(field(record, 0), "d");
  EXPECT_FALSE(read_csv_record(reader, record));
  // Asking again after the end is allowed and gives false again, so the reader stays at its end.
  EXPECT_FALSE(read_csv_record(reader, record));
}

}  // namespace
}  // namespace kelvatro
