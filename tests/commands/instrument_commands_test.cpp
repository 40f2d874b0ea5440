// The instrument commands: the search with literal %, _ and backslash, case-insensitive ASCII and its
// filters; the price summary; the edit's checks, trimming, kept columns and unique code; the reader.
#include "commands/market/instrument_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/instruments.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

using testing::failure_of;
using testing::reply_of;

// The backslash is the escape character itself, so it has to be doubled before the other two are
// escaped. The last case shows why: the four characters a, backslash, %, b become six, with three
// backslashes before the %. Were % escaped first, the backslash put before it would be doubled
// later, leaving four backslashes and a bare % that is a wildcard again.
TEST(EscapeLikePattern, BackslashFirstThenPercentAndUnderscore) {
  EXPECT_EQ(escape_like_pattern(""), "");
  EXPECT_EQ(escape_like_pattern("7_0"), "7\\_0");
  EXPECT_EQ(escape_like_pattern("5%"), "5\\%");
  EXPECT_EQ(escape_like_pattern("a\\%b"), "a\\\\\\%b");
}

// Five instruments stand in the database before each test. Four have codes that tell a literal
// search from a pattern search, and the fifth is the one the edit tests change.
class InstrumentTest : public testing::MarketTest {
 protected:
  void SetUp() override {
    MarketTest::SetUp();
    // Read as a pattern, 7_03 would match 7203 too, so having both shows whether the underscore is
    // taken literally.
    for (const char* code : {"7_03", "7203", "50%", "a\\b"}) add_instrument(code, std::string("Name ") + code);
    toyota = add_instrument("9999", "Toyota");
    // These two updates give the filters something to tell apart: 9999 shares its market with 7203
    // but has no sector S1.
    exec("UPDATE instruments SET market_code = 'JP' WHERE code IN ('7203', '9999')");
    exec("UPDATE instruments SET sector_code = 'S1' WHERE code = '7203'");
  }

  // The codes of a search's reply, in reply order.
  std::string codes(std::string_view query, std::optional<std::string> market = std::nullopt,
                    std::optional<std::string> sector = std::nullopt) {
    // An absent market or sector means no filter, while an empty string is passed on as a value to
    // filter by.
    auto reply = search_instruments(*state, query, market, sector);
    // Failures come back as marked text, so a failed search cannot pass for an empty result, which
    // is "".
    if (!reply) return "<failed: " + reply.error().text + ">";
    auto document = parse_json_bytes(*reply);
    if (!document) return "<bad json>";
    std::string out;
    for (const auto& instrument : document->root)
      out += (out.empty() ? "" : " ") + instrument["code"].get<std::string>();
    return out;
  }

  // Id of the instrument with code 9999, set anew by SetUp for each test.
  std::int64_t toyota = 0;
};

TEST_F(InstrumentTest, SearchMatchesLiterallyAnywhereInCodeOrName) {
  struct Case {
    const char* query;
    const char* expected;
  };
  // The expected strings fix the order as well as the matches: codes sort by character, so 7203
  // comes before 7_03 because '2' is lower than '_'. The empty query matches all five rows, which
  // is also what an unescaped "%" would do.
  const Case cases[] = {
      {"", "50% 7203 7_03 9999 a\\b"},
      {"7_0", "7_03"},
      {"%", "50%"},
      {"\\", "a\\b"},
      {"toyota", "9999"},
      {"NAME 72", "7203"},
      {"03", "7203 7_03"},
      {" 7203", "7203"},  // the query is not trimmed: " 7203" is part of the name "Name 7203"
  };
  for (const auto& c : cases) EXPECT_EQ(codes(c.query), c.expected) << c.query;
}

TEST_F(InstrumentTest, SearchFilters) {
  EXPECT_EQ(codes("", "JP"), "7203 9999");
  // An empty market is a filter that none of these rows meets, so it must not be treated like an
  // absent one.
  EXPECT_EQ(codes("", ""), "");
  EXPECT_EQ(codes("", std::nullopt, "S1"), "7203");
  EXPECT_EQ(codes("", "JP", "S1"), "7203");
  // The query and both filters must hold together: Toyota is in JP but lacks sector S1.
  EXPECT_EQ(codes("toyota", "JP", "S1"), "");
}

