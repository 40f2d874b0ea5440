// The column mapping's JSON forms (every accepted shape and each refusal's exact message, the compact
// written form, stored mappings that do not read) and the parse of a file under a mapping: the order
// of the checks, row numbering with and without a header line, the five date formats, the skip rules.
#include "adapters/custom_parser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/json_document.h"
#include "fixtures.h"

namespace kelvatro {
namespace {

using testing::read_fixture;
using Strings = std::vector<std::string>;

// Column indices count from 0, in the order date, open, high, low, close, volume. The highest
// index is 5, so a record needs at least six fields under this mapping.
const ColumnMapping kZeroToFive{0, 1, 2, 3, 4, 5, DateFormat::HyphenYmd, CsvDelimiter::Comma, true};

// The mapping read from a JSON text, or "<error: message>".
std::string read_mapping_text(const std::string& json, ColumnMapping* out = nullptr) {
  // A JSON syntax error gets a prefix of its own, so a test that expects a mapping refusal cannot
  // pass because its JSON was malformed.
  auto document = parse_json_bytes(json);
  if (!document) return "<syntax: " + json_error_text(document.error()) + ">";
  auto mapping = read_column_mapping(root_view(*document));
  if (!mapping) return "<error: " + mapping.error() + ">";
  if (out) *out = *mapping;
  // On success the mapping is written back and that text is returned, so different accepted inputs
  // can all be compared with one written form.
  std::string written;
  write_column_mapping(written, *mapping);
  return written;
}

// The span only points into the string and copies nothing, so the string must outlive its use.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Rows as "date open high low close volume", or "<error: text>".
struct Parsed {
  Strings rows;
  Strings warnings;
  std::uint64_t row_count = 0;
};
// Runs the parser on in-memory text and turns the result into plain strings. The checks near the
// end run for each successful parse made through this helper, so the tests below get them without
// repeating them.
std::expected<Parsed, std::string> parse(const std::string& text, const ColumnMapping& mapping,
                                         std::string_view code = "7203") {
  auto parsed = parse_custom_csv(bytes_of(text), code, mapping);
  // A failed parse leaves here with its display text, so the checks on the row count and the
  // source are only reached with a result to inspect.
  if (!parsed) return std::unexpected(import_error_message(parsed.error()));
  Parsed out;
  for (const ParsedPriceRow& row : parsed->rows) {
    out.rows.push_back(format_date(row.date) + " " + to_string(row.open) + " " + to_string(row.high) + " " +
                       to_string(row.low) + " " + to_string(row.close) + " " + std::to_string(row.volume));
  }
  out.warnings = parsed->warnings;
  out.row_count = parsed->row_count;
  // One stored row per distinct date.
  std::set<Date> dates;
  // The set collapses equal dates, so its size is what row_count must be: three rows of which two
  // share a date give 2.
  for (const ParsedPriceRow& row : parsed->rows) dates.insert(row.date);
  // These are EXPECT and not ASSERT because the fatal form returns without a value, which does not
  // compile in a function that returns one.
  EXPECT_EQ(parsed->row_count, dates.size());
  EXPECT_EQ(parsed->source, DataSourceType::CustomCsv);
  EXPECT_FALSE(parsed->adjusted_closes.has_value());
  return out;
}

TEST(ColumnMappingJson, WrittenFormIsCompactInFieldOrder) {
  std::string out;
  // The volume index jumps to 6 and the flag is false, so the values differ from those of
  // kZeroToFive and a fixed or misplaced field would show.
  write_column_mapping(out, ColumnMapping{0, 1, 2, 3, 4, 6, DateFormat::SlashMdy, CsvDelimiter::Tab, false});
  EXPECT_EQ(out, R"({"date_col":0,"open_col":1,"high_col":2,"low_col":3,"close_col":4,"volume_col":6,)"
                 R"("date_format":"SlashMdy","delimiter":"Tab","has_header":false})");
  // The quotes inside the name must come out escaped, and the mapping is nested in the same
  // compact form as when it is written alone.
  EXPECT_EQ(write_saved_mapping(SavedMapping{"My \"broker\"", kZeroToFive}),
            R"({"name":"My \"broker\"","mapping":{"date_col":0,"open_col":1,"high_col":2,"low_col":3,"close_col":4,)"
            R"("volume_col":5,"date_format":"HyphenYmd","delimiter":"Comma","has_header":true}})");
}

// All shapes must lead to the same mapping. Keys may come in any order and unknown ones are passed
// over, even one such as date_col_2 that begins like a known key. In the array form the position
// decides the field, so the order there is fixed.
TEST(ColumnMappingJson, AcceptedForms) {
  const std::string written_0_to_5 =
      R"({"date_col":0,"open_col":1,"high_col":2,"low_col":3,"close_col":4,"volume_col":5,)"
      R"("date_format":"HyphenYmd","delimiter":"Comma","has_header":true})";
  struct Case {
    const char* what;
    std::string json;
  };
  const Case cases[] = {
      {"the written form", written_0_to_5},
      {"keys in another order, other keys ignored",
       R"({"has_header":true,"delimiter":"Comma","date_format":"HyphenYmd","volume_col":5,"close_col":4,)"
       R"("low_col":3,"high_col":2,"open_col":1,"date_col":0,"name":"x","date_col_2":9})"},
      {"enumerations as single-key objects with null",
       R"({"date_col":0,"open_col":1,"high_col":2,"low_col":3,"close_col":4,"volume_col":5,)"
       R"("date_format":{"HyphenYmd":null},"delimiter":{"Comma":null},"has_header":true})"},
      {"the array form", R"([0,1,2,3,4,5,"HyphenYmd",{"Comma":null},true])"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_mapping_text(c.json), written_0_to_5) << c.what;
}

// The messages are compared in full, so a change of wording is a change of behaviour here. Variant
// names are case-sensitive, and an index must be a non-negative whole number: -1 is an invalid
// value, while 0.5 is an invalid type.
TEST(ColumnMappingJson, RefusalsNameWhatFailed) {
  // This is an object left open after six valid indices. A case appends the remaining keys and the
  // closing brace, so only the appended part can cause the refusal.
  const std::string head = R"({"date_col":0,"open_col":1,"high_col":2,"low_col":3,"close_col":4,"volume_col":5,)";
  const std::string all_formats = "expected one of `SlashYmd`, `HyphenYmd`, `JapaneseYmd`, `SlashDmy`, `SlashMdy`";
  struct Case {
    std::string json;
    std::string expected;
  };
  // Arrays of the wrong length fail in two ways: 8 elements report the 9 that are needed, while 10
  // report that fewer were expected. Repeated keys are not merged: a second date_col is refused,
  // and SlashYmd given twice counts as two keys, not one.
  const Case cases[] = {
      {R"("0,1,2")", "invalid type: string \"0,1,2\", expected struct ColumnMapping"},
      {"null", "invalid type: null, expected struct ColumnMapping"},
      {R"([0,1,2,3,4,5,"HyphenYmd","Comma"])", "invalid length 8, expected struct ColumnMapping with 9 elements"},
      {R"([0,1,2,3,4,5,"HyphenYmd","Comma",true,1])", "invalid length 10, expected fewer elements in array"},
      {head + R"("date_format":"HyphenYmd","delimiter":"Comma"})", "missing field `has_header`"},
      {head + R"("date_col":7,"date_format":"HyphenYmd","delimiter":"Comma","has_header":true})",
       "duplicate field `date_col`"},
      {head + R"("date_format":"hyphenYmd","delimiter":"Comma","has_header":true})",
       "unknown variant `hyphenYmd`, " + all_formats},
      {head + R"("date_format":{"hyphenYmd":null},"delimiter":"Comma","has_header":true})",
       "unknown variant `hyphenYmd`, " + all_formats},
      {head + R"("date_format":"HyphenYmd","delimiter":"Semicolon","has_header":true})",
       "unknown variant `Semicolon`, expected `Comma` or `Tab`"},
      {head + R"("date_format":2,"delimiter":"Comma","has_header":true})",
       "invalid type: integer `2`, expected string or map"},
      {head + R"("date_format":{},"delimiter":"Comma","has_header":true})",
       "invalid value: map, expected map with a single key"},
      {head + R"("date_format":{"SlashYmd":null,"HyphenYmd":null},"delimiter":"Comma","has_header":true})",
       "invalid value: map, expected map with a single key"},
      {head + R"("date_format":{"SlashYmd":null,"SlashYmd":null},"delimiter":"Comma","has_header":true})",
       "invalid value: map, expected map with a single key"},
      {head + R"("date_format":{"SlashYmd":1},"delimiter":"Comma","has_header":true})",
       "invalid type: integer `1`, expected unit"},
      {R"([-1,1,2,3,4,5,"HyphenYmd","Comma",true])", "invalid value: integer `-1`, expected u64"},
      {R"([0.5,1,2,3,4,5,"HyphenYmd","Comma",true])", "invalid type: floating point `0.5`, expected u64"},
      {R"([0,1,2,3,4,5,"HyphenYmd","Comma","true"])", "invalid type: string \"true\", expected a boolean"},
  };
  // The JSON text is streamed because the cases have no description, and several of them expect
  // the same message.
  for (const auto& c : cases) EXPECT_EQ(read_mapping_text(c.json), "<error: " + c.expected + ">") << c.json;
}

// A stored mapping that cannot be read yields no value and no reason, unlike read_column_mapping,
// which returns a message. A caller can therefore only treat it as absent.
TEST(SavedMappingJson, ReadsBackWhatIsWrittenAndHidesWhatDoesNotRead) {
  // The six indices all differ and run downwards, so two fields swapped while writing or reading
  // would break the round trip. The name also checks text outside ASCII.
  const SavedMapping saved{"楽天 export",
                           ColumnMapping{9, 8, 7, 6, 5, 4, DateFormat::JapaneseYmd, CsvDelimiter::Tab, false}};
  EXPECT_EQ(parse_saved_mapping(write_saved_mapping(saved)), saved);
  // Blanks around the document are accepted, and the array form works on both levels: the name and
  // mapping by position, then the nine mapping elements by position.
  EXPECT_EQ(parse_saved_mapping(R"( ["n",[0,1,2,3,4,5,"HyphenYmd","Comma",true]] )"), (SavedMapping{"n", kZeroToFive}));
  EXPECT_EQ(parse_saved_mapping(R"({"mapping":[0,1,2,3,4,5,"HyphenYmd","Comma",true],"name":"n","note":1})"),
            (SavedMapping{"n", kZeroToFive}));

  // The entries fail for different reasons, in order: no text, bad syntax, a missing mapping, a
  // name that is no string, a repeated name, a variant in the wrong case, a third array element,
  // and text after the end of the document.
  const char* unreadable[] = {
      "",
      "not json",
      R"({"name":"n"})",
      R"({"name":1,"mapping":[0,1,2,3,4,5,"HyphenYmd","Comma",true]})",
      R"({"name":"n","name":"m","mapping":[0,1,2,3,4,5,"HyphenYmd","Comma",true]})",
      R"({"name":"n","mapping":[0,1,2,3,4,5,"hyphenymd","Comma",true]})",
      R"(["n",[0,1,2,3,4,5,"HyphenYmd","Comma",true],3])",
      R"({"name":"n","mapping":[0,1,2,3,4,5,"HyphenYmd","Comma",true]} x)",
  };
  for (const char* text : unreadable) EXPECT_EQ(parse_saved_mapping(text), std::nullopt) << text;
}

// A cell that does not fit the chosen format is refused and no other format is tried. 25/01/2024
// reads as day-first but fails as month-first, since there is no month 25, and 01/25/2024 does the
// reverse.
TEST(MappedDates, EachFormatReadsItsPatternOnly) {
  struct Case {
    DateFormat format;
    std::string cell;
    std::string expected;  // the date, or the DateParse text
  };
  const Case cases[] = {
      {DateFormat::SlashYmd, " 2024/01/05 ", "2024-01-05"},
      {DateFormat::SlashYmd, "2024/1/5", "2024-01-05"},
      {DateFormat::SlashYmd, "2024/01/05 10:00", "Date parse error at row 3: 2024/01/05 10:00"},
      {DateFormat::SlashYmd, "2024-01-05", "Date parse error at row 3: 2024-01-05"},
      {DateFormat::HyphenYmd, "2024-01-05", "2024-01-05"},
      {DateFormat::HyphenYmd, "05-01-2024", "Date parse error at row 3: 05-01-2024"},
      {DateFormat::JapaneseYmd, " 2024年01月05日", "2024-01-05"},
      {DateFormat::JapaneseYmd, "２０２４年１月５日", "2024-01-05"},
      {DateFormat::JapaneseYmd, "2024/01/05", "Date parse error at row 3: 2024/01/05"},
      {DateFormat::SlashDmy, "25/01/2024", "2024-01-25"},
      {DateFormat::SlashDmy, "01/25/2024", "Date parse error at row 3: 01/25/2024"},
      {DateFormat::SlashMdy, "01/25/2024", "2024-01-25"},
      {DateFormat::SlashMdy, "25/01/2024", "Date parse error at row 3: 25/01/2024"},
  };
  for (const auto& c : cases) {
    // Row 3 serves only the error text, which repeats it along with the cell.
    auto date = parse_mapped_date(c.cell, 3, c.format);
    EXPECT_EQ(date ? format_date(*date) : import_error_message(date.error()), c.expected)
        << date_format_name(c.format) << " " << c.cell;
  }
}

// The cases hold several errors at once, and the expected text shows which one wins. The first has
// undecodable bytes, an empty code and repeated columns; the second drops the bad bytes and the
// third also the bad code, so the order is bytes, code, columns.
TEST(CustomParse, ChecksComeInOrderBeforeAnyRecordIsRead) {
  ColumnMapping repeated = kZeroToFive;
  // Two clashes are set up: date and open share column 0, high and low share column 2. Only column
  // 0 is reported, because the search goes in field order and stops at the first repeat.
  repeated.open_col = 0;
  repeated.high_col = 2;
  repeated.low_col = 2;
  const std::string good = "Date,O,H,L,C,V\n2024-01-05,1,1,1,1,1\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string code;
    ColumnMapping mapping;
    std::string expected;
  };
  // The index in the decoding message counts from after the byte order mark: the bad byte is the
  // fourth one given, yet it is reported at index 0. The last two cases show that a parse yielding
  // no row at all is an error and not an empty result, whether there were no records or all were
  // skipped.
  const Case cases[] = {
      {"bytes that do not decode come first", "\xEF\xBB\xBF\xFF", "", repeated,
       "Encoding detection failed: UTF-8 BOM present but invalid UTF-8: invalid utf-8 sequence of 1 bytes from index "
       "0"},
      {"then the code", good, " ", repeated, "Invalid instrument code: empty"},
      {"then the columns: the first repeat in field order", good, "7203", repeated,
       "Duplicate column assignment: column 0 assigned to multiple fields"},
      {"a header line alone", "Date,O,H,L,C,V\n", "7203", kZeroToFive, "Empty CSV: no data rows found"},
      {"every record skipped", "Date,O,H,L,C,V\nx,1,1,1,1,1\n", "7203", kZeroToFive, "Empty CSV: no data rows found"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.bytes, c.mapping, c.code);
    EXPECT_EQ(parsed ? "<parsed>" : parsed.error(), c.expected) << c.what;
  }
  ColumnMapping volume_repeats_close = kZeroToFive;
  // Close is column 4 as well, so this clash involves the last index field and shows that the
  // search reaches it.
  volume_repeats_close.volume_col = 4;
  EXPECT_EQ(parse(good, volume_repeats_close).error(),
            "Duplicate column assignment: column 4 assigned to multiple fields");
}

// Row numbers count records, not lines of text, and a header line is row 1. A skipped record still
// uses up its number, so later numbers stay right whatever was skipped before them.
TEST(CustomParse, RowsAreNumberedFromTheHeaderLine) {
  // Without a header these are rows 1 to 6: a good row, four fields only, a no-trade row, a bad
  // close, a low of 95 above the close of 90, and a good row. The empty line between rows 2 and 3
  // takes no number.
  const std::string body =
      "2024-01-04,100,110,90,105,1000\n"
      "2024-01-05,1,2,3\n"
      "\n"
      "2024-01-09,-,-,-,-,0\n"
      "2024-01-10,100,110,90,abc,1000\n"
      "2024-01-11,100,110,95,90,1000\n"
      "2024-01-12,100,110,90,105,1\n";
  ColumnMapping without_header = kZeroToFive;
  without_header.has_header = false;
  // With no header line the first record is row 1; blank lines are no records and take no number.
  auto headerless = parse(body, without_header);
  ASSERT_TRUE(headerless) << headerless.error();
  EXPECT_EQ(headerless->rows, (Strings{"2024-01-04 100 110 90 105 1000", "2024-01-12 100 110 90 105 1"}));
  // Row 3 is absent from this list because a no-trade row is skipped without a warning. The other
  // skipped rows are listed in the order they were met.
  EXPECT_EQ(
      headerless->warnings,
      (Strings{"Row 2: expected at least 6 columns, got 4", "Row 4: Number parse error at row 4, column close: abc",
               "Row 5: OHLC validation error at row 5: Low (95) must be <= Open (100) and Close (90)"}));
  // The same records after a header line are one row further down.
  auto with_header = parse("Date,O,H,L,C,V\n" + body, kZeroToFive);
  ASSERT_TRUE(with_header) << with_header.error();
  // The header moves only the numbers, from 2 to 3 and from 5 to 6; the rows that are kept must be
  // the same.
  EXPECT_EQ(with_header->rows, headerless->rows);
  EXPECT_EQ(with_header->warnings[0], "Row 3: expected at least 6 columns, got 4");
  EXPECT_EQ(with_header->warnings[2],
            "Row 6: OHLC validation error at row 6: Low (95) must be <= Open (100) and Close (90)");
}

// The positive-price check comes before validate_ohlc. In the row with a close of 0.00 the low of
// 90 is above the close, yet the warning speaks of the close and not of the low. A row of zeros is
// consistent in itself and would pass validate_ohlc, so only the positive check can stop it.
TEST(CustomParse, ZeroAndNegativePricesAreSkipped) {
  auto parsed = parse(
      "Date,O,H,L,C,V\n"
      "2024-01-04,100,110,90,105,1000\n"
      "2024-01-05,0,0,0,0,1000\n"
      "2024-01-09,100,110,-1,105,1000\n"
      "2024-01-10,100,110,90,0.00,1000\n"
      "2024-01-11,100,110,90,105,0\n",
      kZeroToFive);
  ASSERT_TRUE(parsed) << parsed.error();
  // The last row is kept although its volume is 0: a volume may be zero, a price may not.
  EXPECT_EQ(parsed->rows, (Strings{"2024-01-04 100 110 90 105 1000", "2024-01-11 100 110 90 105 0"}));
  EXPECT_EQ(parsed->warnings, (Strings{"Row 3: OHLC validation error at row 3: Open (0) must be > 0",
                                       "Row 4: OHLC validation error at row 4: Low (-1) must be > 0",
                                       "Row 5: OHLC validation error at row 5: Close (0.00) must be > 0"}));
}

// With the header as row 1, rows 2 and 3 share a date and row 4 has its own, so three records
// count as two. The warning stands under the earlier row and names the later one, because the
// later one wins.
TEST(CustomParse, RepeatedDatesAreWarnedAndNotCounted) {
  auto parsed =
      parse("Date,O,H,L,C,V\n2024-01-04,1,1,1,1,1\n2024-01-04,2,2,2,2,2\n2024-01-05,1,1,1,1,1\n", kZeroToFive);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->row_count, 2u);
  EXPECT_EQ(parsed->warnings, Strings{"Row 2: repeated date 2024-01-04; row 3 is stored instead"});
}

TEST(CustomParse, TheLargestIndexSetsTheRequiredFieldCount) {
  // The date sits at index 9, so ten fields are required although only six columns are used and
  // the other five indices stop at 5.
  const ColumnMapping wide{9, 1, 2, 3, 4, 5, DateFormat::HyphenYmd, CsvDelimiter::Comma, false};
  // Nine fields are one too few. This is the only record, so skipping it leaves nothing and the
  // whole parse fails.
  auto parsed = parse("1,2,3,4,5,6,7,8,9\n", wide);
  EXPECT_EQ(parsed.error(), "Empty CSV: no data rows found");
  // The third record has all the price and volume fields, and its date comes first, but without a
  // field at index 9 it is skipped. The check is on the field count alone, before a cell is read.
  auto ok = parse("x,1,1,1,1,1,x,x,x,2024-01-05\nx,1,1,1,1,1,x,x,x\n2024-01-06,1,1,1,1,1\n", wide);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->rows, Strings{"2024-01-05 1 1 1 1 1"});
  EXPECT_EQ(ok->warnings,
            (Strings{"Row 2: expected at least 10 columns, got 9", "Row 3: expected at least 10 columns, got 6"}));
}

