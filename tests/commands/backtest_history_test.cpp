// The seven history commands through the dispatcher on a migrated encrypted database: the list order
// with its tie rule, the detail's status rule and lenient parts, the delete transaction (a missing id
// keeps every row), the length limits of the three edits as one table, and the favourite toggle.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "database/query.h"
#include "tests/commands/dispatch_fixture.h"

namespace kelvatro {
namespace {

using testing::json_string;
using testing::query_text;

// The count is in units, not bytes: 100 times a three-byte character gives 300 bytes, which lets
// the limit tests tell characters from bytes.
std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// Keeps a missing value apart from an empty text: nullopt is bound as NULL, while "" is bound as
// text.
SqlParam text_or_null(const std::optional<std::string>& text) { return text ? text_param(*text) : null_param(); }

// The helpers that touch the database take the lock for their own work and give it up on return,
// so a test can alternate between preparing rows, sending commands and querying what is stored.
// Commands go through reply, call or failure, and the checks on the tables bypass them with plain
// SQL.
class BacktestHistoryTest : public testing::DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    // Instrument 1 is the one add_run and add_trade refer to by default, and its market code is
    // what the detail of such a run reports.
    exec("INSERT INTO instruments (id, code, name, market_code) VALUES (1, '7203', 'Toyota', 'TSE')");
  }

  void exec(const std::string& sql) {
    LockedDb db = lock_db(*state->db);
    testing::exec_sql(db.db, sql);
  }
  std::string query(const std::string& sql) {
    LockedDb db = lock_db(*state->db);
    return query_text(db.db, sql);
  }

  // Adds a run without a result or trades; those come from add_result and add_trade with the id
  // returned here. The default created_at is the same for each call, so a test about order must
  // pass its own times.
  std::int64_t add_run(std::string_view name, std::string_view status = "completed", std::int64_t instrument_id = 1,
                       std::string_view created_at = "2024-05-01 10:00:00") {
    LockedDb db = lock_db(*state->db);
    auto inserted = execute_statement(
        db.db,
        "INSERT INTO backtests (name, instrument_id, status, from_date, to_date, strategy_type, params_json, "
        "initial_cash, engine_version, created_at, adjustment_method) "
        "VALUES (?1, ?2, ?3, '2023-01-04', '2023-12-29', 'buy_and_hold', '{}', '1000000', '1.0.0', ?4, 'split_only')",
        {text_param(name), int_param(instrument_id), text_param(status), text_param(created_at)});
    EXPECT_TRUE(inserted.has_value()) << inserted.error().text;
    // Read while the lock is still held, because the value belongs to the connection and another
    // insert on it would replace it.
    return sqlite3_last_insert_rowid(db.db);
  }

  // The metrics are fixed, since the tests vary only the stored lists and the warning. The lists
  // are bound as raw text without any check, which is what lets a test store broken JSON. The
  // arguments left at nullopt become NULL columns.
  void add_result(std::int64_t id, std::string equity = R"(["1000000","1000250.50"])",
                  std::string dates = R"(["2023-01-04","2023-01-05"])",
                  std::optional<std::string> benchmark = std::nullopt,
                  std::optional<std::string> benchmark_dates = std::nullopt,
                  std::optional<std::string> warmup = std::nullopt) {
    LockedDb db = lock_db(*state->db);
    auto inserted = execute_statement(
        db.db,
        "INSERT INTO backtest_results (backtest_id, total_return, cagr, max_drawdown, win_rate, trade_count, "
        "sharpe_ratio, profit_factor, equity_curve_json, equity_curve_dates_json, benchmark_equity_curve_json, "
        "benchmark_equity_dates_json, warmup_warning) "
        "VALUES (?1, '0.1', '0.1', '0.05', '0.5', 2, '1.2', '1.5', ?2, ?3, ?4, ?5, ?6)",
        {int_param(id), text_param(equity), text_param(dates), text_or_null(benchmark), text_or_null(benchmark_dates),
         text_or_null(warmup)});
    EXPECT_TRUE(inserted.has_value()) << inserted.error().text;
  }