TEST_F(InstrumentTest, PriceSummary) {
  const std::int64_t source = add_source();
  // The later day goes in first, so the earliest and latest dates cannot come from insertion
  // order.
  add_raw_day(toyota, "2024-01-05", "1", source);
  add_raw_day(toyota, "2024-01-04", "1", source);
  EXPECT_EQ(reply_of(get_price_summary(*state, toyota)),
            "{\"instrument_id\":" + std::to_string(toyota) +
                ",\"price_count\":2,\"earliest_date\":\"2024-01-04\",\"latest_date\":\"2024-01-05\"}");
  // An unknown instrument is not a failure here: the reply has a count of zero and null dates.
  EXPECT_EQ(reply_of(get_price_summary(*state, 777)),
            "{\"instrument_id\":777,\"price_count\":0,\"earliest_date\":null,\"latest_date\":null}");
  // An instrument some of whose days carry a file's adjusted close says so.
  exec("INSERT INTO file_adjusted_closes (instrument_id, date, adj_close) VALUES (" + std::to_string(toyota) +
       ", '2024-01-05', '0.5')");
  // The flag is added only when it is true; the first reply above, for the same instrument without
  // a file's close, has no such key.
  EXPECT_EQ(reply_of(get_price_summary(*state, toyota)),
            "{\"instrument_id\":" + std::to_string(toyota) +
                ",\"price_count\":2,\"earliest_date\":\"2024-01-04\",\"latest_date\":\"2024-01-05\","
                "\"has_file_adjusted_prices\":true}");
  // As text this malformed date sorts after 2024-01-05, since '1' follows '0' in the sixth place.
  // One unreadable date makes the whole summary fail instead of giving a partial reply.
  exec("UPDATE daily_prices_raw SET date = '2024-1-4x' WHERE date = '2024-01-04'");
  EXPECT_EQ(failure_of(get_price_summary(*state, toyota)), "Failed to load data");
}

TEST_F(InstrumentTest, UpdateChecksBeforeTheDatabase) {
  struct Case {
    const char* code;
    const char* name;
    const char* type;
    const char* expected;
  };
  // The second row has every field wrong and reports the code alone, which fixes the order: code,
  // name, type. Ideographic spaces count as blank in code and name, but the type is compared
  // exactly, so "Stock" and " etf" are refused.
  const Case cases[] = {
      {" \u3000", "Toyota", "stock", "Instrument code is required"},
      {"", "", "bad", "Instrument code is required"},
      {"7203", "\u3000\u3000", "stock", "Instrument name is required"},
      {"7203", "Toyota", "Stock", "Invalid instrument type: Unknown instrument type: Stock"},
      {"7203", "Toyota", " etf", "Invalid instrument type: Unknown instrument type:  etf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(update_instrument(*state, {toyota, c.code, c.name, c.type, std::nullopt, std::nullopt})),
              c.expected);
  }
  // Each field is valid here, so the request gets as far as looking up the id.
  EXPECT_EQ(failure_of(update_instrument(*state, {4242, "1", "n", "stock", std::nullopt, std::nullopt})),
            "Instrument with id 4242 not found");
  // None of the refused edits may have left a partial change in the row.
  EXPECT_EQ(query("SELECT code || ' ' || name FROM instruments WHERE id = " + std::to_string(toyota)), "9999 Toyota");
}

TEST_F(InstrumentTest, UpdateTrimsCodeAndNameAndKeepsTheOtherColumns) {
  // The request has no fields for sector name, listing date or active flag, so values other than
  // the defaults show that the edit keeps them.
  exec(
      "UPDATE instruments SET sector_name = 'Autos', listed_at = '1949-05-16', is_active = 0, market_name = 'Old' "
      "WHERE id = " +
      std::to_string(toyota));
  // Code and name lose their outer spaces, tab and ideographic space, while the market name is
  // stored with its spaces.
  auto reply = update_instrument(*state, {toyota, "\u3000 8888 ", " トヨタ\t", "etf", " Prime ", std::nullopt});
  EXPECT_EQ(reply_of(reply),
            "{\"id\":" + std::to_string(toyota) +
                ",\"code\":\"8888\",\"name\":\"トヨタ\",\"market_code\":\"JP\",\"market_name\":\" Prime "
                "\",\"sector_code\":null,\"sector_name\":\"Autos\",\"instrument_type\":\"etf\","
                "\"listed_at\":\"1949-05-16\",\"delisted_at\":null,\"is_active\":false}");
  // An empty market name is stored as an empty string and an absent one clears the column to NULL.
  // Absence thus means something else than for the market code, which is then kept. quote() makes
  // the two stored values distinguishable.
  ASSERT_TRUE(update_instrument(*state, {toyota, "8888", "n", "etf", "", std::nullopt}).has_value());
  EXPECT_EQ(query("SELECT quote(market_name) FROM instruments WHERE id = " + std::to_string(toyota)), "''");
  ASSERT_TRUE(update_instrument(*state, {toyota, "8888", "n", "etf", std::nullopt, std::nullopt}).has_value());
  EXPECT_EQ(query("SELECT quote(market_name) FROM instruments WHERE id = " + std::to_string(toyota)), "NULL");
}