// The blank-line rule of the CSV reader has to hold through the whole parse, for commas and TABs
// alike. If such a line became a record, it would add a warning of its own about its date and move
// the numbers of the rows after it.
TEST(CustomParse, DelimiterOnlyLinesAreBlankLines) {
  ColumnMapping tabbed = kZeroToFive;
  tabbed.delimiter = CsvDelimiter::Tab;
  struct Case {
    const char* what;
    std::string text;
    ColumnMapping mapping;
  };
  // The texts share one good row and one row whose date is x. Only the place and the make-up of
  // the delimiter line vary, so one expected result serves all four.
  const Case cases[] = {
      {"trailing commas", "Date,O,H,L,C,V\n2024-01-04,1,1,1,1,1\nx,1,1,1,1,1\n,,,,,\n,,,,,\n", kZeroToFive},
      {"commas in the middle", "Date,O,H,L,C,V\n2024-01-04,1,1,1,1,1\n,,,,,\nx,1,1,1,1,1\n", kZeroToFive},
      {"blanks and quotes", "Date,O,H,L,C,V\n2024-01-04,1,1,1,1,1\n , ,\"\",,,\r\nx,1,1,1,1,1\n", kZeroToFive},
      {"trailing tabs", "Date\tO\tH\tL\tC\tV\n2024-01-04\t1\t1\t1\t1\t1\nx\t1\t1\t1\t1\t1\n\t\t\t\t\t\n", tabbed},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.text, c.mapping);
    ASSERT_TRUE(parsed) << c.what << ": " << parsed.error();
    EXPECT_EQ(parsed->rows, Strings{"2024-01-04 1 1 1 1 1"}) << c.what;
    // The one bad row is row 3 wherever the delimiter line stands: such a line takes no number.
    EXPECT_EQ(parsed->warnings, Strings{"Row 3: Date parse error at row 3: x"}) << c.what;
  }
}