  void add_trade(std::int64_t id, std::string_view entry_date) {
    LockedDb db = lock_db(*state->db);
    auto inserted = execute_statement(db.db,
                                      "INSERT INTO backtest_trades (backtest_id, instrument_id, entry_date, "
                                      "entry_price, quantity) VALUES (?1, 1, ?2, '100', 10)",
                                      {int_param(id), text_param(entry_date)});
    EXPECT_TRUE(inserted.has_value()) << inserted.error().text;
  }

  std::string id_payload(std::int64_t id) { return R"({"backtestId":)" + std::to_string(id) + "}"; }
  // A command that unexpectedly succeeds yields a marked text, so the comparison with an error
  // message fails and shows the reply it got.
  std::string failure(const std::string& command, const std::string& payload) {
    testing::Outcome outcome = call(command, payload);
    return outcome.reply.ok ? "<succeeded: " + outcome.reply.json + ">" : outcome.reply.json;
  }
  nlohmann::json detail(std::int64_t id) {
    std::string text = reply("get_backtest_detail", id_payload(id));
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
  }
  // The three numbers are runs, results and trades in that order, so "2/2/3" means two runs, two
  // results and three trades.
  std::string row_counts() {
    return query(
        "SELECT (SELECT count(*) FROM backtests) || '/' || (SELECT count(*) FROM backtest_results) || '/' ||"
        " (SELECT count(*) FROM backtest_trades)");
  }
};

// ---- list_backtests ----------------------------------------------------------------------------------

TEST_F(BacktestHistoryTest, AnEmptyHistoryListsAsAnEmptyArray) { EXPECT_EQ(reply("list_backtests"), "[]"); }

// The rows are added in an order that neither insertion nor id alone would turn into the expected
// list: by falling id, "tie high" would come before "newest". Only the time followed by the id
// gives newest, tie high, tie low, old.
TEST_F(BacktestHistoryTest, ListIsNewestFirstAndTheHigherIdWinsATie) {
  std::int64_t old_run = add_run("old", "completed", 1, "2024-05-01 09:00:00");
  std::int64_t tie_low = add_run("tie low", "completed", 1, "2024-05-01 10:00:00");
  std::int64_t newest = add_run("newest", "failed", 1, "2024-05-02 08:00:00");
  std::int64_t tie_high = add_run("tie high", "pending", 1, "2024-05-01 10:00:00");
  auto list = nlohmann::json::parse(reply("list_backtests"));
  std::vector<std::int64_t> ids;
  for (const auto& run : list) ids.push_back(run["id"].get<std::int64_t>());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{newest, tie_high, tie_low, old_run}));
  EXPECT_EQ(list[0].size(), 25u);
  // The column holds "failed" in lower case, while the reply spells the status with a capital.
  EXPECT_EQ(list[0]["status"], "Failed");
}

// A status that cannot be read is not skipped or replaced: one such row makes the whole command
// fail, even though the other run is fine, and the message does not name the value.
TEST_F(BacktestHistoryTest, AnUnknownStoredStatusFailsTheWholeList) {
  add_run("fine");
  add_run("broken", "exploded");
  EXPECT_EQ(failure("list_backtests", "{}"), json_string("A database error occurred"));
}

// ---- get_backtest_detail -----------------------------------------------------------------------------

TEST_F(BacktestHistoryTest, DetailOfACompletedRun) {
  std::int64_t id = add_run("SMA run");
  // The second equity value is a plain number among strings, and the reply must give both as
  // strings.
  add_result(id, R"(["1000000",1000250.5])", R"(["2023-01-04","2023-01-05"])", R"(["1","1.01"])",
             R"(["2023-01-04","2023-01-05"])", "ウォームアップ");
  // The later trade is added first, so the order in the reply has to come from the entry date and
  // not from the row ids.
  add_trade(id, "2023-03-01");
  add_trade(id, "2023-02-01");
  auto json = detail(id);
  EXPECT_EQ(json["backtest"]["name"], "SMA run");
  EXPECT_EQ(json["market_code"], "TSE");
  EXPECT_EQ(json["adjustment_method"], "split_only");
  EXPECT_EQ(json["equity_curve"], nlohmann::json::parse(R"(["1000000","1000250.5"])")) << "a plain number reads too";
  EXPECT_EQ(json["equity_curve_dates"], nlohmann::json::parse(R"(["2023-01-04","2023-01-05"])"));
  EXPECT_EQ(json["benchmark_equity_curve"], nlohmann::json::parse(R"(["1","1.01"])"));
  EXPECT_EQ(json["warmup_warning"], "ウォームアップ");
  ASSERT_EQ(json["trades"].size(), 2u);
  EXPECT_EQ(json["trades"][0]["entry_date"], "2023-02-01");
  EXPECT_EQ(json["trades"][1]["entry_date"], "2023-03-01");
}