// A stock imported from a file whose layout decides no market has none: the edit gives it one (what its
// currency, lot size and the market filters follow), or another; a request without one keeps the stored.
TEST_F(InstrumentTest, UpdateSetsTheMarketWhenOneIsGiven) {
  exec("UPDATE instruments SET market_code = NULL WHERE id = " + std::to_string(toyota));
  const std::string market = "SELECT coalesce(market_code, '-') FROM instruments WHERE id = " + std::to_string(toyota);
  struct Case {
    std::optional<std::string> market_code;
    const char* outcome;  // the failure text, or "" for a stored edit
    const char* stored;
  };
  // The cases run in order on one row, so each starts from the value the one before it stored. The
  // third sends no market and still finds US; the last two are refused and leave JP.
  const Case cases[] = {
      {std::nullopt, "", "-"},
      {"US", "", "US"},
      {std::nullopt, "", "US"},
      {"JP", "", "JP"},
      {"us", "Invalid market code: us (expected JP or US)", "JP"},
      {"", "Invalid market code:  (expected JP or US)", "JP"},
  };
  for (const Case& c : cases) {
    auto reply = update_instrument(*state, {toyota, "9999", "Toyota", "stock", std::nullopt, c.market_code});
    EXPECT_EQ(reply ? std::string() : failure_of(reply), c.outcome) << c.market_code.value_or("(none)");
    EXPECT_EQ(query(market), c.stored) << c.market_code.value_or("(none)");
  }
  // The row holds JP at this point, so US in the reply shows that it is built from the edited
  // values.
  auto reply = update_instrument(*state, {toyota, "9999", "Toyota", "stock", std::nullopt, "US"});
  EXPECT_NE(reply_of(reply).find("\"market_code\":\"US\""), std::string::npos);
}

TEST_F(InstrumentTest, UpdateToAnotherInstrumentsCodeIsADatabaseError) {
  // Code 7203 belongs to another instrument; the clash is reported with the general database text,
  // and the row keeps its old code.
  EXPECT_EQ(failure_of(update_instrument(*state, {toyota, "7203", "Toyota", "stock", std::nullopt, std::nullopt})),
            "A database error occurred");
  EXPECT_EQ(query("SELECT code FROM instruments WHERE id = " + std::to_string(toyota)), "9999");
}

TEST(UpdateInstrumentRequest, Reader) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // The request may be an object or an array in field order. In an object, a missing optional
  // field and a null one read alike. An array of five elements is accepted without the market
  // code, but four are too few, although the message speaks of six.
  const Case cases[] = {
      {R"({"id":1,"code":"c","name":"n","instrument_type":"etf"})", "1 c n etf -"},
      {R"({"id":1,"code":"c","name":"n","instrument_type":"etf","market_name":"m"})", "1 c n etf m"},
      {R"({"id":1,"code":"c","name":"n"})", "missing field `instrument_type`"},
      {R"({"id":1.5,"code":"c","name":"n","instrument_type":"etf"})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":1,"code":7,"name":"n","instrument_type":"etf"})", "invalid type: integer `7`, expected a string"},
      {R"([1,"c","n","etf",null])", "1 c n etf -"},
      {R"([1,"c","n","etf"])", "invalid length 4, expected struct UpdateInstrumentRequest with 6 elements"},
      {R"({"id":1,"code":"c","name":"n","instrument_type":"etf","market_code":"US"})", "1 c n etf - US"},
      {R"({"id":1,"code":"c","name":"n","instrument_type":"etf","market_code":null})", "1 c n etf -"},
      {R"([1,"c","n","etf",null,"JP"])", "1 c n etf - JP"},
      {R"({"id":1,"code":"c","name":"n","instrument_type":"etf","market_code":1})",
       "invalid type: integer `1`, expected a string"},
      {R"(null)", "invalid type: null, expected struct UpdateInstrumentRequest"},
  };
  for (const auto& c : cases) {
    auto document = parse_json_bytes(c.json);
    ASSERT_TRUE(document.has_value()) << c.json;
    auto request = read_update_instrument_request(root_view(*document));
    // A missing market name prints as "-" and a missing market code prints nothing, so "1 c n etf
    // - US" shows that the value went to the code and not to the name.
    const std::string got = request ? std::to_string(request->id) + " " + request->code + " " + request->name + " " +
                                          request->instrument_type + " " + request->market_name.value_or("-") +
                                          (request->market_code ? " " + *request->market_code : "")
                                    : request.error();
    EXPECT_EQ(got, c.expected) << c.json;
  }
}

}  // namespace
}  // namespace kelvatro
