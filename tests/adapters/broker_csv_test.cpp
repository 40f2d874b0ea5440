// parse_broker_csv over the five layouts: detection from the first line, row numbering and warnings,
// no-trade days, the newest-first layouts, the adjusted closes of the two portal layouts, and the failure
// order.
#include "adapters/broker_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace kelvatro {
namespace {

using Strings = std::vector<std::string>;

// One line per row: "date open high low close volume", values in their own text form.
Strings row_texts(const ParsedCsv& parsed) {
  Strings out;
  for (const auto& r : parsed.rows) {
    // Prices are compared as text, so the number of decimals counts as well: an expected "100.0"
    // does not match "100".
    out.push_back(format_date(r.date) + " " + to_string(r.open) + " " + to_string(r.high) + " " + to_string(r.low) +
                  " " + to_string(r.close) + " " + std::to_string(r.volume));
  }
  return out;
}

Strings adjusted_texts(const ParsedCsv& parsed) {
  Strings out;
  if (!parsed.adjusted_closes) return {"<none>"};
  for (const auto& value : *parsed.adjusted_closes) out.push_back(to_string(value));
  return out;
}

// For files that should parse. EXPECT_TRUE records a failure without ending the test, so a failed
// parse hands back an empty ParsedCsv and the caller's own checks still run on a valid object.
ParsedCsv parse_ok(const std::string& bytes, std::string_view code = "7203") {
  auto parsed = parse_broker_csv(std::string_view(bytes), code);
  EXPECT_TRUE(parsed) << (parsed ? "" : import_error_message(parsed.error()));
  return parsed ? *parsed : ParsedCsv{};
}

// For files that should fail as a whole. A file that parses after all gives "parsed N rows", which
// matches no expected message and shows in the test output what happened instead.
std::string parse_error(const std::string& bytes, std::string_view code = "7203") {
  auto parsed = parse_broker_csv(std::string_view(bytes), code);
  if (parsed) return "parsed " + std::to_string(parsed->row_count) + " rows";
  return import_error_message(parsed.error());
}

// The header is row 1 in the warnings, so the first data row appended to it is row 2. Here the
// adjusted close stands before the volume; in kVipHeader it stands after it, so the same seven
// cells mean different things under the two headers.
const std::string kUsHeader = "Date,Open,High,Low,Close,Adj Close,Volume\n";
const std::string kVipHeader = "日付,始値,高値,安値,終値,出来高,調整後終値\n";
// Ten columns with the volume in the tenth, so the rows written under this header need ten cells.
const std::string kSbiHeader = "日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高\n";

// Detection sees one header line and no data. The table pins two rules together: which marker
// wins, and that the columns the winning layout reads stand where it reads them. A line that has
// the marker but fails the second rule gets no layout at all; it is not tried against the next
// one.
TEST(DetectBrokerLayout, TheFirstMarkerChoosesAndItsReadColumnsMustCarryTheirNames) {
  using T = DataSourceType;
  struct Case {
    std::string line;
    std::optional<DataSourceType> expected;
  };
  // The accepted lines for the second broker's tool vary what lies between the close and the
  // volume but keep the volume in the tenth column; moving it to the seventh, or leaving one
  // column out before it, gives nothing. In the same way "Volume,Adj Close" is refused for the US
  // portal, since its sixth and seventh columns carry each other's names. When adding a case,
  // count the columns of the line as well as checking its names.
  const Case cases[] = {
      // The exports of the five layouts.
      {"日付,始値,高値,安値,終値,出来高,調整後終値", T::YahooFinanceVip},
      {"Date,Open,High,Low,Close,Adj Close,Volume", T::YahooFinanceUs},
      {"\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"", T::InvestingCom},
      {"Date,Price,Open,High,Low,Vol.", T::InvestingCom},
      {"日付,始値,高値,安値,終値,前日比,出来高,売買代金", T::RakutenMarketSpeed2},
      {"日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高", T::SbiHyperSbi2},
      // What a spreadsheet or another tool may add around the same columns.
      {"\"Date\",\"Open\",\"High\",\"Low\",\"Close\",\"Adj Close\",\"Volume\"", T::YahooFinanceUs},
      {" Date , Open,High ,Low,Close,Adj Close, Volume ", T::YahooFinanceUs},
      {"Date, \"Open\",High,Low,Close,Adj Close,Volume", T::YahooFinanceUs},
      {"\xEF\xBB\xBF"
       "Date,Open,High,Low,Close,Adj Close,Volume",
       T::YahooFinanceUs},
      {"Date,Open,High,Low,Close,Adj Close,Volume,,", T::YahooFinanceUs},
      {"日付,始値,高値,安値,終値,前日比,出来高,売買代金,", T::RakutenMarketSpeed2},
      // The second broker's tool shows the user's own choice of columns between the close and the volume.
      {"日付,始値,高値,安値,終値,VWAP,約定回数,13週移動平均,26週移動平均,出来高", T::SbiHyperSbi2},
      {"日付,始値,高値,安値,終値,5日移動平均,25日移動平均,75日移動平均,VWAP,出来高", T::SbiHyperSbi2},
      {"日付,始値,高値,安値,終値,VWAP,売買代金,信用買残,信用売残,出来高,約定回数", T::SbiHyperSbi2},
      {"日付,始値,高値,安値,終値,VWAP,,,,出来高", T::SbiHyperSbi2},
      // Columns not read are free anywhere, after the read ones too.
      {"日付,始値,高値,安値,終値,出来高,調整後終値,売買代金", T::YahooFinanceVip},
      {"Date,Open,High,Low,Close,Adj Close,Volume,Dividends", T::YahooFinanceUs},
      {"Date,Price,Open,High,Low,Vol.,Change %,Currency", T::InvestingCom},
      {"日付,始値,高値,安値,終値,前日比率,出来高,売買代金", T::RakutenMarketSpeed2},
      // The markers in their order: a line with two layouts' markers is the first one's, and only its
      // columns are checked.
      {"日付,始値,高値,安値,終値,出来高,調整後終値,Adj Close", T::YahooFinanceVip},
      {"Date,Open,High,Low,Close,Adj Close,Volume,Vol.,Price", T::YahooFinanceUs},
      {"日付,始値,高値,安値,終値,前日比,出来高,売買代金,VWAP,約定回数", T::RakutenMarketSpeed2},
      {"Date,Open,High,Low,Close,Adj Close,Volume,調整後終値", std::nullopt},
      // A read column that carries another name: the columns stand in another order.
      {"Date,Open,High,Low,Close,Volume,Adj Close", std::nullopt},  // the US portal's older order
      {"日付,終値,高値,安値,始値,出来高,調整後終値", std::nullopt},
      {"Date,Close,High,Low,Open,Adj Close,Volume", std::nullopt},
      {"Date,Price,Open,High,Low,Change %,Vol.", std::nullopt},
      {"日付,始値,高値,安値,終値,出来高,前日比,売買代金", std::nullopt},
      {"日付,始値,高値,安値,終値,VWAP,出来高,5日移動平均,25日移動平均,約定回数", std::nullopt},
      {"日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高(株)", std::nullopt},
      {",Date,Open,High,Low,Close,Adj Close,Volume", std::nullopt},
      // A marker with too few columns for its layout.
      {"調整後終値,Adj Close", std::nullopt},
      {"Adj Close,Vol.,Price", std::nullopt},
      {"日付,始値,高値,安値,終値,VWAP", std::nullopt},
      {"日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,出来高", std::nullopt},
      {"日付,始値,高値,安値,終値,調整後終値", std::nullopt},
      {"前日比,売買代金,VWAP", std::nullopt},
      {"日付,始値,高値,安値,終値,前日比/売買代金,出来高", std::nullopt},  // every read column, one short
      {"Date,Price,Open,High,Vol.", std::nullopt},
      // No marker.
      {"date,open,high,low,close,adj close,volume", std::nullopt},  // case-sensitive
      {"Date,Open,High,Low,Close,Volume", std::nullopt},
      {"Date,Price,Open,High,Low,Volume,Change %", std::nullopt},
      {"日付,始値,高値,安値,終値,前日比,出来高", std::nullopt},
      {"日付,始値,高値,安値,終値,出来高", std::nullopt},
      {"", std::nullopt},
  };
  // The header is printed with a mismatch because the cases have no names, and the loop goes on to
  // the remaining ones.
  for (const auto& c : cases) EXPECT_EQ(detect_broker_layout(c.line), c.expected) << c.line;
}

// The carriage return before the line feed is taken off too, so a file with Windows line ends
// gives the same header as one without.
TEST(FirstLine, UpToTheFirstLineFeed) {
  EXPECT_EQ(first_line("a,b\r\nc"), "a,b");
  EXPECT_EQ(first_line("a,b\nc"), "a,b");
  EXPECT_EQ(first_line("a\rb\nc"), "a\rb");  // a lone CR does not end the first line
  EXPECT_EQ(first_line("a,b"), "a,b");
  // A blank first line is an empty header, while an empty text has no first line. The difference
  // reaches the user: FailuresInStepOrder expects "Unknown CSV format" for the first and "Empty
  // CSV" for the second.
  EXPECT_EQ(first_line("\nVWAP"), "");
  EXPECT_EQ(first_line(""), std::nullopt);
}

// The code goes in as " 7203.T " and is expected back as "7203", with the blanks and the market
// suffix removed. This layout has no adjusted closes, so the optional itself must be unset, not
// hold an empty list.
TEST(ParseBrokerCsv, SbiShiftJisCrlf) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("sbi_hyper_sbi2_sjis_crlf.csv"), " 7203.T ");
  EXPECT_EQ(parsed.source, DataSourceType::SbiHyperSbi2);
  EXPECT_EQ(parsed.instrument_code, "7203");
  EXPECT_EQ(row_texts(parsed),
            (Strings{"2024-01-04 2500 2550 2480 2530 1500000", "2024-01-05 2530 2560 2510 2540 1300000",
                     "2024-01-09 2540 2545 2500 2505 1250000"}));
  EXPECT_EQ(parsed.row_count, 3u);
  EXPECT_TRUE(parsed.warnings.empty());
  EXPECT_FALSE(parsed.adjusted_closes.has_value());
}