// The status is judged before the result is looked for. Pending and failed runs are refused
// although a result is stored, and a cancelled run without one gets the status message, not the
// one about a missing result. Running and completed runs depend on the result alone.
TEST_F(BacktestHistoryTest, DetailStatusRule) {
  struct Row {
    const char* status;
    bool with_result;
    const char* expected;  // "{id}" stands for the run's id
  } rows[] = {
      {"pending", true, "Backtest 'run' has status: pending. No results available."},
      {"failed", true, "Backtest 'run' has status: failed. No results available."},
      {"cancelled", false, "Backtest 'run' has status: cancelled. No results available."},
      {"running", false, "Result for backtest {id} not found"},
      {"completed", false, "Result for backtest {id} not found"},
  };
  for (const Row& row : rows) {
    std::int64_t id = add_run("run", row.status);
    if (row.with_result) add_result(id);
    std::string expected = row.expected;
    // The id is known only after the run has been added, so the placeholder is filled in here; 4
    // is the length of "{id}".
    if (auto at = expected.find("{id}"); at != std::string::npos) expected.replace(at, 4, std::to_string(id));
    EXPECT_EQ(failure("get_backtest_detail", id_payload(id)), json_string(expected)) << row.status;
  }
  std::int64_t running = add_run("live", "running");
  add_result(running);
  EXPECT_EQ(detail(running)["backtest"]["status"], "Running") << "a running run with a result opens";
  EXPECT_EQ(failure("get_backtest_detail", id_payload(999)), json_string("Backtest with id 999 not found"));
}

// The equity curve and its dates are required, so a fault in either fails the whole detail. The
// benchmark's two lists are optional and judged one by one: a broken curve is left out while good
// dates stay, and the other way round. A left-out list has no key at all, not a null.
TEST_F(BacktestHistoryTest, StoredCurvesThatDoNotDecode) {
  const std::string good = R"(["1","2"])";
  const std::string dates = R"(["2023-01-04","2023-01-05"])";
  struct Row {
    std::string equity, equity_dates;
    // An empty pair of braces in the rows below means a NULL column, while the quoted "{}" is
    // stored text that is JSON but not a list.
    std::optional<std::string> benchmark, benchmark_dates;
    const char* outcome;  // the failure text, or which benchmark keys the detail has
  } rows[] = {
      {"not json", dates, {}, {}, "Failed to load data"},
      {R"(["1",true])", dates, {}, {}, "Failed to load data"},
      {R"({"a":"1"})", dates, {}, {}, "Failed to load data"},
      {R"(["1"] x)", dates, {}, {}, "Failed to load data"},
      {good, R"(["2023-01-04",5])", {}, {}, "Failed to load data"},
      {good, R"(["2023-01-04")", {}, {}, "Failed to load data"},
      {good, dates, {}, {}, "keys: none"},
      {good, dates, "not json", dates, "keys: dates"},
      {good, dates, good, R"([1,2])", "keys: curve"},
      {good, dates, R"(["1","x"])", "{}", "keys: none"},
      {good, dates, good, dates, "keys: curve dates"},
  };
  for (const Row& row : rows) {
    std::int64_t id = add_run("curves");
    add_result(id, row.equity, row.equity_dates, row.benchmark, row.benchmark_dates);
    testing::Outcome outcome = call("get_backtest_detail", id_payload(id));
    std::string seen;
    if (!outcome.reply.ok) {
      // An error reply is itself a JSON string, so it is parsed to get the bare message for the
      // comparison.
      seen = nlohmann::json::parse(outcome.reply.json).get<std::string>();
    } else {
      auto json = nlohmann::json::parse(outcome.reply.json);
      seen = "keys:";
      if (json.contains("benchmark_equity_curve")) seen += " curve";
      if (json.contains("benchmark_equity_dates")) seen += " dates";
      if (seen == "keys:") seen += " none";
    }
    EXPECT_EQ(seen, row.outcome) << row.equity << " | " << row.equity_dates << " | " << row.benchmark.value_or("NULL")
                                 << " | " << row.benchmark_dates.value_or("NULL");
  }
}

