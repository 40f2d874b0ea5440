// The imports through the dispatcher: one at a time in the order sent on an import thread of their own,
// asking for the write lock as imports, so that a write sent while one import stores waits for that one
// and not for the imports queued behind it. A stand-in import (`held_import`) takes the write lock as the
// price-file imports do and then waits at a gate the case opens, noting what it found stored.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/argument_readers.h"
#include "tests/commands/dispatch_fixture.h"

namespace kelvatro {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;

// A gate an import waits at until the case opens it, and what the import saw once it held the lock.
struct ImportGate {
  std::promise<void> opened;
  std::shared_future<void> passage = opened.get_future().share();
  std::promise<std::string> holding;  // set with the memo of backtest 1 as the import found it stored
  std::thread::id thread;
};

std::mutex gates_mutex;
std::array<ImportGate, 4>* gates = nullptr;
std::vector<int> lock_order;  // the imports in the order they held the lock, under gates_mutex

// Takes the write lock as an import, notes the memo stored then, and holds the lock until its gate opens.
CommandReply held_import_body(const CommandCall& call) {
  KELVATRO_TRY(db, arg_db(call));
  KELVATRO_TRY(n, arg_integer(call, "n"));
  ImportGate& gate = (*gates)[static_cast<std::size_t>(*n)];
  LockedDb locked = lock_db_for_import(**db);
  {
    std::lock_guard guard(gates_mutex);
    lock_order.push_back(static_cast<int>(*n));
    gate.thread = std::this_thread::get_id();
  }
  gate.holding.set_value(testing::query_text(locked.db, "SELECT memo FROM backtests WHERE id = 1"));
  gate.passage.wait();
  return null_reply();
}

class ImportLaneTest : public testing::DispatchTest {
 protected:
  std::vector<CommandRow> rows() override {
    std::vector<CommandRow> rows = all_command_rows();
    rows.push_back({"held_import", held_import_body, CommandMode::Import});
    return rows;
  }

  void SetUp() override {
    DispatchTest::SetUp();
    gates = &import_gates;
    lock_order.clear();
    LockedDb db = lock_db(*state->db);
    testing::exec_sql(db.db,
                      "INSERT INTO instruments (id, code, name, market_code) VALUES (1, '7203', 'Toyota', 'TSE')");
    testing::exec_sql(db.db,
                      "INSERT INTO backtests (id, name, instrument_id, status, from_date, to_date, strategy_type, "
                      "params_json, initial_cash, engine_version, adjustment_method) VALUES (1, 'run', 1, "
                      "'completed', '2023-01-04', '2023-12-29', 'buy_and_hold', '{}', '1000000', '1.0.0', "
                      "'split_only')");
  }

  void TearDown() override {
    for (std::size_t i = 1; i < import_gates.size(); ++i) open(static_cast<int>(i));
    for (std::future<InvokeReply>& sent : in_flight) {
      if (sent.valid()) {
        EXPECT_EQ(sent.wait_for(20s), std::future_status::ready);
      }
    }
    gates = nullptr;
    DispatchTest::TearDown();
  }

  // Sends a call without waiting for its reply; the reply's future stays the fixture's.
  std::future<InvokeReply>& send(std::string command, std::string payload) {
    auto promise = std::make_shared<std::promise<InvokeReply>>();
    in_flight.push_back(promise->get_future());
    EXPECT_TRUE(handler(InvokeCall{std::move(command),
                                   std::move(payload),
                                   [promise](InvokeReply reply) { promise->set_value(std::move(reply)); },
                                   {}}));
    return in_flight.back();
  }
  std::future<InvokeReply>& send_import(int n) { return send("held_import", R"({"n":)" + std::to_string(n) + "}"); }

  void open(int n) {
    if (opened[static_cast<std::size_t>(n)]) return;
    opened[static_cast<std::size_t>(n)] = true;
    import_gates[static_cast<std::size_t>(n)].opened.set_value();
  }