// Uses the default code of parse_ok. The expected rows are already in date order, with the volume
// taken from beyond the extra column that this layout has after the close.
TEST(ParseBrokerCsv, RakutenShiftJisCrlf) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("rakuten_marketspeed2_sjis_crlf.csv"));
  EXPECT_EQ(parsed.source, DataSourceType::RakutenMarketSpeed2);
  EXPECT_EQ(row_texts(parsed),
            (Strings{"2024-01-04 3000 3050 2990 3040 800000", "2024-01-05 3040 3060 3010 3020 750000"}));
}

TEST(ParseBrokerCsv, YahooVipUtf8BomNewestFirstIsStoredOldestFirst) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("yahoo_finance_vip_utf8_bom_newest_first.csv"));
  EXPECT_EQ(parsed.source, DataSourceType::YahooFinanceVip);
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-05 1000 1010 990 1005 10000", "2024-01-09 1005 1015 995 1010 20000",
                                        "2024-01-10 1010 1030 1000 1020 30000"}));
  // The adjusted closes equal the raw ones in this fixture, so this shows that both lists are
  // turned round together, not that the right column was read. The split fixtures below tell the
  // columns apart.
  EXPECT_EQ(adjusted_texts(parsed), (Strings{"1005", "1010", "1020"}));
}