TEST_F(BacktestHistoryTest, AMissingInstrumentGivesANullMarketCode) {
  // No instrument has id 0, so this run has nothing to take a market code from. The second run has
  // an instrument, but one added without a market code; both must open with null instead of
  // failing.
  std::int64_t orphan = add_run("no instrument", "completed", 0);
  add_result(orphan);
  exec("INSERT INTO instruments (id, code, name) VALUES (2, '9984', 'No market')");
  std::int64_t unlisted = add_run("no market", "completed", 2);
  add_result(unlisted);
  EXPECT_TRUE(detail(orphan)["market_code"].is_null());
  EXPECT_TRUE(detail(unlisted)["market_code"].is_null());
}

// A long run's detail holds each stored list twice and no more: once as the list the page draws, once
// as the stored text inside the result record, byte for byte as stored; nothing else grows with the
// number of points.
TEST_F(BacktestHistoryTest, ALongRunsDetailCarriesEachListAsAListAndAsItsStoredText) {
  constexpr int kPoints = 5000;
  std::string equity = "[";
  std::string benchmark = "[";
  std::string dates = "[";
  for (int i = 0; i < kPoints; ++i) {
    const char* comma = i == 0 ? "" : ",";
    char date[32];
    // Each month gets 28 days, so every date exists, and 336 is 12 times 28. Point 0 is
    // 1990-01-01, point 28 is 1990-02-01, point 336 is 1991-01-01, and the last, 4999, is
    // 2004-11-15.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1990 + i / 336, 1 + (i / 28) % 12, 1 + i % 28);
    equity += comma + json_string(std::to_string(10000000 + i * 37) + ".25");
    benchmark += comma + json_string(std::to_string(3000 + i % 97) + ".5");
    dates += comma + json_string(date);
  }
  equity += "]";
  benchmark += "]";
  dates += "]";
  std::int64_t id = add_run("long run");
  add_result(id, equity, dates, benchmark, dates);

  const std::string text = reply("get_backtest_detail", id_payload(id));
  // The ordered type keeps the keys as they stand in the text; the plain json type would sort them
  // and hide their order.
  auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"backtest", "result", "trades", "equity_curve", "equity_curve_dates",
                                            "market_code", "adjustment_method", "benchmark_equity_curve",
                                            "benchmark_equity_dates"}));

  // The texts are held by reference to the local strings above, which outlive this table, so the
  // long lists are not copied.
  const struct {
    const char* list;
    const char* stored;
    const std::string& text;
  } lists[] = {
      {"equity_curve", "equity_curve_json", equity},
      {"equity_curve_dates", "equity_curve_dates_json", dates},
      {"benchmark_equity_curve", "benchmark_equity_curve_json", benchmark},
      {"benchmark_equity_dates", "benchmark_equity_dates_json", dates},
  };
  std::size_t both_copies = 0;
  for (const auto& list : lists) {
    EXPECT_EQ(json[list.list], nlohmann::ordered_json::parse(list.text)) << list.list;
    EXPECT_EQ(json["result"][list.stored], list.text) << list.stored;
    // The first size is the list as JSON, the second the same text as a quoted string, where each
    // inner quote gains a backslash. For ["1"] that is 5 bytes plus 9. The dates count twice
    // because two of the lists use them.
    both_copies += list.text.size() + json_string(list.text).size();
  }
  // The rest (the run's row, the metrics, the keys) is the same few hundred bytes at any length.
  EXPECT_GT(text.size(), both_copies);
  // Even the shortest list, the benchmark with about 9 bytes for each of 5000 points, takes some
  // 45,000 bytes, so a further copy of any of the four would go far beyond the margin of 2048.
  EXPECT_LT(text.size(), both_copies + 2048) << "a list is carried a third time";
}