// These go through the same helper as the inline texts, with whole stored inputs, and compare both
// the rows and the warnings, so an unexpected skip shows even when the rows agree.
TEST(CustomParse, FileFixtures) {
  struct Case {
    const char* file;
    ColumnMapping mapping;
    Strings rows;
    Strings warnings;
  };
  // The initialisers follow the mapping's field order, not the order of the columns. In {1, 3, 4,
  // 5, 2, 6} the close is read from index 2, ahead of the open at 3. In {0, 1, 2, 3, 4, 6} the
  // column at index 5 is not read at all.
  const Case cases[] = {
      {"custom_mapping/spreadsheet_tab_utf16le.txt",
       ColumnMapping{0, 1, 2, 3, 4, 5, DateFormat::SlashDmy, CsvDelimiter::Tab, true},
       {"2024-01-05 100 110 90 105 1000", "2024-01-25 106 112 101 108 2000"},
       {}},
      {"custom_mapping/headerless_hyphen.csv",
       ColumnMapping{0, 1, 2, 3, 4, 5, DateFormat::HyphenYmd, CsvDelimiter::Comma, false},
       {"2024-01-04 100 110 90 105 1000", "2024-01-09 106 116 101 111 1500", "2024-01-11 107 117 102 112 1600"},
       {"Row 2: expected at least 6 columns, got 3"}},
      // Newest first stays newest first.
      {"custom_mapping/japanese_header_newest_first.csv",
       ColumnMapping{1, 3, 4, 5, 2, 6, DateFormat::JapaneseYmd, CsvDelimiter::Comma, true},
       {"2024-01-15 2500 2550 2480 2520 12000", "2024-01-05 2470 2500 2450 2490 10000"},
       {}},
      {"custom_mapping/english_header_quoted_mdy.csv",
       ColumnMapping{0, 1, 2, 3, 4, 6, DateFormat::SlashMdy, CsvDelimiter::Comma, true},
       {"2024-01-05 100.5 101 99 100 5000", "2024-12-05 101 102 100 101.5 6000"},
       {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse(read_fixture(c.file), c.mapping);
    ASSERT_TRUE(parsed) << c.file << ": " << parsed.error();
    // The comparison is of ordered lists, so the rows must come out in the order of the input;
    // sorting them by date would break the newest-first case.
    EXPECT_EQ(parsed->rows, c.rows) << c.file;
    EXPECT_EQ(parsed->warnings, c.warnings) << c.file;
  }
  // A mapping cannot choose the semicolon: each line is one field, too short for any mapping.
  EXPECT_EQ(parse(read_fixture("custom_mapping/semicolon_separated.csv"), kZeroToFive).error(),
            "Empty CSV: no data rows found");
  // The spreadsheet file read with commas is one field per line too.
  ColumnMapping comma = kZeroToFive;
  // The date format is set to the one that reads this input in the table above, so the delimiter
  // is the only difference left to explain the failure.
  comma.date_format = DateFormat::SlashDmy;
  EXPECT_EQ(parse(read_fixture("custom_mapping/spreadsheet_tab_utf16le.txt"), comma).error(),
            "Empty CSV: no data rows found");
}

}  // namespace
}  // namespace kelvatro