// The Japanese portal's 調整後終値 is the file's adjusted close, reversed with its rows: across a 2:1
// split the raw closes halve and the adjusted ones do not.
TEST(ParseBrokerCsv, YahooVipKeepsTheFilesAdjustedCloseInDateOrder) {
  // The same days in two encodings must give identical results, so one set of expectations serves
  // both files and the fixture name marks which one failed.
  for (const char* fixture : {"yahoo_finance_vip_sjis_crlf_split.csv", "yahoo_finance_vip_utf8_split.csv"}) {
    ParsedCsv parsed = parse_ok(testing::read_fixture(fixture), "6758");
    EXPECT_EQ(parsed.source, DataSourceType::YahooFinanceVip) << fixture;
    EXPECT_EQ(row_texts(parsed),
              (Strings{"2024-03-26 2980 3020 2970 3000 1200000", "2024-03-27 3010 3040 2990 3020 1150000",
                       "2024-03-28 1500 1525 1495 1515 2600000", "2024-03-29 1520 1540 1510 1530 2400000"}))
        << fixture;
    // Half of the raw close 3020 would be 1510, yet 1509.5 is expected: the value has to be the
    // one in the file and not one worked out from the split ratio. From the split day on, adjusted
    // and raw closes agree at 1515 and 1530.
    EXPECT_EQ(adjusted_texts(parsed), (Strings{"1500", "1509.5", "1515", "1530"})) << fixture;
    EXPECT_TRUE(parsed.warnings.empty()) << fixture;
  }
}

