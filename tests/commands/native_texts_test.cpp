// Every text the page can receive from the commands, produced through the real commands and parsers:
// the import's failures and row warnings, the diagnosis lines and layout names, what is not found, the
// settings' refusals and the short texts of hidden failures. Each is written with the values that went
// into it (row, column, date, count, id, name), so that the page's text table can be checked against
// exactly what the native side says. With KELVATRO_NATIVE_TEXTS_OUT set, the list is written there as
// JSON for the page's check (tests/e2e/CMakeLists.txt runs that check after this one).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "adapters/cells.h"
#include "adapters/import_records.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "dispatch_fixture.h"
#include "model/market.h"

namespace kelvatro {
namespace {

using Values = std::map<std::string, std::string>;

// One text as the page receives it: what it was about (the page's kind of failure), the text, and the
// values the native side put into it.
struct NativeText {
  std::string kind;
  std::string text;
  Values values;
};

// The page's argument object of a file import: the bytes as a list of numbers.
std::string import_payload(const std::string& file, std::string_view code) {
  nlohmann::json bytes = nlohmann::json::array();
  for (const unsigned char c : file) bytes.push_back(c);
  return nlohmann::json{{"fileBytes", bytes}, {"instrumentCode", code}}.dump();
}

class NativeTextsTest : public testing::DispatchTest {
 protected:
  // The failure text of a call expected to fail (the reply is its JSON string).
  std::string failure(std::string command, std::string payload) {
    testing::Outcome outcome = call(std::move(command), std::move(payload));
    EXPECT_FALSE(outcome.reply.ok) << outcome.reply.json;
    if (outcome.reply.ok) return "<succeeded>";
    return nlohmann::json::parse(outcome.reply.json).get<std::string>();
  }
  nlohmann::json success(std::string command, std::string payload) {
    testing::Outcome outcome = call(std::move(command), std::move(payload));
    EXPECT_TRUE(outcome.reply.ok) << outcome.reply.json;
    return outcome.reply.ok ? nlohmann::json::parse(outcome.reply.json) : nlohmann::json::object();
  }
  void exec(const std::string& sql) {
    LockedDb locked = lock_db(*state->db);
    testing::exec_sql(locked.db, sql);
  }
};

const std::string kUsHeader = "Date,Open,High,Low,Close,Adj Close,Volume\n";

TEST_F(NativeTextsTest, EveryTextThePageReceives) {
  std::vector<NativeText> texts;
  const auto add = [&](std::string kind, std::string text, Values values) {
    EXPECT_FALSE(text.empty()) << kind;
    texts.push_back({std::move(kind), std::move(text), std::move(values)});
  };

  // The import's failures, each from a file the page could send.
  const struct {
    std::string file;
    std::string code;
    Values values;
  } refused[] = {
      {kUsHeader, "AAPL", {}},
      {kUsHeader + ",,,,,,\n", "AAPL", {}},
      {"Date\xFF\xFE\x81\n", "AAPL", {}},
      {"a,b,c\n1,2,3\n", "AAPL", {}},
      {kUsHeader + "2024-01-02,1,1,1,1,1,1\n", "   ", {}},
      {kUsHeader + "2024-01-02,1,1,1,1,0,1\n", "AAPL", {{"format", "Yahoo Finance (US)"}, {"count", "1"}}},
  };
  for (const auto& c : refused) add("import", failure("import_csv_file", import_payload(c.file, c.code)), c.values);
  // The form's fields the import checks before it reads the file.
  const std::string one_day = kUsHeader + "2024-01-02,1,1,1,1,1,1\n";
  nlohmann::json fields = nlohmann::json::parse(import_payload(one_day, std::string(21, '7')));
  add("import", failure("import_csv_file", fields.dump()), {{"max", "20"}});
  fields = nlohmann::json::parse(import_payload(one_day, "AAPL"));
  fields["instrumentName"] = std::string(101, 'n');
  add("import", failure("import_csv_file", fields.dump()), {{"max", "100"}});
  fields["instrumentName"] = "Apple";
  fields["marketName"] = std::string(101, 'm');
  add("import", failure("import_csv_file", fields.dump()), {{"max", "100"}});
  fields["marketName"] = "NASDAQ";
  fields["marketCode"] = "NASDAQ";
  add("import", failure("import_csv_file", fields.dump()), {{"code", "NASDAQ"}});
  std::string many = kUsHeader;
  for (int day = 10; day < 32; ++day) many += "2024-01-" + std::to_string(day) + ",1,1,1,1,0,1\n";
  add("import", failure("import_csv_file", import_payload(many, "AAPL")),
      {{"format", "Yahoo Finance (US)"}, {"count", "22"}});
  // The custom import's own checks.
  const nlohmann::json duplicate = {{"date_col", 0},
                                    {"open_col", 1},
                                    {"high_col", 1},
                                    {"low_col", 3},
                                    {"close_col", 4},
                                    {"volume_col", 5},
                                    {"date_format", "HyphenYmd"},
                                    {"delimiter", "Comma"},
                                    {"has_header", true}};
  nlohmann::json custom = nlohmann::json::parse(import_payload("d,o,h,l,c,v\n", "7203"));
  custom["columnMapping"] = duplicate;
  add("import", failure("import_csv_custom", custom.dump()), {{"column", "1"}});
  custom["columnMapping"]["high_col"] = 2;
  custom["saveMappingName"] = std::string(101, 'm');
  add("import", failure("import_csv_custom", custom.dump()), {});

  // A file that imports with a warning of each kind, a repeated date and a gap; every text the reply
  // carries is one the page shows.
  const std::string warned = kUsHeader +
                             "2024-01-02,10,11,9,10,10,100\n"
                             "2024-01-03,10,11\n"
                             "2024-13-03,10,11,9,10,10,100\n"
                             "2024-01-04,10,11,9,abc,10,100\n"
                             "2024-01-05,10,11,12,10,10,100\n"
                             "2024-01-08,10,9,8,10,10,100\n"
                             "2024-01-09,10,11,9,10,10,-5\n"
                             "2024-01-10,0,11,9,10,10,100\n"
                             "2024-01-11,10,11,9,10,0,100\n"
                             "2024-01-12,10,11,9,10,10,100\n"
                             "2024-01-12,10,12,9,11,11,100\n"
                             "2024-01-26,10,11,9,10,10,100\n"
                             ",,,,,,\n,,,,,,\n";
  const nlohmann::json imported = success("import_csv_file", import_payload(warned, "AAPL"));
  const Values expected_warnings[] = {
      {{"row", "3"}, {"required", "7"}, {"count", "3"}},
      {{"row", "4"}, {"value", "2024-13-03"}},
      {{"row", "5"}, {"column", "close"}, {"value", "abc"}},
      {{"row", "6"}, {"low", "12"}, {"open", "10"}, {"close", "10"}},
      {{"row", "7"}, {"high", "9"}, {"open", "10"}, {"close", "10"}},
      {{"row", "8"}, {"volume", "-5"}},
      {{"row", "9"}, {"field", "Open"}, {"value", "0"}},
      {{"row", "10"}, {"value", "0"}},
      {{"row", "11"}, {"date", "2024-01-12"}, {"kept", "12"}},
  };
  const auto warnings = imported.value("warnings", nlohmann::json::array());
  ASSERT_EQ(warnings.size(), std::size(expected_warnings)) << warnings.dump();
  for (std::size_t i = 0; i < warnings.size(); ++i)
    add("warning", warnings[i].get<std::string>(), expected_warnings[i]);
  const auto gaps = imported.value("gap_details", nlohmann::json::array());
  ASSERT_EQ(gaps.size(), 2u) << imported.dump();
  add("warning", gaps[0].get<std::string>(), {{"from", "2024-01-02"}, {"to", "2024-01-12"}, {"days", "7"}});
  add("warning", gaps[1].get<std::string>(), {{"from", "2024-01-12"}, {"to", "2024-01-26"}, {"days", "9"}});
  add("format", imported.value("detected_format", ""), {});
  for (const DataSourceType source :
       {DataSourceType::SbiHyperSbi2, DataSourceType::RakutenMarketSpeed2, DataSourceType::YahooFinanceVip,
        DataSourceType::InvestingCom, DataSourceType::YahooFinanceUs, DataSourceType::CustomCsv}) {
    add("format", std::string(detected_format_name(source)), {});
  }
  // The diagnosis's OHLC finding of a stored row: the import's own checks keep such rows out, so the
  // diagnosis is asked of one directly.
  add("warning",
      "2024-01-05: " +
          *validate_ohlc(ParsedPriceRow{*parse_date("2024-01-05", "%Y-%m-%d"), Decimal::from_i64(10),
                                        Decimal::from_i64(11), Decimal::from_i64(12), Decimal::from_i64(10), 1}),
      {{"date", "2024-01-05"}, {"low", "12"}, {"open", "10"}, {"close", "10"}});

  // A run over fewer bars than its strategy needs is refused.
  const nlohmann::json run = {
      {"name", "short"},
      {"instrument_id", imported.value("instrument_id", 0)},
      {"from_date", "2024-01-01"},
      {"to_date", "2024-01-31"},
      {"strategy_composition",
       {{"strategies", {{{"type", "MovingAverageCross"}, {"short_period", 5}, {"long_period", 25}}}},
        {"combining_mode", "Any"}}},
      {"initial_cash", "10000000"},
      {"position_sizing", {{"sizing_type", "AllIn"}, {"fixed_shares", nullptr}, {"fixed_amount", nullptr}}},
      {"commission", {{"rate", "0.001"}, {"minimum", "0"}}},
      {"slippage", {{"rate", "0.001"}}},
      {"allow_short", false},
      {"take_profit_pct", nullptr},
      {"stop_loss_pct", nullptr},
      {"order_type", {{"type", "Market"}}},
      {"lot_size", 1},
      {"order_validity_days", 1},
      {"benchmark_instrument_id", nullptr}};
  add("run", failure("run_backtest", nlohmann::json{{"request", run}}.dump()), {{"required", "26"}, {"count", "3"}});

  // A source switched off refuses the next import into it.
  exec("UPDATE data_sources SET is_enabled = 0");
  add("import", failure("import_csv_file", import_payload(kUsHeader + "2024-02-01,1,1,1,1,1,1\n", "AAPL")), {});

  // What is not stored: a run by an id typed into the address, a run without results, a source gone.
  add("load", failure("get_backtest_detail", R"({"backtestId":99999})"), {{"id", "99999"}});
  exec(
      "INSERT INTO backtests (name, instrument_id, status, from_date, to_date, strategy_type, params_json, "
      "initial_cash, engine_version, created_at, adjustment_method) SELECT 'run ''one''', id, 'failed', "
      "'2024-01-02', '2024-01-26', 'buy_and_hold', '{}', '1000000', '1.0.0', '2024-05-01 10:00:00', 'split_only' "
      "FROM instruments LIMIT 1");
  const std::string failed_id = testing::query_text(raw_db(), "SELECT max(id) FROM backtests");
  add("load", failure("get_backtest_detail", R"({"backtestId":)" + failed_id + "}"),
      {{"name", "run 'one'"}, {"status", "failed"}});
  add("save", failure("toggle_data_source", R"({"sourceId":4242,"isEnabled":true})"), {{"id", "4242"}});
  add("save", failure("delete_data_source", R"({"sourceId":4243})"), {{"id", "4243"}});

  // An instrument's edit and a corporate action the page sends with a value the native side refuses.
  const nlohmann::json instrument_id = imported.value("instrument_id", 0);
  const auto edited = [&](std::string code, std::string name, std::string type, std::int64_t id) {
    const nlohmann::json request = {
        {"id", id}, {"code", code}, {"name", name}, {"instrument_type", type}, {"market_name", nullptr}};
    return failure("update_instrument", nlohmann::json{{"request", request}}.dump());
  };
  add("save", edited(" ", "Apple", "stock", instrument_id), {});
  add("save", edited("AAPL", " ", "stock", instrument_id), {});
  add("save", edited("AAPL", "Apple", "bond", instrument_id), {{"value", "bond"}});
  add("save", edited("AAPL", "Apple", "stock", 999), {{"id", "999"}});
  const auto action = [&](std::string date, std::string ratio, nlohmann::json cash) {
    const nlohmann::json request = {{"instrument_id", instrument_id},
                                    {"action_type", "split"},
                                    {"effective_date", date},
                                    {"ratio", ratio},
                                    {"cash_amount", cash}};
    return failure("add_corporate_action", nlohmann::json{{"request", request}}.dump());
  };
  add("save", action("2024-13-01", "2", nullptr), {});
  add("save", action("2024-01-10", "-1", nullptr), {});
  add("save", action("2024-01-10", "2", "abc"), {});

  // The settings' refusals.
  const nlohmann::json settings = {{"default_commission_rate", "0.001"}, {"default_commission_minimum", "0"},
                                   {"default_slippage_rate", "0.001"},   {"default_sizing_type", "AllIn"},
                                   {"default_fixed_shares", nullptr},    {"default_fixed_amount", nullptr},
                                   {"default_initial_cash", "1000000"},  {"export_directory", nullptr}};
  const auto refused_settings = [&](const char* key, nlohmann::json value) {
    nlohmann::json changed = settings;
    changed[key] = std::move(value);
    return failure("save_settings", nlohmann::json{{"settings", changed}}.dump());
  };
  add("save", refused_settings("default_commission_rate", "abc"), {{"field", "commission_rate"}, {"value", "abc"}});
  add("save", refused_settings("default_initial_cash", "-5"), {{"field", "initial_cash"}, {"value", "-5"}});
  add("save", refused_settings("default_sizing_type", "Martingale"), {{"value", "Martingale"}});
  add("save", refused_settings("export_directory", "relative/folder"), {{"folder", "relative/folder"}});
  const std::string missing = (dir.path / "no-such-folder").string();
  add("save", refused_settings("export_directory", missing), {{"folder", missing}});
  testing::write_file(dir.path / "a-file", "x");
  const std::string file = (dir.path / "a-file").string();
  add("save", refused_settings("export_directory", file), {{"folder", file}});

  // The short texts of failures whose details the page never sees.
  for (const AppError& hidden :
       {AppError::database(1, "SQL logic error"), AppError::migration("step 3"), AppError::encryption("bad key"),
        AppError::conversion("bad column"), AppError::database(kDatabaseFullCode, "database or disk is full")}) {
    add("load", to_user_message(hidden), {});
  }

  // Every text came with the values named above in it, as written.
  for (const NativeText& text : texts) {
    for (const auto& [name, value] : text.values) {
      EXPECT_NE(text.text.find(value), std::string::npos) << text.text << " lacks " << name << " = " << value;
    }
  }

  const char* out = getenv("KELVATRO_NATIVE_TEXTS_OUT");
  if (out == nullptr) return;
  nlohmann::json list = nlohmann::json::array();
  for (const NativeText& text : texts) {
    list.push_back({{"kind", text.kind}, {"text", text.text}, {"values", text.values}});
  }
  std::ofstream file_out(out, std::ios::binary | std::ios::trunc);
  file_out << list.dump(2) << "\n";
  ASSERT_TRUE(file_out.good()) << out;
}

}  // namespace
}  // namespace kelvatro