// ---- delete_backtest ---------------------------------------------------------------------------------

TEST_F(BacktestHistoryTest, DeleteRemovesTradesResultAndRowOnce) {
  // A second run with its own result and trade stands beside the doomed one, so a delete that
  // reaches too far shows in the counts: 2/2/3 must lose one run, one result and two trades,
  // leaving 1/1/1.
  std::int64_t kept = add_run("kept");
  add_result(kept);
  add_trade(kept, "2023-02-01");
  std::int64_t doomed = add_run("doomed", "failed");
  add_result(doomed);
  add_trade(doomed, "2023-02-01");
  add_trade(doomed, "2023-03-01");
  EXPECT_EQ(row_counts(), "2/2/3");
  EXPECT_EQ(reply("delete_backtest", id_payload(doomed)), "null");
  EXPECT_EQ(row_counts(), "1/1/1");
  EXPECT_EQ(query("SELECT group_concat(id) FROM backtests"), std::to_string(kept));
  // The second delete of the same id is an error, not a silent success.
  EXPECT_EQ(failure("delete_backtest", id_payload(doomed)),
            json_string("Backtest with id " + std::to_string(doomed) + " not found"));
}

TEST_F(BacktestHistoryTest, DeletingAMissingIdKeepsEveryRow) {
  std::int64_t kept = add_run("kept");
  add_result(kept);
  add_trade(kept, "2023-02-01");
  // Child rows that carry an id with no run, as an interrupted older build could leave them.
  exec("PRAGMA foreign_keys=OFF");
  // These rows name a run that does not exist, which is why the foreign keys are off while they
  // are added. They are switched on again before the command is tried.
  add_result(77);
  add_trade(77, "2023-02-01");
  exec("PRAGMA foreign_keys=ON");
  EXPECT_EQ(failure("delete_backtest", id_payload(77)), json_string("Backtest with id 77 not found"));
  // One run, two results and two trades: the rows of id 77 are still there. If the command removes
  // child rows before it finds the run missing, it has to bring them back.
  EXPECT_EQ(row_counts(), "1/2/2");
  EXPECT_EQ(query("SELECT count(*) FROM backtest_trades WHERE backtest_id = 77"), "1");
  EXPECT_EQ(reply("list_backtests").find("\"name\":\"kept\"") != std::string::npos, true);
  // The connection is left outside any transaction.
  EXPECT_EQ(sqlite3_get_autocommit(raw_db()), 1);
}

// ---- update_backtest_name / _tags / _memo ------------------------------------------------------------

