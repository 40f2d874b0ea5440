// JSON forms of the market-data records and of the import reply: key order, nulls for absent values,
// the two texts of a source type, decimals with their own scale.
#include "model/market_json.h"
#include "model/import_result_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::dec;
// Hours, minutes and seconds are added to the day count as durations, so nothing is range-checked:
// an hour of 24 would become midnight of the next day.
DateTime at(int y, unsigned m, unsigned d, int hour, int minute, int second) {
  return DateTime{Date::from_ymd(y, m, d).days + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                  std::chrono::seconds(second)};
}

// Record is deduced from both the writer and the record, so the two must name the same type. The
// writer gets a fresh empty string, which leaves its own output as the whole result.
template <class Record>
std::string json_of(void (*writer)(std::string&, const Record&), const Record& record) {
  std::string out;
  writer(out, record);
  return out;
}

// The first record gives every field a value and the second sets just three, so each nullable key
// is seen both filled and as null.
TEST(MarketJson, Instrument) {
  // The values are positional and must follow the member order of Instrument. Etf and false are
  // chosen because they differ from what an untouched record gives, as the second half of the test
  // shows.
  Instrument full{7,
                  "7203",
                  "トヨタ自動車",
                  "JP",
                  "東証プライム",
                  "3700",
                  "輸送用機器",
                  InstrumentType::Etf,
                  Date::from_ymd(1949, 5, 16),
                  Date::from_ymd(2030, 1, 2),
                  false};
  EXPECT_EQ(json_of(write_instrument, full),
            R"({"id":7,"code":"7203","name":"トヨタ自動車","market_code":"JP","market_name":"東証プライム",)"
            R"("sector_code":"3700","sector_name":"輸送用機器","instrument_type":"etf","listed_at":"1949-05-16",)"
            R"("delisted_at":"2030-01-02","is_active":false})");
  // Type and active flag are left unset, so the expected "stock" and true also pin the defaults of
  // the struct. Changing a default breaks this test even if the writer is unchanged.
  Instrument bare;
  bare.id = 1;
  bare.code = "AAPL";
  bare.name = "AAPL";
  EXPECT_EQ(json_of(write_instrument, bare),
            R"({"id":1,"code":"AAPL","name":"AAPL","market_code":null,"market_name":null,"sector_code":null,)"
            R"("sector_name":null,"instrument_type":"stock","listed_at":null,"delisted_at":null,"is_active":true})");
}

TEST(MarketJson, DataSourceUsesTheJsonTextOfItsType) {
  // The configuration is itself JSON but is kept as text: the expected output is a quoted string
  // with its inner quotes escaped, not a nested object.
  DataSource custom{3, DataSourceType::CustomCsv, "my mapping", R"({"date_column":0})", 1, std::nullopt, true};
  EXPECT_EQ(json_of(write_data_source, custom),
            R"({"id":3,"source_type":"CustomCsv","source_name":"my mapping","config_json":"{\"date_column\":0}",)"
            R"("priority":1,"last_synced_at":null,"is_enabled":true})");
  // The name holds the snake-case spelling while the type is expected as SbiHyperSbi2, so a writer
  // that mixed up the two would be caught. The sync time comes out with padded fields, without
  // fraction or zone.
  DataSource sbi{4, DataSourceType::SbiHyperSbi2, "sbi_hyper_sbi2", std::nullopt, 2, at(2024, 3, 5, 9, 30, 0), false};
  EXPECT_EQ(json_of(write_data_source, sbi),
            R"({"id":4,"source_type":"SbiHyperSbi2","source_name":"sbi_hyper_sbi2","config_json":null,)"
            R"("priority":2,"last_synced_at":"2024-03-05T09:30:00","is_enabled":false})");
}