// The code "aapl.us" is expected back in upper case and without its suffix. The adjusted closes
// differ from the raw ones on all three days, such as 184.94 against 185.64, so reading the wrong
// column would show.
TEST(ParseBrokerCsv, YahooUsKeepsTheFilesAdjustedClose) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("yahoo_finance_us.csv"), "aapl.us");
  EXPECT_EQ(parsed.source, DataSourceType::YahooFinanceUs);
  EXPECT_EQ(parsed.instrument_code, "AAPL");
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-02 187.15 188.44 183.89 185.64 82488700",
                                        "2024-01-03 184.22 185.88 183.43 184.25 58414500",
                                        "2024-01-04 182.15 183.09 180.88 181.91 71983600"}));
  EXPECT_EQ(adjusted_texts(parsed), (Strings{"184.94", "183.55", "181.22"}));
}

// Combines the traits that set this layout apart: a two-byte encoding, the close ahead of the
// open, shortened volumes and rows to be reversed. The prices keep their trailing zeros, as in
// "100.0".
TEST(ParseBrokerCsv, InvestingUtf16LeBomCloseFirstAbbreviatedVolumesNewestFirst) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("investing_com_utf16le_bom.csv"));
  EXPECT_EQ(parsed.source, DataSourceType::InvestingCom);
  // The Price column is the close; "-" in its volume column is 0.
  EXPECT_EQ(row_texts(parsed),
            (Strings{"2024-01-03 100.0 101.2 99.8 100.7 0", "2024-01-04 99.5 101.0 99.0 100.5 850500",
                     "2024-01-05 100.0 102.0 99.0 101.0 1200000"}));
}

// A comma inside quotes belongs to the number and does not end the cell. Without the quotes the
// columns shift, which RowWarnings covers under "unquoted thousands shift the columns".
TEST(ParseBrokerCsv, QuotedThousandsSeparators) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("quoted_thousands_separators.csv"));
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-04 1234.5 1250.0 1230.0 1240.0 1200300",
                                        "2024-01-05 1240.0 1260.0 1235.0 1255.0 980000"}));
}

// A day without trading is normal data, so it must leave no trace in the warnings, unlike a row
// that cannot be read.
TEST(ParseBrokerCsv, NoTradeRowsAreDroppedWithoutWarning) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("no_trade_rows.csv"));
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-04 500 510 495 505 1000", "2024-01-09 505 515 500 510 1200"}));
  EXPECT_TRUE(parsed.warnings.empty());
}

TEST(ParseBrokerCsv, NoTradeAdjustedCloseDropsTheDayAndKeepsTheOthersPaired) {
  // The middle day has good prices but "-" as its adjusted close. The whole day must go: if its
  // row stayed while its adjusted close was left out, 30 would stand beside the wrong close. What
  // remains is 1 with 10 and 3 with 30.
  ParsedCsv parsed =
      parse_ok(kVipHeader + "2024年1月10日,3,3,3,3,1,30\n2024年1月9日,2,2,2,2,1,-\n2024年1月5日,1,1,1,1,1,10\n");
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-05 1 1 1 1 1", "2024-01-10 3 3 3 3 1"}));
  EXPECT_EQ(adjusted_texts(parsed), (Strings{"10", "30"}));
  EXPECT_TRUE(parsed.warnings.empty());
}

TEST(ParseBrokerCsv, BadRowAmongGoodRows) {
  ParsedCsv parsed = parse_ok(testing::read_fixture("bad_row_among_good.csv"));
  EXPECT_EQ(parsed.row_count, 2u);
  // The number counts the header as row 1, so row 3 is the second data row. The warning repeats it
  // because the row prefix and the parse error each name the row.
  EXPECT_EQ(parsed.warnings, (Strings{"Row 3: Number parse error at row 3, column close: abc"}));
  // The refused row must leave no adjusted close behind; the list has to stay as long as the rows.
  EXPECT_EQ(parsed.adjusted_closes->size(), 2u);
}

TEST(ParseBrokerCsv, HeaderHoldingTwoLayoutsNamesIsTheFirstMarkersLayout) {
  // "調整後終値" is tried before "Adj Close"; the Japanese portal's columns are all in place, and the
  // last one is not read.
  ParsedCsv parsed = parse_ok(testing::read_fixture("header_matches_two_layouts.csv"));
  EXPECT_EQ(parsed.source, DataSourceType::YahooFinanceVip);
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-05 1000 1010 990 1005 10000"}));
  EXPECT_EQ(adjusted_texts(parsed), (Strings{"1005"}));
}