TEST_F(BacktestHistoryTest, EditLimits) {
  // Exactly at the name's limit in characters but three times over it in bytes, so a limit counted
  // in bytes would refuse it.
  const std::string jp100 = repeat("株", 100);  // 300 bytes
  // Names are trimmed, including tabs, line ends and the ideographic space U+3000, and measured
  // afterwards: 100 characters with two spaces on either side still pass. Tags and memos are
  // stored untouched, outer spaces included, and empty tags are allowed. Each limit is tried at
  // its last accepted and first refused length, such as 150 and 151.
  struct Row {
    const char* command;
    const char* key;
    std::string text;
    std::string expected;  // "null", or the failure text
    std::string stored;    // the column afterwards, when the edit succeeds
  } rows[] = {
      {"update_backtest_name", "name", "  word  ", "null", "word"},
      {"update_backtest_name", "name", "\t\u3000Run\u3000\n", "null", "Run"},
      {"update_backtest_name", "name", " \t\u3000 ", "Name must not be empty", ""},
      {"update_backtest_name", "name", "", "Name must not be empty", ""},
      {"update_backtest_name", "name", jp100, "null", jp100},
      {"update_backtest_name", "name", "  " + jp100 + "  ", "null", jp100},
      {"update_backtest_name", "name", jp100 + "株", "Name exceeds maximum length of 100 characters", ""},
      {"update_backtest_tags", "tags", repeat("t", 150), "null", repeat("t", 150)},
      {"update_backtest_tags", "tags", repeat("t", 151), "Tags exceed maximum length of 150 characters", ""},
      {"update_backtest_tags", "tags", "", "null", ""},
      {"update_backtest_tags", "tags", " a, b ", "null", " a, b "},
      {"update_backtest_memo", "memo", "  spaced  ", "null", "  spaced  "},
      {"update_backtest_memo", "memo", repeat("メ", 200), "null", repeat("メ", 200)},
      {"update_backtest_memo", "memo", repeat("m", 201), "Memo exceeds maximum length of 200 characters", ""},
  };
  std::int64_t id = add_run("original");
  for (const Row& row : rows) {
    // The argument's key is also the column's name, which is why it can be used for the payload
    // and the query alike.
    std::string column = row.key;
    // Puts the known values back before each row, so that a refused edit can be told from a
    // leftover of the edit before it.
    exec("UPDATE backtests SET name = 'original', tags = 'old', memo = 'old'");
    std::string payload =
        "{\"backtestId\":" + std::to_string(id) + ",\"" + column + "\":" + json_string(row.text) + "}";
    testing::Outcome outcome = call(row.command, payload);
    std::string seen =
        outcome.reply.ok ? outcome.reply.json : nlohmann::json::parse(outcome.reply.json).get<std::string>();
    EXPECT_EQ(seen, row.expected) << row.command << " " << json_string(row.text);
    std::string after = query("SELECT " + column + " FROM backtests WHERE id = " + std::to_string(id));
    // A refused edit must leave the column at the value set above; the stored field of the table
    // is looked at only when the edit succeeded.
    EXPECT_EQ(after, outcome.reply.ok ? row.stored : (column == "name" ? "original" : "old"))
        << row.command << " " << json_string(row.text);
  }
}

// No run is added, so id 5 is missing throughout and the message shows which check came first. A
// blank name is refused for its text, while empty tags are valid and get as far as the lookup. A
// missing key is reported before either.
TEST_F(BacktestHistoryTest, TheTextIsCheckedBeforeTheIdIsLookedUp) {
  EXPECT_EQ(failure("update_backtest_name", R"({"backtestId":5,"name":"  "})"), json_string("Name must not be empty"));
  EXPECT_EQ(failure("update_backtest_name", R"({"backtestId":5,"name":"fine"})"),
            json_string("Backtest with id 5 not found"));
  EXPECT_EQ(failure("update_backtest_tags", R"({"backtestId":5,"tags":""})"),
            json_string("Backtest with id 5 not found"));
  EXPECT_EQ(failure("update_backtest_memo", R"({"backtestId":5,"memo":"x"})"),
            json_string("Backtest with id 5 not found"));
  EXPECT_EQ(failure("update_backtest_name", R"({"backtestId":5})"),
            json_string("invalid args `name` for command `update_backtest_name`: command update_backtest_name "
                        "missing required key name"));
}

// ---- toggle_backtest_favorite ------------------------------------------------------------------------

TEST_F(BacktestHistoryTest, TogglingTwiceReturnsTrueThenFalse) {
  // add_run leaves is_favorite to the column's default, and the first toggle returning true shows
  // that a new run is not a favourite. The reply is the state after the change, which the queries
  // compare with the stored 1 and 0.
  std::int64_t id = add_run("fav");
  EXPECT_EQ(reply("toggle_backtest_favorite", id_payload(id)), "true");
  EXPECT_EQ(query("SELECT is_favorite FROM backtests WHERE id = " + std::to_string(id)), "1");
  EXPECT_EQ(reply("toggle_backtest_favorite", id_payload(id)), "false");
  EXPECT_EQ(query("SELECT is_favorite FROM backtests WHERE id = " + std::to_string(id)), "0");
  EXPECT_EQ(failure("toggle_backtest_favorite", id_payload(404)), json_string("Backtest with id 404 not found"));
  // A number written as a string is refused and not converted, so the id must be sent as a JSON
  // integer.
  EXPECT_EQ(failure("toggle_backtest_favorite", R"({"backtestId":"5"})"),
            json_string("invalid args `backtestId` for command `toggle_backtest_favorite`: invalid type: string "
                        "\"5\", expected i64"));
}

}  // namespace
}  // namespace kelvatro
