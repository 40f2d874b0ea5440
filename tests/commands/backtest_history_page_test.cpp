// The history's page of runs through the dispatcher: every filter and sort of a table of queries
// checked against the same runs filtered and sorted here by plain code (ties broken newest first, then
// by the higher id), the count on every page, a page past the end, the total returns beside the rows,
// the instrument ids of all runs, and the query record's refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/query.h"
#include "model/backtest.h"
#include "tests/commands/dispatch_fixture.h"

namespace kelvatro {
namespace {

using nlohmann::json;

// The same records feed both sides of each comparison: SetUp writes them to the database, and
// expected_matches filters and sorts them in memory. status and strategy_type hold the column's
// text, which need not be the spelling a reply uses. An empty total_return means that the run gets
// no row in backtest_results, which is not the same as a stored "0" (run 8).
struct StoredRun {
  std::int64_t id = 0;
  std::string name;
  std::int64_t instrument_id = 1;
  std::string status;
  std::string strategy_type;  // the stored text
  std::string from_date;
  std::string created_at;
  bool favorite = false;
  std::optional<std::string> total_return;
};

// Names differing only in case, equal created_at seconds, every status, several strategy types and both
// instruments, so that each sort has ties to break and each filter something to drop.
const std::vector<StoredRun> kRuns = {
    {1, "MA cross", 1, "completed", "moving_average_cross", "2021-01-04", "2024-05-01 10:00:00", true, "0.15"},
    {2, "Summary", 2, "failed", "combined", "2020-06-01", "2024-05-01 10:00:00", false, std::nullopt},
    {3, "RSI", 1, "running", "rsi_reversal", "2022-03-01", "2024-05-02 08:00:00", false, std::nullopt},
    {4, "waiting", 2, "pending", "buy_and_hold", "2021-01-04", "2024-04-30 23:59:59", false, std::nullopt},
    {5, "stopped", 1, "cancelled", "macd", "2019-01-04", "2024-05-01 10:00:00", true, std::nullopt},
    {6, "ma cross", 2, "completed", "breakout", "2021-01-04", "2024-05-03 09:00:00", false, "-0.0321"},
    {7, "Toyota swing", 1, "completed", "bollinger_bands", "2018-01-04", "2024-05-03 09:00:00", true, "1.5"},
    {8, "b", 1, "completed", "moving_average_cross", "2023-01-04", "2024-05-01 10:00:00", false, "0"},
    {9, "A", 2, "completed", "donchian_breakout", "2020-06-01", "2024-04-01 00:00:00", false, "0.01"},
    {10, "%_ literal", 1, "failed", "stochastic", "2020-06-01", "2024-05-04 00:00:00", false, std::nullopt},
    {11, "Ｍａ full width", 1, "completed", "deviation_rate", "2021-01-04", "2024-05-01 10:00:00", false, "0.2"},
    {12, "ma", 3, "completed", "periodic_buy", "2021-01-04", "2024-05-01 10:00:00", false, "0.3"},
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, and
// the bytes of UTF-8 text can be negative as plain char. Only ASCII letters are meant to fold, so
// the full-width name of run 11 keeps its bytes and is not found by "ma".
std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
bool contains(const std::string& text, const std::string& part) {
  return ascii_lower(text).find(ascii_lower(part)) != std::string::npos;
}

// The defaults describe the first page of 50, newest first, with no filter. An empty name or
// search means no filter, while the optional fields use nullopt for that.
struct Query {
  std::string name;
  std::string search;
  std::optional<std::string> status;
  std::optional<std::int64_t> instrument_id;
  std::optional<std::int64_t> exclude_id;
  bool favorites_only = false;
  std::string sort = "created_at";
  std::string direction = "desc";
  std::int64_t page_size = 50;
  std::int64_t page = 0;
};

// Each field is sent even at its default, and an unset optional goes out as an explicit null. The
// defaults that the query record itself fills in are therefore not exercised through here, but by
// the tests that write their payload by hand.
json query_json(const Query& q) {
  json out = {{"name", q.name}, {"search", q.search},       {"favorites_only", q.favorites_only},
              {"sort", q.sort}, {"direction", q.direction}, {"page_size", q.page_size},
              {"page", q.page}};
  out["status"] = q.status ? json(*q.status) : json(nullptr);
  out["instrument_id"] = q.instrument_id ? json(*q.instrument_id) : json(nullptr);
  out["exclude_id"] = q.exclude_id ? json(*q.exclude_id) : json(nullptr);
  return out;
}

// The instruments' codes and names, as the fixture stores them.
std::string instrument_text(std::int64_t id) {
  // The code and the name are joined by a space, so a search such as "3 T" would match across the
  // two here; the searches in the table stay within one of them. Instrument 3 has no row, so its
  // text is empty and run 12 can be found only by its own name.
  switch (id) {
    case 1:
      return "7203 Toyota";
    case 2:
      return "AAPL Apple";
    default:
      return "";
  }
}

// The same page by plain code: filter, sort by the key (names without ASCII case, strategy types by
// their JSON texts without case), then newest created_at and the higher id, then cut the page.
std::vector<std::int64_t> expected_matches(const Query& q) {
  std::vector<StoredRun> kept;
  for (const StoredRun& run : kRuns) {
    if (!q.name.empty() && !contains(run.name, q.name)) continue;
    // A run is kept when either its own name or its instrument's text holds the search. "toyo"
    // thus keeps all runs of instrument 1, not just run 7, whose name has the word too.
    if (!q.search.empty() && !contains(run.name, q.search) && !contains(instrument_text(run.instrument_id), q.search)) {
      continue;
    }
    if (q.status && run.status != *q.status) continue;
    if (q.instrument_id && run.instrument_id != *q.instrument_id) continue;
    if (q.exclude_id && run.id == *q.exclude_id) continue;
    if (q.favorites_only && !run.favorite) continue;
    kept.push_back(run);
  }
  auto key = [&](const StoredRun& run) -> std::string {
    if (q.sort == "name") return ascii_lower(run.name);
    if (q.sort == "strategy_type") {
      // The parse result is dereferenced unchecked, so kRuns may hold only strategy types that
      // parse_strategy_type accepts. Sorting uses the JSON text instead of the stored one because
      // the two spellings can order differently.
      return ascii_lower(std::string(strategy_type_json_text(*parse_strategy_type(run.strategy_type))));
    }
    if (q.sort == "status") return run.status;
    if (q.sort == "from_date") return run.from_date;
    return run.created_at;
  };
  std::sort(kept.begin(), kept.end(), [&](const StoredRun& a, const StoredRun& b) {
    const std::string ka = key(a);
    const std::string kb = key(b);
    // The direction turns only the chosen key around. Ties stay newest first and then higher id
    // first even when ascending: "ma cross" is the name key of runs 1 and 6, and 6 comes first
    // both ways because it was created later. Ids are unique, so the order is total and std::sort
    // gives one possible result.
    if (ka != kb) return q.direction == "asc" ? ka < kb : ka > kb;
    if (a.created_at != b.created_at) return a.created_at > b.created_at;
    return a.id > b.id;
  });
  std::vector<std::int64_t> ids;
  for (const StoredRun& run : kept) ids.push_back(run.id);
  return ids;
}

class BacktestHistoryPageTest : public testing::DispatchTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first, since state is used right after it. Only instruments 1
    // and 2 get a row although run 12 names instrument 3, so the runs also cover an instrument id
    // that has no record.
    DispatchTest::SetUp();
    LockedDb db = lock_db(*state->db);
    testing::exec_sql(db.db,
                      "INSERT INTO instruments (id, code, name, market_code) VALUES (1, '7203', 'Toyota', 'JP'), "
                      "(2, 'AAPL', 'Apple', 'US')");
    for (const StoredRun& run : kRuns) {
      auto inserted = execute_statement(
          db.db,
          "INSERT INTO backtests (id, name, instrument_id, status, from_date, to_date, strategy_type, params_json, "
          "initial_cash, engine_version, created_at, is_favorite) "
          "VALUES (?1, ?2, ?3, ?4, ?5, '2024-03-29', ?6, '{}', '1000000', '1.0.0', ?7, ?8)",
          {int_param(run.id), text_param(run.name), int_param(run.instrument_id), text_param(run.status),
           text_param(run.from_date), text_param(run.strategy_type), text_param(run.created_at),
           flag_param(run.favorite)});
      // A fatal failure in SetUp keeps the test body from running, so no test compares against a
      // half-filled table.
      ASSERT_TRUE(inserted.has_value()) << inserted.error().text;
      if (!run.total_return) continue;
      auto result = execute_statement(
          db.db,
          "INSERT INTO backtest_results (backtest_id, total_return, cagr, max_drawdown, win_rate, trade_count, "
          "sharpe_ratio, profit_factor) VALUES (?1, ?2, '0', '0', '0', 0, '0', '0')",
          {int_param(run.id), text_param(*run.total_return)});
      ASSERT_TRUE(result.has_value()) << result.error().text;
    }
  }