TEST(MarketJson, CorporateActions) {
  // The dividend has cash and no ratio, the reverse split a ratio and no cash, so each decimal is
  // seen once as a value and once as null. "30.50" must keep its last zero, which is why decimals
  // are expected as strings and not as JSON numbers.
  std::vector<CorporateAction> actions = {
      {1, 7, CorporateActionType::Dividend, Date::from_ymd(2024, 3, 28), std::nullopt, dec("30.50"), std::nullopt,
       at(2024, 4, 1, 0, 0, 5)},
      {2, 7, CorporateActionType::ReverseSplit, Date::from_ymd(2024, 6, 1), dec("0.1"), std::nullopt, 9,
       at(2024, 6, 2, 23, 59, 59)},
  };
  std::string out;
  write_corporate_actions(out, actions);
  EXPECT_EQ(out,
            R"([{"id":1,"instrument_id":7,"action_type":"dividend","effective_date":"2024-03-28","ratio":null,)"
            R"("cash_amount":"30.50","source_id":null,"imported_at":"2024-04-01T00:00:05"},)"
            R"({"id":2,"instrument_id":7,"action_type":"reverse_split","effective_date":"2024-06-01","ratio":"0.1",)"
            R"("cash_amount":null,"source_id":9,"imported_at":"2024-06-02T23:59:59"}])");
  // Without this the first array could still stand before the empty one in the next comparison.
  out.clear();
  write_corporate_actions(out, {});
  EXPECT_EQ(out, "[]");
}

TEST(MarketJson, Lists) {
  std::string out;
  write_instruments(out, {});
  write_data_sources(out, {});
  // Two arrays back to back prove that the writers append: one that cleared the string first would
  // leave a single "[]".
  EXPECT_EQ(out, "[][]");
}

TEST(ImportResultJson, KeysInOrderWithTheDatabaseTextOfTheSource) {
  ImportResult result;
  result.instrument_id = 12;
  result.instrument_code = "7203";
  result.source_type = DataSourceType::CustomCsv;
  result.row_count = 2;
  // The quotes around x must come out escaped, or the warning would end its JSON string early.
  result.warnings = {"Row 3: Number parse error at row 3, column close: \"x\""};
  // The diagnosis is a nested struct here, but its fields are expected at the top level of the
  // reply, after the warnings.
  result.diagnosis.detected_format = "Custom CSV";
  result.diagnosis.date_range = std::pair<std::string, std::string>{"2024-01-05", "2024-01-15"};
  result.diagnosis.gap_count = 1;
  result.diagnosis.gap_details = {"2024-01-05 -> 2024-01-15 (5 business days)"};
  // The raw strings use the delimiter j because the text itself contains a parenthesis followed by
  // a quote, as in "(5 business days)", which would end a plain raw string.
  EXPECT_EQ(
      json_of(write_import_result, result),
      R"j({"instrument_id":12,"instrument_code":"7203","source_type":"custom_csv","row_count":2,)j"
      R"j("warnings":["Row 3: Number parse error at row 3, column close: \"x\""],"detected_format":"Custom CSV",)j"
      R"j("date_range":["2024-01-05","2024-01-15"],"has_adjusted_prices":false,"gap_count":1,)j"
      R"j("gap_details":["2024-01-05 -> 2024-01-15 (5 business days)"],"ohlc_warnings":[],"estimated_market":null})j");

  // Id, code and row count stay at their defaults and appear as 0, "" and 0. Empty lists are
  // written as [], while an absent date range is null.
  ImportResult us;
  us.source_type = DataSourceType::YahooFinanceUs;
  us.diagnosis.detected_format = "Yahoo Finance (US)";
  us.diagnosis.has_adjusted_prices = true;
  us.diagnosis.estimated_market = "US";
  EXPECT_EQ(json_of(write_import_result, us),
            R"j({"instrument_id":0,"instrument_code":"","source_type":"yahoo_finance_us","row_count":0,"warnings":[],)j"
            R"j("detected_format":"Yahoo Finance (US)","date_range":null,"has_adjusted_prices":true,"gap_count":0,)j"
            R"j("gap_details":[],"ohlc_warnings":[],"estimated_market":"US"})j");
}

}  // namespace
}  // namespace kelvatro