  // True once `small_writes` writers wait for the write lock (bounded, so that a fault fails the case).
  bool writes_waiting(std::uint64_t small_writes) {
    for (int i = 0; i < 2000; ++i) {
      if (write_lock_waiters(state->db->mutex).small_writes == small_writes) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::array<ImportGate, 4> import_gates;
  std::array<bool, 4> opened{};
  std::deque<std::future<InvokeReply>> in_flight;  // a deque, so that send's references stay valid
};

TEST_F(ImportLaneTest, AMemoEditSentWhileAnImportStoresGoesBeforeTheImportQueuedBehindIt) {
  std::future<std::string> first_holding = import_gates[1].holding.get_future();
  std::future<std::string> second_holding = import_gates[2].holding.get_future();
  send_import(1);
  ASSERT_EQ(first_holding.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(first_holding.get(), "");
  send_import(2);
  std::future<InvokeReply>& edit = send("update_backtest_memo", R"({"backtestId":1,"memo":"edited"})");
  ASSERT_TRUE(writes_waiting(1));

  open(1);
  // The edit replies while the second import is still at its gate, and that import found it stored.
  ASSERT_EQ(edit.wait_for(20s), std::future_status::ready) << "the edit waited for the queued import";
  EXPECT_TRUE(edit.get().ok);
  ASSERT_EQ(second_holding.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(second_holding.get(), "edited");
  open(2);
}

TEST_F(ImportLaneTest, TwoEditsOfOneMemoSentBehindAnImportApplyInTheOrderSent) {
  std::future<std::string> first_holding = import_gates[1].holding.get_future();
  std::future<std::string> second_holding = import_gates[2].holding.get_future();
  send_import(1);
  ASSERT_EQ(first_holding.wait_for(20s), std::future_status::ready);
  send_import(2);
  std::future<InvokeReply>& earlier = send("update_backtest_memo", R"({"backtestId":1,"memo":"first"})");
  std::future<InvokeReply>& later = send("update_backtest_memo", R"({"backtestId":1,"memo":"second"})");
  ASSERT_TRUE(writes_waiting(1));  // the write thread holds the later one until the earlier has gone

  open(1);
  ASSERT_EQ(second_holding.wait_for(20s), std::future_status::ready);
  // The earlier edit went before the queued import; the later one reached the lock before that import
  // asked for it, or after, and then waits for that one import.
  const std::string seen = second_holding.get();
  EXPECT_TRUE(seen == "first" || seen == "second") << seen;
  ASSERT_EQ(earlier.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(earlier.get().ok);
  open(2);
  ASSERT_EQ(later.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(later.get().ok);
  LockedDb db = lock_db(*state->db);
  EXPECT_EQ(testing::query_text(db.db, "SELECT memo FROM backtests WHERE id = 1"), "second");
}

TEST_F(ImportLaneTest, ImportsRunOneAtATimeInTheOrderSentOnAThreadOfTheirOwn) {
  std::future<std::string> first_holding = import_gates[1].holding.get_future();
  send_import(1);
  ASSERT_EQ(first_holding.wait_for(20s), std::future_status::ready);
  send_import(2);
  send_import(3);
  // Neither the pool nor the write thread waits for the imports: an asynchronous command answers, and
  // so does a write that needs no lock, while the first import still holds its thread and the lock.
  EXPECT_EQ(call("start_backtest", "{}").reply.json,
            testing::json_string("invalid args `request` for command `start_backtest`: command start_backtest "
                                 "missing required key request"));
  const Outcome refused = call("update_backtest_memo", R"({"backtestId":1,"memo":")" + std::string(201, 'm') + "\"}");
  EXPECT_FALSE(refused.reply.ok);
  for (int n : {3, 2, 1}) open(n);
  for (std::future<InvokeReply>& sent : in_flight) ASSERT_EQ(sent.wait_for(20s), std::future_status::ready);

  std::lock_guard guard(gates_mutex);
  EXPECT_EQ(lock_order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(import_gates[2].thread, import_gates[1].thread);
  EXPECT_EQ(import_gates[3].thread, import_gates[1].thread);
  EXPECT_NE(import_gates[1].thread, refused.thread);
  EXPECT_NE(import_gates[1].thread, std::this_thread::get_id());
}

// The price-file imports themselves ask for the lock as imports: queued behind a write holding it, each
// is counted among the waiting imports, not among the small writes.
TEST_F(ImportLaneTest, ThePriceFileImportsAskForTheWriteLockAsImports) {
  auto byte_list = [](std::string_view text) {
    std::string out = "[";
    for (unsigned char c : text) out += (out.size() > 1 ? "," : "") + std::to_string(c);
    return out + "]";
  };
  struct Case {
    const char* command;
    std::string payload;
  };
  const Case cases[] = {
      {"import_csv_file", R"({"fileBytes":)" +
                              byte_list("Date,Open,High,Low,Close,Adj Close,Volume\n2024-01-04,10,11,9,10,10,100\n") +
                              R"(,"instrumentCode":"AAPL"})"},
      {"import_csv_custom", R"({"fileBytes":)" +
                                byte_list("Date,Open,High,Low,Close,Volume\n2024-01-04,10,11,9,10,100\n") +
                                R"(,"instrumentCode":"7203","columnMapping":[0,1,2,3,4,5,"HyphenYmd","Comma",true]})"},
  };
  for (const Case& c : cases) {
    std::future<InvokeReply>* imported = nullptr;
    {
      LockedDb holder = lock_db(*state->db);
      imported = &send(c.command, c.payload);
      bool counted = false;
      for (int i = 0; i < 2000 && !counted; ++i) {
        counted = write_lock_waiters(state->db->mutex).imports == 1;
        if (!counted) std::this_thread::sleep_for(5ms);
      }
      EXPECT_TRUE(counted) << c.command;
      EXPECT_EQ(write_lock_waiters(state->db->mutex).small_writes, 0u) << c.command;
    }
    ASSERT_EQ(imported->wait_for(20s), std::future_status::ready) << c.command;
    const InvokeReply reply = imported->get();
    EXPECT_TRUE(reply.ok) << c.command << " " << reply.json;
  }
}

}  // namespace
}  // namespace kelvatro
