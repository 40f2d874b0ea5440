// preview_csv_file: the header search by containment, the date-format guess, the delimiter taken from
// the first line only, the row count (default, cap, zero) as the row reads it, the whole reply, and the
// two failures.
#include "commands/market/csv_preview_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/csv_reader.h"
#include "commands/command_rows.h"
#include "core/text.h"
#include "dispatch/dispatcher.h"
#include "tests/adapters/fixtures.h"

namespace kelvatro {
namespace {

using testing::read_fixture;
using Strings = std::vector<std::string>;
using Rows = std::vector<Strings>;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The reply JSON, or the failure text in angle brackets.
std::string preview_of(const std::string& text, std::size_t rows = 5) {
  auto reply = preview_csv_file(bytes_of(text), rows);
  return reply ? *reply : "<" + reply.error().text + ">";
}

// The suggested mapping's JSON, or "null".
std::string suggestion_of(const std::string& text, std::size_t rows = 5) {
  auto preview = detect_csv_layout(bytes_of(text), rows);
  if (!preview) return "<" + import_error_message(preview.error()) + ">";
  if (!preview->suggested_mapping) return "null";
  std::string out;
  write_column_mapping(out, *preview->suggested_mapping);
  return out;
}

std::string mapping_json(std::string_view columns, std::string_view format, std::string_view delimiter = "Comma") {
  static const char* const kKeys[] = {"date_col", "open_col", "high_col", "low_col", "close_col", "volume_col"};
  std::string out = "{";
  std::size_t key = 0;
  for (char c : columns) out += "\"" + std::string(kKeys[key++]) + "\":" + std::string(1, c) + ",";
  return out + R"("date_format":")" + std::string(format) + R"(","delimiter":")" + std::string(delimiter) +
         R"(","has_header":true})";
}