// There is no byte order mark to settle the encoding, so the message names both that were tried.
// With a mark the file is held to that encoding, as the last case of FailuresInStepOrder shows.
TEST(ParseBrokerCsv, TruncatedMultiByteSequenceFailsDecoding) {
  EXPECT_EQ(parse_error(testing::read_fixture("truncated_multibyte_sjis.csv")),
            "Encoding detection failed: Failed to decode as UTF-8 or Shift_JIS");
}

// One bad row beside at least one good one per case. The good row is needed: a file whose rows are
// all refused fails as a whole, and parse_ok would report that instead of giving warnings to
// compare.
TEST(ParseBrokerCsv, RowWarnings) {
  struct Case {
    const char* what;
    std::string text;
    // The full list in order; empty where the row is dropped in silence.
    Strings warnings;
  };
  // Several cases have more than one fault and so fix which is reported. In "blank lines are not
  // counted" the bad row is the sixth line of the text but row 3. In "unquoted thousands shift the
  // columns" the cells 1, 234.5, 1240, 1230 are read as open, high, low and close, so the low is
  // named although the high is wrong as well. In "zero close, investing" both low and close are 0
  // and the low is named, even though this layout reads its close first.
  const Case cases[] = {
      {"too few columns",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03\n",
       {"Row 3: expected at least 7 columns, got 1"}},
      {"vip needs its seventh column",
       "日付,始値,高値,安値,終値,出来高,調整後終値\n2024年1月5日,1,1,1,1,1\n2024年1月4日,1,1,1,1,1,1\n",
       {"Row 2: expected at least 7 columns, got 6"}},
      {"inconsistent prices",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,100,101,102,100,100,5\n",
       {"Row 3: OHLC validation error at row 3: Low (102) must be <= Open (100) and Close (100)"}},
      {"negative volume",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,1,-5\n",
       {"Row 3: OHLC validation error at row 3: Volume (-5) must be >= 0"}},
      {"zero adjusted close",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,0,5\n",
       {"Row 3: OHLC validation error at row 3: Adj Close is zero or negative: 0"}},
      {"negative adjusted close",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,-0.50,5\n",
       {"Row 3: OHLC validation error at row 3: Adj Close is zero or negative: -0.50"}},
      {"null adjusted close",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,null,5\n",
       {"Row 3: Number parse error at row 3, column adj_close: null"}},
      {"no-trade adjusted close is silent", kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,N/A,5\n", {}},
      {"zero adjusted close, vip",
       kVipHeader + "2024年1月5日,1,1,1,1,1,1\n2024年1月4日,1,1,1,1,5,0\n",
       {"Row 3: OHLC validation error at row 3: Adj Close is zero or negative: 0"}},
      {"negative adjusted close, vip",
       kVipHeader + "2024年1月5日,1,1,1,1,1,1\n2024年1月4日,1,1,1,1,5,-1.5\n",
       {"Row 3: OHLC validation error at row 3: Adj Close is zero or negative: -1.5"}},
      {"null adjusted close, vip",
       kVipHeader + "2024年1月5日,1,1,1,1,1,1\n2024年1月4日,1,1,1,1,5,null\n",
       {"Row 3: Number parse error at row 3, column adj_close: null"}},
      {"a bad volume hides a bad adjusted close, vip",
       kVipHeader + "2024年1月5日,1,1,1,1,1,1\n2024年1月4日,1,1,1,1,x,0\n",
       {"Row 3: Number parse error at row 3, column volume: x"}},
      {"no-trade adjusted close is silent, vip",
       kVipHeader + "2024年1月5日,1,1,1,1,1,1\n2024年1月4日,1,1,1,1,5,-\n",
       {}},
      {"bad date",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-13-03,1,1,1,1,1,5\n",
       {"Row 3: Date parse error at row 3: 2024-13-03"}},
      {"an earlier bad cell hides a later one",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\nx,y,1,1,1,1,5\n",
       {"Row 3: Date parse error at row 3: x"}},
      {"investing reads its close before its open",
       "Date,Price,Open,High,Low,Vol.\n01/05/2024,x,y,1,1,1\n01/04/2024,1,1,1,1,1\n",
       {"Row 2: Number parse error at row 2, column close: x"}},
      {"dash volume outside investing",
       kSbiHeader + "2024/01/04,1,1,1,1,1,1,1,1,1\n2024/01/05,1,1,1,1,1,1,1,1,-\n",
       {"Row 3: Number parse error at row 3, column volume: -"}},
      {"blank lines are not counted",
       kUsHeader + "\n2024-01-02,1,1,1,1,1,1\n\r\n\n2024-01-03,1,1,1,x,1,5\n",
       {"Row 3: Number parse error at row 3, column close: x"}},
      {"unquoted thousands shift the columns",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,234.5,1240,1230,1235,1235,500\n",
       {"Row 3: OHLC validation error at row 3: Low (1240) must be <= Open (1) and Close (1230)"}},
      // A zero or negative price is no trading day, in every layout, whatever else holds of the row.
      {"zero prices, US",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,0,0,0,0,1,5\n",
       {"Row 3: OHLC validation error at row 3: Open (0) must be > 0"}},
      {"zero low, US",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,5,6,0,5,5,5\n",
       {"Row 3: OHLC validation error at row 3: Low (0) must be > 0"}},
      {"negative prices, vip",
       "日付,始値,高値,安値,終値,出来高,調整後終値\n2024年1月5日,1,1,1,1,1,1\n2024年1月4日,-2,-1,-3,-2,1,1\n",
       {"Row 3: OHLC validation error at row 3: Open (-2) must be > 0"}},
      {"zero close, investing",
       "Date,Price,Open,High,Low,Vol.\n01/05/2024,0,1,1,0,1\n01/04/2024,1,1,1,1,1\n",
       {"Row 2: OHLC validation error at row 2: Low (0) must be > 0"}},
      {"zero prices, rakuten",
       "日付,始値,高値,安値,終値,前日比,出来高,売買代金\n2024/01/04,1,1,1,1,0,1,1\n2024/01/05,0,0,0,0,0,1,1\n",
       {"Row 3: OHLC validation error at row 3: Open (0) must be > 0"}},
      {"zero high, sbi",
       kSbiHeader + "2024/01/04,1,1,1,1,1,1,1,1,1\n2024/01/05,0.000,0,0,0,1,1,1,1,1\n",
       {"Row 3: OHLC validation error at row 3: Open (0.000) must be > 0"}},
  };
  // Warnings are compared whole, so an extra one fails the case just as a missing one does.
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text).warnings, c.warnings) << c.what;
}