  json page(const Query& q) {
    std::string text = reply("list_backtest_page", json{{"query", query_json(q)}}.dump());
    // With exceptions turned off, text that is not JSON gives a discarded value, and the
    // expectation below can then print the raw reply.
    json parsed = json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
  }
};

std::vector<std::int64_t> ids_of(const json& page) {
  std::vector<std::int64_t> ids;
  for (const json& row : page["rows"]) ids.push_back(row["id"].get<std::int64_t>());
  return ids;
}

struct PageCase {
  const char* label;
  Query query;
};

// Starts from the default query, so each case in the table states only what it changes.
Query with(std::function<void(Query&)> change) {
  Query q;
  change(q);
  return q;
}

TEST_F(BacktestHistoryPageTest, EveryPageMatchesTheSameRunsFilteredSortedAndCutByPlainCode) {
  // Unfiltered, the default order is 10, 7, 6, 3, 12, 11, 8, 5, 2, 1, 4, 9. Pages of 5 then hold
  // 10 to 12, 11 to 1, and finally just 4 and 9, and the seventh single-row page holds run 8.
  const std::vector<PageCase> cases = {
      {"the default: newest first, ties by the higher id", Query{}},
      {"oldest first", with([](Query& q) { q.direction = "asc"; })},
      {"name ascending: case does not split, ties newest first", with([](Query& q) {
         q.sort = "name";
         q.direction = "asc";
       })},
      {"name descending", with([](Query& q) { q.sort = "name"; })},
      {"strategy ascending by the JSON texts' order", with([](Query& q) {
         q.sort = "strategy_type";
         q.direction = "asc";
       })},
      {"strategy descending", with([](Query& q) { q.sort = "strategy_type"; })},
      {"status ascending", with([](Query& q) {
         q.sort = "status";
         q.direction = "asc";
       })},
      {"period ascending, many equal from_dates", with([](Query& q) {
         q.sort = "from_date";
         q.direction = "asc";
       })},
      {"name \"ma\" ignores ASCII case, inside a word", with([](Query& q) { q.name = "ma"; })},
      {"name \"MA\"", with([](Query& q) { q.name = "MA"; })},
      {"name with LIKE's wildcards is taken literally", with([](Query& q) { q.name = "%_"; })},
      {"name matching nothing", with([](Query& q) { q.name = "nothing like it"; })},
      {"completed", with([](Query& q) { q.status = "completed"; })},
      {"failed", with([](Query& q) { q.status = "failed"; })},
      {"running", with([](Query& q) { q.status = "running"; })},
      {"pending alone", with([](Query& q) { q.status = "pending"; })},
      {"instrument 2", with([](Query& q) { q.instrument_id = 2; })},
      {"an instrument without runs", with([](Query& q) { q.instrument_id = 99; })},
      {"favourites", with([](Query& q) { q.favorites_only = true; })},
      {"favourites of instrument 1 by name", with([](Query& q) {
         q.favorites_only = true;
         q.instrument_id = 1;
         q.sort = "name";
         q.direction = "asc";
       })},
      {"search by instrument code", with([](Query& q) { q.search = "aapl"; })},
      {"search by instrument name", with([](Query& q) { q.search = "toyo"; })},
      {"search by run name", with([](Query& q) { q.search = "SWING"; })},
      {"comparison candidates: completed, one instrument, not the run itself", with([](Query& q) {
         q.status = "completed";
         q.instrument_id = 1;
         q.exclude_id = 7;
         q.page_size = 20;
       })},
      {"pages of 5, the first", with([](Query& q) { q.page_size = 5; })},
      {"pages of 5, the second", with([](Query& q) {
         q.page_size = 5;
         q.page = 1;
       })},
      {"pages of 5, the last, partly filled", with([](Query& q) {
         q.page_size = 5;
         q.page = 2;
       })},
      {"pages of 5 by name, the second", with([](Query& q) {
         // By name the order starts 10, 9, 8, 12, 6, 1, so the tie between runs 6 and 1 falls
         // exactly on the page boundary: 6 ends the first page and 1 opens this one. An unstable
         // tie rule would repeat or lose one of them.
         q.page_size = 5;
         q.page = 1;
         q.sort = "name";
         q.direction = "asc";
       })},
      {"a page past the end", with([](Query& q) {
         q.page_size = 5;
         q.page = 3;
       })},
      {"far past the end", with([](Query& q) { q.page = 1000000; })},
      {"one row a page, the seventh", with([](Query& q) {
         q.page_size = 1;
         q.page = 6;
       })},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::int64_t> matches = expected_matches(c.query);
    // Both ends are clamped to the number of matches, so a page past the end becomes an empty
    // range instead of an invalid iterator. With 12 matches, page 3 of 5 gives begin 15 clamped to
    // 12 and end 12; page 2 gives 10 to 12.
    const auto begin = std::min<std::size_t>(matches.size(), c.query.page * c.query.page_size);
    const auto end = std::min<std::size_t>(matches.size(), begin + c.query.page_size);
    const json reply = page(c.query);
    EXPECT_EQ(ids_of(reply), std::vector<std::int64_t>(matches.begin() + begin, matches.begin() + end));
    // The total counts the matches before the page is cut, so it stays at 12 even on an empty page
    // past the end.
    EXPECT_EQ(reply["total"], matches.size());
    EXPECT_EQ(reply["total_returns"].size(), reply["rows"].size());
    // This list ignores the filters and the page: it is the same for instrument 99, which matches
    // nothing. It includes 3, which occurs in a run but not in the instruments table.
    EXPECT_EQ(reply["instrument_ids"], json::array({1, 2, 3}));
  }
}

TEST_F(BacktestHistoryPageTest, RowsAreThoseOfTheFullListWithTheirTotalReturnsBeside) {
  const json full = json::parse(reply("list_backtests"));
  // This local hides the fixture's reply method from here on, so the full list has to be fetched
  // before it. A page size of 500 brings all runs in one page.
  const json reply = page(with([](Query& q) {
    q.sort = "name";
    q.direction = "asc";
    q.page_size = 500;
  }));
  ASSERT_EQ(reply["rows"].size(), kRuns.size());
  for (std::size_t i = 0; i < reply["rows"].size(); ++i) {
    const json& row = reply["rows"][i];
    auto same = std::find_if(full.begin(), full.end(), [&](const json& listed) { return listed["id"] == row["id"]; });
    ASSERT_NE(same, full.end());
    EXPECT_EQ(row, *same);
    // Finds the stored run by position, which works only while the ids in kRuns run from 1 upwards
    // without gaps and in order.
    const StoredRun& stored = kRuns[row["id"].get<std::size_t>() - 1];
    EXPECT_EQ(reply["total_returns"][i], stored.total_return ? json(*stored.total_return) : json(nullptr)) << row["id"];
  }
}

TEST_F(BacktestHistoryPageTest, AnEmptyHistoryHasAnEmptyPage) {
  {
    // The braces end the life of db before the command is sent. Results are deleted before the
    // runs they belong to, so a foreign key between them cannot stop the statement.
    LockedDb db = lock_db(*state->db);
    testing::exec_sql(db.db, "DELETE FROM backtest_results; DELETE FROM backtests");
  }
  // An empty query object is accepted, so each field has a default. The comparison is on the exact
  // text and therefore also fixes the order of the keys.
  EXPECT_EQ(reply("list_backtest_page", R"({"query":{}})"),
            R"({"rows":[],"total_returns":[],"total":0,"instrument_ids":[]})");
}

TEST_F(BacktestHistoryPageTest, TheQueryRecordRefusesWhatItCannotPage) {
  const std::string prefix = "invalid args `query` for command `list_backtest_page`: ";
  // The page sizes 0 and 501 lie just outside the range on either side. Status names are matched
  // with case, so the capitalised form is refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"query":{"page_size":0}})", "invalid value: integer `0`, expected a page size from 1 to 500"},
      {R"({"query":{"page_size":501}})", "invalid value: integer `501`, expected a page size from 1 to 500"},
      {R"({"query":{"page":-1}})", "invalid value: integer `-1`, expected a page from 0"},
      {R"({"query":{"sort":"name; DROP TABLE backtests"}})",
       "unknown variant `name; DROP TABLE backtests`, expected one of `name`, `strategy_type`, `status`, `from_date`, "
       "`created_at`"},
      {R"({"query":{"direction":"up"}})", "unknown variant `up`, expected `asc` or `desc`"},
      {R"({"query":{"status":"Completed"}})",
       "unknown variant `Completed`, expected one of `pending`, `running`, `completed`, `failed`, `cancelled`"},
  };
  for (const auto& [payload, reason] : cases) {
    testing::Outcome outcome = call("list_backtest_page", payload);
    EXPECT_FALSE(outcome.reply.ok) << payload;
    EXPECT_EQ(outcome.reply.json, testing::json_string(prefix + reason)) << payload;
  }
  // The largest page size is accepted, and a null status counts as no filter. Nine characters are
  // exactly the length of the expected opening, so the rows themselves do not matter.
  EXPECT_EQ(reply("list_backtest_page", R"({"query":{"page_size":500,"status":null}})").substr(0, 9), R"({"rows":[)");
}

}  // namespace
}  // namespace kelvatro