TEST(HeaderSearch, FirstContainingHeaderWins) {
  struct Case {
    Strings headers;
    std::string_view english;
    std::string_view japanese;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {{"Date", "Open", "Adj Close", "Close"}, "close", "終値", 2},
      {{"DATE", "x"}, "date", "日付", 0},
      {{"x", "Trade \"Date\""}, "date", "日付", 1},
      {{"取引日付", "終値(円)"}, "close", "終値", 1},
      {{"Time", "Ｄａｔｅ"}, "date", "日付", std::nullopt},
      {{"\u212Aey"}, "key", "鍵", 0},                 // KELVIN SIGN lower-cases to k
      {{"H\u0130GH"}, "high", "高値", std::nullopt},  // its lower case keeps a combining dot between i and g
      {{}, "date", "日付", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_header_column(c.headers, c.english, c.japanese), c.expected) << c.english;
}

TEST(DateFormatGuess, FirstDecidingRowWins) {
  struct Case {
    const char* what;
    Rows rows;
    std::size_t index;
    DateFormat expected;
  };
  Rows twenty_ambiguous(20, Strings{"01/05/2024"});
  Rows decided_at_21 = twenty_ambiguous;
  decided_at_21.push_back({"25/05/2024"});
  Rows decided_at_20 = twenty_ambiguous;
  decided_at_20.back() = {"25/05/2024"};
  const Case cases[] = {
      {"year first", {{"2024/01/05"}}, 0, DateFormat::SlashYmd},
      {"day first", {{"25/01/2024"}}, 0, DateFormat::SlashDmy},
      {"ambiguous everywhere", {{"01/05/2024"}, {"12/05/2024"}}, 0, DateFormat::SlashMdy},
      {"the second row decides", {{"01/05/2024"}, {"25/05/2024"}}, 0, DateFormat::SlashDmy},
      {"kanji whatever else", {{"2024/01/05年"}}, 0, DateFormat::JapaneseYmd},
      {"any hyphen", {{"05-01-2024"}}, 0, DateFormat::HyphenYmd},
      {"quotes and blanks around", {{" \"\"25/01/2024\"\" "}}, 0, DateFormat::SlashDmy},
      {"plus sign before the first part", {{"+2024/01/05"}}, 0, DateFormat::SlashYmd},
      {"two parts decide nothing", {{"2024/01"}, {"13/01/2024"}}, 0, DateFormat::SlashDmy},
      {"four parts decide nothing", {{"2024/01/05/1"}}, 0, DateFormat::SlashMdy},
      {"a first part beyond 32 bits decides nothing", {{"4294967296/01/05"}}, 0, DateFormat::SlashMdy},
      {"eight digits decide nothing", {{"20240105"}}, 0, DateFormat::SlashMdy},
      {"rows without the cell count too", {{"x"}, {"x", "2024-01-05"}}, 1, DateFormat::HyphenYmd},
      {"the 20th row still decides", decided_at_20, 0, DateFormat::SlashDmy},
      {"the 21st is never looked at", decided_at_21, 0, DateFormat::SlashMdy},
      {"no rows", {}, 0, DateFormat::SlashMdy},
  };
  for (const auto& c : cases) EXPECT_EQ(guess_date_format(c.rows, c.index), c.expected) << c.what;
}

TEST(Preview, WholeReply) {
  EXPECT_EQ(preview_of(read_fixture("custom_mapping/english_header_quoted_mdy.csv")),
            R"({"headers":["Date","Open","High","Low","Close","Adj Close","Volume"],)"
            R"("rows":[["01/05/2024","100.5","101","99","100","98.1","5000"],)"
            R"(["12/05/2024","101","102","100","101.5","99.2","6000"]],"total_columns":7,)"
            R"("suggested_mapping":{"date_col":0,"open_col":1,"high_col":2,"low_col":3,"close_col":4,"volume_col":6,)"
            R"("date_format":"SlashMdy","delimiter":"Comma","has_header":true},"delimiter":"Comma"})");
  // Rows keep their own lengths; no suggestion is still a preview.
  EXPECT_EQ(preview_of("a,b\n1\n1,2,3\n"),
            R"({"headers":["a","b"],"rows":[["1"],["1","2","3"]],"total_columns":2,"suggested_mapping":null,)"
            R"("delimiter":"Comma"})");
}

// The delimiter the rows were split with is replied also when no mapping is suggested, so that a
// mapping made by hand starts with it.
TEST(Preview, TheSplittingDelimiterWithOrWithoutASuggestion) {
  struct Case {
    const char* what;
    std::string file;
    const char* delimiter;
  };
  const Case cases[] = {
      {"tabs, headers no layout knows", "Day\tFirst\tTop\tBottom\tLast\tShares\n2024-01-05\t1\t2\t0.5\t1.5\t10\n",
       "Tab"},
      {"tabs, without a header", "2024-01-05\t1\t2\t0.5\t1.5\t10\n2024-01-08\t1\t2\t0.5\t1.5\t10\n", "Tab"},
      {"a tab-separated UTF-16 spreadsheet export", read_fixture("custom_mapping/spreadsheet_tab_utf16le.txt"), "Tab"},
      {"commas, headers no layout knows", "Day,First,Top,Bottom,Last,Shares\n2024-01-05,1,2,0.5,1.5,10\n", "Comma"},
      {"a comma beats a tab on the first line", "Date\tOpen\tHigh\tLow\tClose,Volume\n", "Comma"},
      {"semicolons: one field", read_fixture("custom_mapping/semicolon_separated.csv"), "Comma"},
  };
  for (const auto& c : cases) {
    const nlohmann::json reply = nlohmann::json::parse(preview_of(c.file));
    EXPECT_EQ(reply["delimiter"], c.delimiter) << c.what;
  }
}

TEST(Preview, SuggestionFromHeadersDelimiterAndDates) {
  struct Case {
    const char* what;
    std::string file;
    std::string expected;
  };
  const Case cases[] = {
      {"Japanese headers in another order", read_fixture("custom_mapping/japanese_header_newest_first.csv"),
       mapping_json("134526", "JapaneseYmd")},
      {"a tab-separated UTF-16 spreadsheet export", read_fixture("custom_mapping/spreadsheet_tab_utf16le.txt"),
       mapping_json("012345", "SlashDmy", "Tab")},
      {"a header line alone", "日付,始値,高値,安値,終値,出来高\n", mapping_json("012345", "SlashMdy")},
      {"a double quote left inside a field", "Da\"te,Open,High,Low,Close,Vol\"ume\n2024-01-05,1,1,1,1,1\n",
       mapping_json("012345", "HyphenYmd")},
      {"no volume column", "Date,Open,High,Low,Close\n2024-01-05,1,1,1,1\n", "null"},
      {"one header holding date and close", "Date/Close,Open,High,Low,Volume\n", "null"},
      {"semicolons: one field", read_fixture("custom_mapping/semicolon_separated.csv"), "null"},
      {"a comma beats a tab on the first line", "Date\tOpen\tHigh\tLow\tClose,Volume\n", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(suggestion_of(c.file), c.expected) << c.what;

  auto semicolons = detect_csv_layout(bytes_of(read_fixture("custom_mapping/semicolon_separated.csv")), 5);
  ASSERT_TRUE(semicolons);
  EXPECT_EQ(semicolons->headers, Strings{"Datum;Eröffnung;Hoch;Tief;Schluss;Volumen"});
  EXPECT_EQ(semicolons->total_columns, 1u);
  // Only the blank first line is looked at, so the tabs are not seen: one field per line.
  auto blank_first = detect_csv_layout(bytes_of(read_fixture("custom_mapping/blank_first_line_tab.csv")), 5);
  ASSERT_TRUE(blank_first);
  EXPECT_EQ(blank_first->headers, Strings{"Date\tOpen\tHigh\tLow\tClose\tVolume"});
  EXPECT_EQ(blank_first->rows, Rows{{"2024/01/05\t1\t1\t1\t1\t1"}});
  EXPECT_EQ(blank_first->suggested_mapping, std::nullopt);
}

TEST(Preview, FailsOnlyForUndecodableOrBlankText) {
  EXPECT_EQ(preview_of(" \r\n\t\n\u3000"), "<Empty CSV: no data rows found>");
  EXPECT_EQ(preview_of(""), "<Empty CSV: no data rows found>");
  EXPECT_EQ(preview_of("\x81"), "<Encoding detection failed: Failed to decode as UTF-8 or Shift_JIS>");
}

// ---- Reading only the beginning a preview needs ------------------------------------------------------

enum class Encoding { ShiftJis, Utf8, Utf8Mark, Utf16Le, Utf16Be };

// The mark a file in `encoding` starts with, if any.
std::string mark_of(Encoding encoding) {
  if (encoding == Encoding::Utf8Mark) return "\xEF\xBB\xBF";
  if (encoding == Encoding::Utf16Le) return "\xFF\xFE";
  if (encoding == Encoding::Utf16Be) return "\xFE\xFF";
  return "";
}

// `text` (UTF-8) in `encoding`, without the mark. Shift_JIS knows ASCII and 銘 only.
std::string encoded(std::string_view text, Encoding encoding) {
  std::string out;
  auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += encoding == Encoding::Utf16Le ? std::string{low, high} : std::string{high, low};
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_scalar(text, pos);
    if (encoding == Encoding::ShiftJis) {
      out += c == U'銘' ? std::string("\x96\xC1") : std::string(text.substr(start, pos - start));
    } else if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
      if (c >= 0x10000) {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        unit(c);
      }
    } else {
      out += text.substr(start, pos - start);
    }
  }
  return out;
}

// Bytes no decoder takes in `encoding`: 0xFF, or in UTF-16 a low surrogate alone.
std::string undecodable(Encoding encoding) {
  if (encoding == Encoding::Utf16Le) return std::string("\x00\xDC", 2);
  if (encoding == Encoding::Utf16Be) return std::string("\xDC\x00", 2);
  return "\xFF\xFF";
}

// A file whose first 100 rows (about 700 characters each) end past the first beginning the preview
// reads, with `feature` in a row so that its bytes start at `feature_at` (an offset near that
// beginning's end), then more rows and, past four times that beginning, bytes that do not decode: a
// preview that decodes the whole file fails. `text` is the UTF-8 text of everything before those bytes.
struct LargeFile {
  std::string text;
  std::string bytes;
};
LargeFile large_file(Encoding encoding, std::string_view header, std::string_view feature, std::size_t feature_at) {
  LargeFile file{std::string(header) + "\n", mark_of(encoding)};
  file.bytes += encoded(file.text, encoding);
  const std::size_t ascii_width = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be ? 2 : 1;
  bool placed = false;
  for (int row = 0; row < 100 || file.bytes.size() < 4 * kPreviewFirstBytes; ++row) {
    std::string line = "2024-01-05,1,2,3,4,";
    const std::size_t at = file.bytes.size() + line.size() * ascii_width;
    if (!placed && at + 800 * ascii_width > feature_at) {
      line += std::string((feature_at - at) / ascii_width, 'x') + std::string(feature);
      placed = true;
    }
    line += "銘" + std::string(680, 'y') + "\n";
    file.text += line;
    file.bytes += encoded(line, encoding);
  }
  file.bytes += undecodable(encoding) + encoded("\n9,9\n", encoding);
  return file;
}

// A large file's header and first `rows` rows as the whole text reads them.
Rows first_records(const std::string& text, std::size_t rows) {
  Rows records = read_csv_records(text);
  records.resize(rows + 1);
  return records;
}

TEST(Preview, ReadsOnlyTheBeginningItsRowsNeed) {
  const std::size_t end = kPreviewFirstBytes;
  struct Case {
    const char* what;
    Encoding encoding;
    std::string header;
    std::string feature;
    std::size_t feature_at;
    bool feature_row_last = false;  // the preview asks for the rows through the feature's, else 100
  };
  const Case cases[] = {
      {"a Shift_JIS pair across the first beginning's end", Encoding::ShiftJis, "Date,O,H,L,C,V", "銘", end - 1},
      {"a UTF-8 sequence across it, after a mark", Encoding::Utf8Mark, "Date,O,H,L,C,V", "銘", end - 1},
      {"a UTF-16 surrogate pair across it", Encoding::Utf16Be, "Date,O,H,L,C,V", "😀", end - 2},
      // Bytes 0A 00 at an odd offset, ending one byte before the beginning's end: no line feed.
      {"UTF-16 units holding a line feed's bytes out of step", Encoding::Utf16Le, "Date,O,H,L,C,V", "\u0A41\u0100",
       end - 4},
      {"a quoted field whose lines run across it", Encoding::Utf8, "Date,O,H,L,C,V",
       ",\"a" + std::string(300, 'q') + "\n" + std::string(300, 'q') + "\nb\"", end - 400},
      {"the same in the last row asked for", Encoding::Utf8, "Date,O,H,L,C,V",
       ",\"a" + std::string(300, 'q') + "\n" + std::string(300, 'q') + "\nb\"", end - 400, true},
      {"a header longer than the first beginning", Encoding::Utf8, "Date," + std::string(end + 10, 'h') + ",O", "z",
       2 * end},
  };
  for (const auto& c : cases) {
    const LargeFile file = large_file(c.encoding, c.header, c.feature, c.feature_at);
    const std::size_t feature = file.text.find(c.feature);
    ASSERT_NE(feature, std::string::npos) << c.what;
    // The text up to the feature holds the header and the rows through the feature's, cut short.
    const std::size_t rows = c.feature_row_last ? read_csv_records(file.text.substr(0, feature)).size() - 1 : 100;
    auto preview = detect_csv_layout(bytes_of(file.bytes), rows);
    ASSERT_TRUE(preview) << c.what << ": " << import_error_message(preview.error());
    Rows shown = preview->rows;
    shown.insert(shown.begin(), preview->headers);
    EXPECT_EQ(shown, first_records(file.text, rows)) << c.what;
    EXPECT_EQ(preview->total_columns, preview->headers.size()) << c.what;
  }
  // Five rows lie in the first beginning; what follows it is not decoded.
  const LargeFile file = large_file(Encoding::ShiftJis, "Date,O,H,L,C,V", "z", end);
  std::string broken = file.bytes;
  broken[end + 100] = '\xFF';
  auto preview = detect_csv_layout(bytes_of(broken), 5);
  ASSERT_TRUE(preview) << import_error_message(preview.error());
  EXPECT_EQ(preview->rows.size(), 5u);
  EXPECT_EQ(preview->rows[4][5], "銘" + std::string(680, 'y'));
}

class PreviewRowTest : public ::testing::Test {
 protected:
  // The reply of the preview_csv_file row for a file of `data_rows` numbered data lines.
  std::string call(std::size_t data_rows, std::string_view preview_rows) {
    std::string file = "Date,Open,High,Low,Close,Volume\n";
    for (std::size_t i = 0; i < data_rows; ++i) file += "01/0" + std::to_string(i % 9 + 1) + "/2024,1,1,1,1,1\n";
    std::string payload = "{\"fileBytes\":[";
    for (std::size_t i = 0; i < file.size(); ++i) {
      payload += (i ? "," : "") + std::to_string(static_cast<unsigned char>(file[i]));
    }
    payload += "]";
    if (!preview_rows.empty()) payload += ",\"previewRows\":" + std::string(preview_rows);
    payload += "}";
    const auto rows = custom_mapping_command_rows();
    auto row = std::find_if(rows.begin(), rows.end(), [](const CommandRow& r) { return r.name == "preview_csv_file"; });
    std::string reply = "<no reply>";
    run_command(
        *row, ManagedState{},
        InvokeCall{"preview_csv_file", std::move(payload), [&](InvokeReply r) { reply = r.json; }, AppHandle{}});
    return reply;
  }
  // The number of preview rows in a reply.
  static std::size_t rows_in(const std::string& reply) {
    auto document = nlohmann::json::parse(reply, nullptr, false);
    return document.is_object() ? document["rows"].size() : 999999;
  }
};

TEST_F(PreviewRowTest, RowCountDefaultsToFiveAndStopsAtAHundred) {
  struct Case {
    std::string_view sent;
    std::size_t expected;
  };
  const Case cases[] = {{"", 5}, {"null", 5}, {"0", 0}, {"3", 3}, {"100", 100}, {"101", 100}, {"5000", 100}};
  for (const auto& c : cases) EXPECT_EQ(rows_in(call(150, c.sent)), c.expected) << c.sent;
  EXPECT_EQ(rows_in(call(2, "5000")), 2u);
  // No rows: the suggestion still comes, with the fallback format.
  EXPECT_NE(call(3, "0").find(R"("date_format":"SlashMdy")"), std::string::npos);
  EXPECT_EQ(
      call(3, "-1"),
      "\"invalid args `previewRows` for command `preview_csv_file`: invalid value: integer `-1`, expected usize\"");
  EXPECT_EQ(call(3, "2.5"),
            "\"invalid args `previewRows` for command `preview_csv_file`: invalid type: floating point `2.5`, expected "
            "usize\"");
}

}  // namespace
}  // namespace kelvatro