// Rows and warnings are ordered separately. The rows are turned round into date order, while the
// warnings keep the order and the row numbers of the file, so that a user can find the lines: row
// 3, then row 5.
TEST(ParseBrokerCsv, WarningsStayInFileOrderWhenRowsAreReversed) {
  const std::string text =
      "日付,始値,高値,安値,終値,出来高,調整後終値\n"
      "2024年1月10日,1,1,1,1,1,1\n"
      "bad,1,1,1,1,1,1\n"
      "2024年1月9日,1,1,1,1,1,1\n"
      "2024年1月8日,x,1,1,1,1,1\n"
      "2024年1月5日,1,1,1,1,1,1\n";
  ParsedCsv parsed = parse_ok(text);
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-05 1 1 1 1 1", "2024-01-09 1 1 1 1 1", "2024-01-10 1 1 1 1 1"}));
  EXPECT_EQ(parsed.warnings,
            (Strings{"Row 3: Date parse error at row 3: bad", "Row 5: Number parse error at row 5, column open: x"}));
}

// The parser itself removes nothing: both rows stay in the list in file order. The repeated date
// shows in the count and the warnings, which the next test checks.
TEST(ParseBrokerCsv, DuplicateDatesAreBothKept) {
  ParsedCsv parsed = parse_ok(kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-02,2,2,2,2,2,2\n");
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-02 1 1 1 1 1", "2024-01-02 2 2 2 2 2"}));
}

TEST(ParseBrokerCsv, RepeatedDatesAreWarnedAndNotCounted) {
  struct Case {
    const char* what;
    std::string text;
    // Distinct dates among the accepted rows, which can be less than the number of rows in the
    // list.
    std::uint64_t row_count;
    Strings warnings;
  };
  // The row kept is the last one for its date once the rows are in stored order, and the warning
  // goes to the ones it replaces. With three rows for one day, rows 2 and 3 both point to row 4,
  // not to each other in a chain. The last case shows the order between kinds of warning: the
  // refused row 3 comes before the repeated row 2, so refusals are listed first and repeats after
  // them.
  const Case cases[] = {
      {"in date order, none", kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,1,1\n", 2, {}},
      {"the later row is stored",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,1,1\n2024-01-02,2,2,2,2,2,2\n",
       2,
       {"Row 2: repeated date 2024-01-02; row 4 is stored instead"}},
      {"three of one day",
       kUsHeader + "2024-01-02,1,1,1,1,1,1\n2024-01-02,2,2,2,2,2,2\n2024-01-02,3,3,3,3,3,3\n",
       1,
       {"Row 2: repeated date 2024-01-02; row 4 is stored instead",
        "Row 3: repeated date 2024-01-02; row 4 is stored instead"}},
      // Newest first: the rows are stored reversed, so the row nearer the top is the one kept.
      {"newest first keeps the upper row",
       "日付,始値,高値,安値,終値,出来高,調整後終値\n2024年1月5日,1,1,1,1,1,1\n2024年1月4日,1,1,1,1,1,1\n2024年1月5日,2,"
       "2,2,2,2,2\n",
       2,
       {"Row 4: repeated date 2024-01-05; row 2 is stored instead"}},
      {"after a skipped row, in file order",
       kUsHeader + "2024-01-03,1,1,1,1,1,1\nx\n2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,1,1\n",
       2,
       {"Row 3: expected at least 7 columns, got 1", "Row 2: repeated date 2024-01-03; row 5 is stored instead"}},
  };
  for (const auto& c : cases) {
    ParsedCsv parsed = parse_ok(c.text);
    EXPECT_EQ(parsed.row_count, c.row_count) << c.what;
    EXPECT_EQ(parsed.warnings, c.warnings) << c.what;
  }
}

// All four prices differ, so a swap of any two columns would show: the 101 that comes first in the
// file ends up last. "1.2M" becomes 1200000.
TEST(ParseBrokerCsv, InvestingPriceColumnIsTheClose) {
  ParsedCsv parsed = parse_ok("Date,Price,Open,High,Low,Vol.\n01/05/2024,101,100,102,99,1.2M\n");
  EXPECT_EQ(row_texts(parsed), (Strings{"2024-01-05 100 102 99 101 1200000"}));
}

TEST(ParseBrokerCsv, OlderUsColumnOrderIsAnUnknownLayout) {
  // The same portal's older export: the adjusted close last. Read by position, its whole-number volumes
  // would become adjusted closes.
  const std::string older =
      "Date,Open,High,Low,Close,Volume,Adj Close\n"
      "2014-12-30,45.810001,45.990002,45.290001,45.439999,9588600,44.052254\n"
      "2014-12-31,45.459999,45.650002,44.959999,44.970001,10446300,43.596607\n";
  // The file is refused on its header alone, before a row can give a plausible but wrong value
  // such as 9588600 as an adjusted close.
  EXPECT_EQ(parse_error(older), "Unknown CSV format: could not detect source type from header");
}

TEST(ParseBrokerCsv, EveryRowRefusedNamesTheLayoutAndListsTheWarnings) {
  std::string text = kUsHeader;
  // Days 1 to 22 become rows 2 to 23. Their adjusted close of 0 is the one fault, so the count of
  // skipped rows is exactly 22. The padding with "0" keeps the dates readable; otherwise the first
  // nine would fail on the date instead.
  for (int day = 1; day <= 22; ++day)
    text += "2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ",1,1,1,1,0,1\n";
  // The message is checked at both ends only. Twenty listed warnings run from row 2 to row 21,
  // which leaves rows 22 and 23 for the "2 more".
  const std::string message = parse_error(text);
  EXPECT_TRUE(
      message.starts_with("Recognised as Yahoo Finance (US) by its header, but none of its rows could be read "
                          "(22 skipped)\nRow 2: OHLC validation error at row 2: Adj Close is zero or negative: 0\n"))
      << message;
  // The first twenty warnings, then a count of the rest.
  EXPECT_TRUE(
      message.ends_with("\nRow 21: OHLC validation error at row 21: Adj Close is zero or negative: 0\n... and 2 more"))
      << message;
}

// A spreadsheet leaves lines of bare delimiters below the last row: they are read as the blank lines
// they are, in every encoding, so the file gives the same rows and no warning.
TEST(ParseBrokerCsv, DelimiterOnlyLinesAreBlankLinesInEveryEncoding) {
  // The ASCII text in the fixture's encoding: UTF-16LE puts a zero byte after each character.
  const auto encoded = [](std::string_view ascii, bool utf16) {
    std::string out;
    for (const char c : ascii) {
      out.push_back(c);
      // Without the zero byte the added text would be paired up wrongly when decoded as UTF-16 and
      // would no longer be commas and line ends.
      if (utf16) out.push_back('\0');
    }
    return out;
  };
  struct Case {
    const char* fixture;
    bool utf16;
    // Appended directly behind the last byte of the fixture, so the fixture has to end with a line
    // break for the first commas to form a line of their own.
    const char* tail;
  };
  // Besides plain commas, the tails cover blanks between the commas, quoted empty cells, an empty
  // line in between and a last line without a line break.
  const Case cases[] = {
      {"sbi_hyper_sbi2_sjis_crlf.csv", false, ",,,,,,,,,\r\n,,,,,,,,,\r\n"},
      {"rakuten_marketspeed2_sjis_crlf.csv", false, ",,,,,,\r\n , , ,,,,\r\n,,,,,,"},
      {"yahoo_finance_vip_utf8_bom_newest_first.csv", false, "\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n,,,,,,\n"},
      {"yahoo_finance_us.csv", false, ",,,,,,\n\n,,,,,,\n"},
      {"investing_com_utf16le_bom.csv", true, ",,,,,\r\n,,,,,\r\n"},
  };
  for (const auto& c : cases) {
    const std::string file = testing::read_fixture(c.fixture);
    // The untouched fixture is the yardstick, so this test needs no copy of the expected rows.
    const ParsedCsv plain = parse_ok(file);
    const ParsedCsv tailed = parse_ok(file + encoded(c.tail, c.utf16));
    EXPECT_EQ(row_texts(tailed), row_texts(plain)) << c.fixture;
    EXPECT_EQ(tailed.row_count, plain.row_count) << c.fixture;
    EXPECT_EQ(tailed.warnings, plain.warnings) << c.fixture;
    // Equal lists alone would also pass if both files gave the same warning.
    EXPECT_TRUE(tailed.warnings.empty()) << c.fixture;
  }
  // In the middle too, and the rows after it keep their numbers as after a blank line.
  const ParsedCsv middle = parse_ok(kUsHeader + "2024-01-02,1,1,1,1,1,1\n,,,,,,\n2024-01-03,1,1,1,x,1,1\n");
  // The bad row is the fourth line of the text but row 3, because the line of commas is not
  // counted.
  EXPECT_EQ(middle.warnings, (Strings{"Row 3: Number parse error at row 3, column close: x"}));
  // A file of a header and delimiter lines only holds no row.
  EXPECT_EQ(parse_error(kUsHeader + ",,,,,,\n,,,,,,\n"), "Empty CSV: no data rows found");
}

// Some inputs have two faults at once, and the expected message shows which step comes first. An
// empty file and an unknown header are both reported ahead of a bad code, so the code is not
// looked at until the layout is known.
TEST(ParseBrokerCsv, FailuresInStepOrder) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string code;
    std::string expected;
  };
  // A file with nothing but no-trade days counts as empty, not as unreadable, because those rows
  // are dropped without a warning. The bad code is quoted as it was given, so the message has two
  // blanks: its own and the leading one of " 72 03". In the last case the byte C3 starts a
  // two-byte UTF-8 character that never ends, and its index 0 is counted from behind the three
  // bytes of the byte order mark.
  const Case cases[] = {
      {"empty file", "", "7203", "Empty CSV: no data rows found"},
      {"empty file with a bad code", "", "72 03", "Empty CSV: no data rows found"},
      {"file starting with a blank line", "\nDate,Open,High,Low,Close,Adj Close,Volume\n", "7203",
       "Unknown CSV format: could not detect source type from header"},
      {"unknown header with a bad code", "a,b\n1,2\n", "72 03",
       "Unknown CSV format: could not detect source type from header"},
      {"header only", kUsHeader, "7203", "Empty CSV: no data rows found"},
      {"every row a no-trade day", kUsHeader + "2024-01-02,-,1,1,1,1,1\n2024-01-03,1,--,1,1,1,1\n", "7203",
       "Empty CSV: no data rows found"},
      {"every row bad", kUsHeader + "x\n", "7203",
       "Recognised as Yahoo Finance (US) by its header, but none of its rows could be read (1 skipped)\n"
       "Row 2: expected at least 7 columns, got 1"},
      {"good rows, bad code", kUsHeader + "2024-01-02,1,1,1,1,1,1\n", " 72 03", "Invalid instrument code:  72 03"},
      {"undecodable bytes", "\xEF\xBB\xBF\xC3", "7203",
       "Encoding detection failed: UTF-8 BOM present but invalid UTF-8: incomplete utf-8 byte sequence from index 0"},
  };
  // A case that parses unexpectedly shows its row count in place of the message, through
  // parse_error.
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.bytes, c.code), c.expected) << c.what;
}

}  // namespace
}  // namespace kelvatro
