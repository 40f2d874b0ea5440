// The dispatcher over the program's own command table against a real encrypted database: name
// recognition, argument reading of every kind through real commands with their failure texts, the reply
// path, and the threads (one command thread of the reads and one write thread, each in arrival order, so
// that a write waiting for the write lock holds up no read; the pool of the asynchronous commands) and
// what a body that throws leaves behind. The table itself is listed at the end, command by command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands/argument_readers.h"
#include "commands/market/price_import_commands.h"
#include "commands/settings/settings_commands.h"
#include "core/date.h"
#include "core/try.h"
#include "database/data_sources.h"
#include "tests/commands/dispatch_fixture.h"

namespace kelvatro {
namespace {

using testing::json_string;
using testing::Outcome;

// ---- Rows of the tests' own ----------------------------------------------------------------------------
// The real table serves every case; these rows only show what no real command does on purpose.

// Throws while it holds the lock inside an open transaction, after a write.
CommandReply throw_in_lock_body(const CommandCall& call) {
  KELVATRO_TRY(db, arg_db(call));
  LockedDb locked = lock_db(**db);
  auto transaction = begin_transaction(locked.db);
  if (!transaction) return std::unexpected(app_failure(transaction.error()));
  (void)put_setting(locked.db, "sentry_consent", "false");
  throw std::runtime_error("body gave up");
}

// An asynchronous row that tells the calling window it ran.
CommandReply announce_body(const CommandCall& call) {
  const AppHandle& app = arg_app_handle(call);
  if (app.emit) app.emit("test:announced", "{}");
  return "1";
}

std::vector<CommandRow> test_rows() {
  std::vector<CommandRow> rows = all_command_rows();
  rows.push_back({"throw_in_lock", throw_in_lock_body});
  rows.push_back({"announce", announce_body, CommandMode::Asynchronous});
  return rows;
}

// ---- Fixture -----------------------------------------------------------------------------------------

class DispatcherTest : public testing::DispatchTest {
 protected:
  std::vector<CommandRow> rows() override { return test_rows(); }
};

// ---- The edge cases, one row each ----------------------------------------------------------------------

struct Case {
  const char* command;
  const char* payload;
  bool ok;
  const char* expected;  // the reply JSON when ok, else the failure text (sent as a JSON string)
};

constexpr const char* kHealthy = R"({"ok":true,"message":"Database ready with 12 tables","integrity":"unchecked"})";

const Case kCases[] = {
    // Names: exact and case-sensitive.
    {"Health_check", "{}", false, "Command Health_check not found"},
    {"health_check ", "{}", false, "Command health_check  not found"},
    {"", "{}", false, "Command  not found"},
    {"health_check", "{}", true, kHealthy},
    // Keys that name no argument are ignored; a payload that is no object has no keys.
    {"health_check", R"({"unused":1,"db":"x"})", true, kHealthy},
    {"health_check", "[1,2]", true, kHealthy},
    // A command that takes no argument never reads its body, whatever it holds.
    {"health_check", "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", true,
     kHealthy},
    {"get_data_source_stats", "{}", false,
     "invalid args `sourceId` for command `get_data_source_stats`: command get_data_source_stats missing required key "
     "sourceId"},
    {"get_data_source_stats", R"({"SourceId":5})", false,
     "invalid args `sourceId` for command `get_data_source_stats`: command get_data_source_stats missing required key "
     "sourceId"},
    {"get_data_source_stats", "{\"sourceId\":5", false,
     "invalid args `sourceId` for command `get_data_source_stats`: command get_data_source_stats missing required key "
     "sourceId"},
    // Integers.
    {"get_data_source_stats", R"({"sourceId":5})", true, R"({"source_id":5,"price_count":0})"},
    {"get_data_source_stats", R"({"sourceId":"5"})", false,
     R"(invalid args `sourceId` for command `get_data_source_stats`: invalid type: string "5", expected i64)"},
    {"get_data_source_stats", R"({"sourceId":null})", false,
     "invalid args `sourceId` for command `get_data_source_stats`: invalid type: null, expected i64"},
    {"get_data_source_stats", R"({"sourceId":2.5})", false,
     "invalid args `sourceId` for command `get_data_source_stats`: invalid type: floating point `2.5`, expected i64"},
    {"get_data_source_stats", R"({"sourceId":true})", false,
     "invalid args `sourceId` for command `get_data_source_stats`: invalid type: boolean `true`, expected i64"},
    {"get_data_source_stats", R"({"sourceId":[5]})", false,
     "invalid args `sourceId` for command `get_data_source_stats`: invalid type: sequence, expected i64"},
    {"get_data_source_stats", R"({"sourceId":9223372036854775808})", false,
     "invalid args `sourceId` for command `get_data_source_stats`: invalid value: integer `9223372036854775808`, "
     "expected i64"},
    {"get_data_source_stats", R"({"sourceId":-9223372036854775808})", true,
     R"({"source_id":-9223372036854775808,"price_count":0})"},
    // A key given twice keeps its last value; escapes in keys are resolved.
    {"get_data_source_stats", R"({"sourceId":1,"sourceId":2})", true, R"({"source_id":2,"price_count":0})"},
    {"get_data_source_stats", R"({"source\u0049d":3})", true, R"({"source_id":3,"price_count":0})"},
    // Arguments are read in table order; only the first failure is reported.
    {"toggle_data_source", R"({"sourceId":1})", false,
     "invalid args `isEnabled` for command `toggle_data_source`: command toggle_data_source missing required key "
     "isEnabled"},
    {"toggle_data_source", "{}", false,
     "invalid args `sourceId` for command `toggle_data_source`: command toggle_data_source missing required key "
     "sourceId"},
    {"toggle_data_source", R"({"sourceId":1,"isEnabled":"true"})", false,
     R"(invalid args `isEnabled` for command `toggle_data_source`: invalid type: string "true", expected a boolean)"},
    // Both read, whatever their order in the payload: the body looks the source up.
    {"toggle_data_source", R"({"isEnabled":false,"sourceId":4})", false, "DataSource with id 4 not found"},
    // Optional texts: null and absent are both absent; another kind fails. An accepted set of arguments
    // reaches the body, which refuses the empty file (the values read are the readers' test's).
    {"import_csv_file", R"({"fileBytes":[],"instrumentCode":"7203"})", false, "Empty CSV: no data rows found"},
    {"import_csv_file",
     R"({"fileBytes":[1],"instrumentCode":"7203","instrumentName":null,"instrumentType":null,"marketName":null})",
     false, "Unknown CSV format: could not detect source type from header"},
    {"import_csv_file", R"({"fileBytes":[],"instrumentCode":" a ","instrumentName":"トヨタ","marketName":"TSE"})",
     false, "Empty CSV: no data rows found"},
    {"import_csv_file", R"({"fileBytes":[],"instrumentCode":"7203","instrumentName":5})", false,
     "invalid args `instrumentName` for command `import_csv_file`: invalid type: integer `5`, expected a string"},
    {"import_csv_file", R"({"fileBytes":[],"instrumentCode":null})", false,
     "invalid args `instrumentCode` for command `import_csv_file`: invalid type: null, expected a string"},
    // Byte lists.
    {"import_csv_file", R"({"fileBytes":[ 0 , 255,7 ],"instrumentCode":"x"})", false,
     "Encoding detection failed: Failed to decode as UTF-8 or Shift_JIS"},
    {"import_csv_file", R"({"fileBytes":[1,256],"instrumentCode":"x"})", false,
     "invalid args `fileBytes` for command `import_csv_file`: invalid value: integer `256`, expected u8"},
    {"import_csv_file", R"({"fileBytes":[-1],"instrumentCode":"x"})", false,
     "invalid args `fileBytes` for command `import_csv_file`: invalid value: integer `-1`, expected u8"},
    {"import_csv_file", R"({"fileBytes":[1,2.5],"instrumentCode":"x"})", false,
     "invalid args `fileBytes` for command `import_csv_file`: invalid type: floating point `2.5`, expected u8"},
    {"import_csv_file", R"({"fileBytes":[1,"2"],"instrumentCode":"x"})", false,
     R"(invalid args `fileBytes` for command `import_csv_file`: invalid type: string "2", expected u8)"},
    {"import_csv_file", R"({"fileBytes":"abc","instrumentCode":"x"})", false,
     R"(invalid args `fileBytes` for command `import_csv_file`: invalid type: string "abc", expected a sequence)"},
    {"import_csv_file", R"({"fileBytes":null,"instrumentCode":"x"})", false,
     "invalid args `fileBytes` for command `import_csv_file`: invalid type: null, expected a sequence"},
    {"import_csv_file", R"({"fileBytes":{},"instrumentCode":"x"})", false,
     "invalid args `fileBytes` for command `import_csv_file`: invalid type: map, expected a sequence"},
    {"import_csv_file", R"({"instrumentCode":"x"})", false,
     "invalid args `fileBytes` for command `import_csv_file`: command import_csv_file missing required key fileBytes"},
    // Row counts: any count from 0 is accepted, and the body then refuses the empty file.
    {"preview_csv_file", R"({"fileBytes":[]})", false, "Empty CSV: no data rows found"},
    {"preview_csv_file", R"({"fileBytes":[],"previewRows":null})", false, "Empty CSV: no data rows found"},
    {"preview_csv_file", R"({"fileBytes":[],"previewRows":0})", false, "Empty CSV: no data rows found"},
    {"preview_csv_file", R"({"fileBytes":[],"previewRows":100})", false, "Empty CSV: no data rows found"},
    {"preview_csv_file", R"({"fileBytes":[],"previewRows":101})", false, "Empty CSV: no data rows found"},
    {"preview_csv_file", R"({"fileBytes":[],"previewRows":5000})", false, "Empty CSV: no data rows found"},
    {"preview_csv_file", R"({"fileBytes":[],"previewRows":-1})", false,
     "invalid args `previewRows` for command `preview_csv_file`: invalid value: integer `-1`, expected usize"},
    {"preview_csv_file", R"({"fileBytes":[],"previewRows":"5"})", false,
     R"(invalid args `previewRows` for command `preview_csv_file`: invalid type: string "5", expected usize)"},
    // Texts: the name is accepted as a string and reaches the body (the values read are the readers' test's).
    {"update_backtest_name", R"({"backtestId":1,"name":"  Run \"A\"\n"})", false, "Backtest with id 1 not found"},
    {"update_backtest_name", R"({"backtestId":1,"name":7})", false,
     "invalid args `name` for command `update_backtest_name`: invalid type: integer `7`, expected a string"},
    // The registry state, and an id with no run.
    {"cancel_backtest", R"({"backtestId":99})", true, "null"},
    // Records are read by their own reader, null included.
    {"save_settings", "{}", false,
     "invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
    {"save_settings", R"({"settings":null})", false,
     "invalid args `settings` for command `save_settings`: invalid type: null, expected struct UserSettings"},
    {"save_settings", R"({"settings":{"default_commission_rate":"0.001"}})", false,
     "invalid args `settings` for command `save_settings`: missing field `default_commission_minimum`"},
    {"set_sentry_consent", R"({"enabled":"yes"})", false,
     R"(invalid args `enabled` for command `set_sentry_consent`: invalid type: string "yes", expected a boolean)"},
    // The asynchronous path reads and fails the same way, from its task.
    {"start_backtest", "{}", false,
     "invalid args `request` for command `start_backtest`: command start_backtest missing required key request"},
};

TEST_F(DispatcherTest, EdgeCases) {
  for (const Case& c : kCases) {
    Outcome outcome = call(c.command, c.payload);
    std::string expected = c.ok ? c.expected : json_string(c.expected);
    EXPECT_EQ(outcome.reply.ok, c.ok) << c.command << " " << c.payload << " -> " << outcome.reply.json;
    EXPECT_EQ(outcome.reply.json, expected) << c.command << " " << c.payload;
  }
}

TEST_F(DispatcherTest, HostileArgumentsAreRefusedWithShortTexts) {
  const std::string prefix = "invalid args `sourceId` for command `get_data_source_stats`: ";
  // A megabyte-long bad value is quoted by its first 200 characters.
  Outcome long_value = call("get_data_source_stats", R"({"sourceId":")" + std::string(1 << 20, '7') + R"("})");
  EXPECT_EQ(long_value.reply.json,
            json_string(prefix + "invalid type: string \"" + std::string(200, '7') + "...\", expected i64"));
  // Nesting deeper than the strict reader's limit fails at the limit, however deep the text goes.
  Outcome deep =
      call("get_data_source_stats", R"({"sourceId":)" + std::string(1 << 20, '[') + std::string(1 << 20, ']') + "}");
  EXPECT_FALSE(deep.reply.ok);
  EXPECT_NE(deep.reply.json.find("recursion limit exceeded"), std::string::npos) << deep.reply.json;
  EXPECT_LT(deep.reply.json.size(), 300u);
  // And the next call is served as usual.
  EXPECT_EQ(call("health_check", "{}").reply.json, kHealthy);
}

TEST_F(DispatcherTest, AFailedArgumentWritesNothing) {
  auto source = insert_data_source(
      raw_db(), NewDataSource{DataSourceType::SbiHyperSbi2, "sbi", std::nullopt, std::nullopt, true});
  ASSERT_TRUE(source.has_value());
  const std::string id = std::to_string(source->id);
  auto enabled = [&] {
    auto found = get_data_source(raw_db(), source->id);
    return found.has_value() && found->is_enabled;
  };
  EXPECT_FALSE(call("toggle_data_source", R"({"sourceId":)" + id + "}").reply.ok);
  EXPECT_FALSE(call("toggle_data_source", R"({"sourceId":)" + id + R"(,"isEnabled":"false"})").reply.ok);
  EXPECT_TRUE(enabled());
  EXPECT_TRUE(call("toggle_data_source", R"({"sourceId":)" + id + R"(,"isEnabled":false})").reply.ok);
  EXPECT_FALSE(enabled());
}

TEST_F(DispatcherTest, CancelSetsTheRegisteredFlagOnly) {
  CancelFlag flag = make_cancel_flag();
  state->registry->flags.emplace(7, flag);
  EXPECT_EQ(call("cancel_backtest", R"({"backtestId":8})").reply.json, "null");
  EXPECT_FALSE(cancel_requested(flag));
  EXPECT_EQ(call("cancel_backtest", R"({"backtestId":7})").reply.json, "null");
  EXPECT_TRUE(cancel_requested(flag));
}

TEST_F(DispatcherTest, AnUnknownNameIsTurnedDownWithoutQueueing) {
  bool replied = false;
  EXPECT_FALSE(handler(InvokeCall{"nope", "{", [&](InvokeReply) { replied = true; }, {}}));
  EXPECT_FALSE(replied);
}

TEST_F(DispatcherTest, AThrowingBodyIsRepliedAndItsGuardsRollBack) {
  Outcome thrown = call("throw_in_lock", "{}");
  EXPECT_FALSE(thrown.reply.ok);
  EXPECT_EQ(thrown.reply.json, json_string("Command throw_in_lock failed unexpectedly"));
  // The lock is free again, and the write inside the open transaction is gone.
  EXPECT_EQ(call("health_check", "{}").reply.json, kHealthy);
  EXPECT_EQ(call("get_sentry_consent", "{}").reply.json, "true");
}

TEST_F(DispatcherTest, AStateNeverPlacedFailsItsArgument) {
  auto empty = std::make_shared<ManagedState>();
  handler = make_command_dispatcher(empty, test_rows());
  EXPECT_EQ(call("health_check", "{}").reply.json,
            json_string("invalid args `db` for command `health_check`: state `DbState` is not managed"));
}

TEST_F(DispatcherTest, SynchronousCommandsRunOneAtATimeInArrivalOrderOffTheCallersThread) {
  static std::atomic<int> running{0};
  static std::atomic<bool> overlapped{false};
  static std::mutex order_mutex;
  static std::vector<std::int64_t> order;
  order.clear();
  auto record = [](const CommandCall& call) -> CommandReply {
    if (running.fetch_add(1) != 0) overlapped = true;
    auto id = arg_integer(call, "n");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    {
      std::lock_guard lock(order_mutex);
      order.push_back(id.value_or(-1));
    }
    running.fetch_sub(1);
    return null_reply();
  };
  handler = make_command_dispatcher(state, {{"record", record}});

  constexpr int kCalls = 40;
  std::vector<std::future<std::thread::id>> replies;
  for (int i = 0; i < kCalls; ++i) {
    auto promise = std::make_shared<std::promise<std::thread::id>>();
    replies.push_back(promise->get_future());
    ASSERT_TRUE(handler(InvokeCall{"record",
                                   R"({"n":)" + std::to_string(i) + "}",
                                   [promise](InvokeReply) { promise->set_value(std::this_thread::get_id()); },
                                   {}}));
  }
  std::thread::id command_thread = replies.front().get();
  EXPECT_NE(command_thread, std::this_thread::get_id());
  for (std::size_t i = 1; i < replies.size(); ++i) EXPECT_EQ(replies[i].get(), command_thread);
  EXPECT_FALSE(overlapped.load());
  std::vector<std::int64_t> expected(kCalls);
  for (int i = 0; i < kCalls; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

// A save whose every value is `n`, so that the save that applied last can be told from the stored row.
std::string save_of(int n) {
  const std::string v = std::to_string(n);
  return R"({"settings":{"default_commission_rate":"0.)" + v + R"(","default_commission_minimum":")" + v +
         R"(","default_slippage_rate":"0.00)" + v + R"(","default_sizing_type":"FixedShares","default_fixed_shares":)" +
         v + R"(,"default_fixed_amount":")" + v + R"(","default_initial_cash":")" + v +
         R"(","export_directory":null}})";
}

// Sends calls without waiting for them and records the order their replies come in.
struct Sender {
  explicit Sender(CommandHandler& dispatcher) : handler(dispatcher) {}
  CommandHandler& handler;
  std::mutex mutex;
  std::vector<int> reply_order;

  std::future<InvokeReply> send(std::string command, std::string payload, int index) {
    auto promise = std::make_shared<std::promise<InvokeReply>>();
    std::future<InvokeReply> future = promise->get_future();
    EXPECT_TRUE(handler(InvokeCall{std::move(command),
                                   std::move(payload),
                                   [this, promise, index](InvokeReply reply) {
                                     {
                                       std::lock_guard lock(mutex);
                                       reply_order.push_back(index);
                                     }
                                     promise->set_value(std::move(reply));
                                   },
                                   {}}));
    return future;
  }
};

TEST_F(DispatcherTest, ReadsGoByAWriteWaitingForTheWriteLock) {
  Sender sender(handler);
  const std::string defaults = reply("get_settings");
  std::future<InvokeReply> save;
  std::future<InvokeReply> edit;
  {
    // As an import holds the write lock for the whole of its write, with a copy of the log into the file
    // owed by the write before it: no read waits for that copy either.
    LockedDb import = lock_db(*state->db);
    state->db->log_fold_owed = true;
    save = sender.send("save_settings", save_of(7), 0);
    edit = sender.send("update_backtest_memo", R"({"backtestId":1,"memo":"m"})", 1);
    // Reads sent behind the waiting writes answer while the lock is still held, from what was committed.
    for (const char* read :
         {"health_check", "get_settings", "get_sentry_consent", "list_backtests", "list_data_sources"}) {
      std::future<InvokeReply> answered = sender.send(read, "{}", -1);
      ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready)
          << read << " waited for the writes";
      EXPECT_TRUE(answered.get().ok) << read;
    }
    EXPECT_EQ(reply("get_settings"), defaults);
    EXPECT_EQ(save.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  }
  ASSERT_EQ(save.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(save.get().ok);
  EXPECT_EQ(setting("default_initial_cash"), "7");
  // The edit replies into the sender, so the test ends only after it has.
  ASSERT_EQ(edit.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(DispatcherTest, WritesApplyInTheOrderSentWhileTheyWaitForTheWriteLock) {
  Sender sender(handler);
  std::vector<std::future<InvokeReply>> writes;
  {
    LockedDb import = lock_db(*state->db);
    for (int i = 1; i <= 12; ++i) {
      const int n = static_cast<int>(writes.size());
      writes.push_back(sender.send("save_settings", save_of(i), n));
      writes.push_back(
          sender.send("set_sentry_consent", i % 2 == 0 ? R"({"enabled":true})" : R"({"enabled":false})", n + 1));
      writes.push_back(sender.send("toggle_data_source", R"({"sourceId":99,"isEnabled":true})", n + 2));
    }
  }
  for (std::size_t i = 0; i < writes.size(); ++i) {
    ASSERT_EQ(writes[i].wait_for(std::chrono::seconds(20)), std::future_status::ready) << i;
    InvokeReply written = writes[i].get();
    EXPECT_EQ(written.ok, i % 3 != 2) << i << " " << written.json;  // the toggle names no source
  }
  std::vector<int> sent(writes.size());
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<int>(i);
  EXPECT_EQ(sender.reply_order, sent);
  EXPECT_EQ(setting("default_commission_minimum"), "12");
  EXPECT_EQ(setting("default_initial_cash"), "12");
  EXPECT_EQ(reply("get_sentry_consent"), "true");
}

TEST_F(DispatcherTest, AReadSeesOneCommitForAsLongAsItHoldsTheReader) {
  const std::string count = "SELECT count(*) FROM user_settings";
  std::string before;
  {
    LockedDb reading = lock_db_for_reading(*state->db);
    before = testing::query_text(reading.db, count);
    put("default_initial_cash", "5");  // commits on the write connection meanwhile
    EXPECT_EQ(testing::query_text(reading.db, count), before);
  }
  LockedDb reading = lock_db_for_reading(*state->db);
  EXPECT_EQ(testing::query_text(reading.db, count), std::to_string(std::stoi(before) + 1));
}

TEST_F(DispatcherTest, AnAsynchronousCommandIsNotHeldUpByARunningSynchronousOne) {
  static std::promise<void> release;
  release = std::promise<void>();
  std::shared_future<void> released = release.get_future().share();
  static std::shared_future<void> gate;
  gate = released;
  auto blocking = [](const CommandCall&) -> CommandReply {
    gate.wait();
    return null_reply();
  };
  std::vector<CommandRow> rows = test_rows();
  rows.push_back({"blocking", blocking});
  handler = make_command_dispatcher(state, rows);

  auto blocked = std::make_shared<std::promise<void>>();
  auto blocked_done = blocked->get_future();
  ASSERT_TRUE(handler(InvokeCall{"blocking", "{}", [blocked](InvokeReply) { blocked->set_value(); }, {}}));

  std::vector<std::string> events;
  std::mutex events_mutex;
  AppHandle app{[&](const std::string& name, std::string payload) {
    std::lock_guard lock(events_mutex);
    events.push_back(name + " " + payload);
  }};
  Outcome announced = call("announce", "{}", app);
  EXPECT_EQ(announced.reply.json, "1");
  EXPECT_NE(announced.thread, std::this_thread::get_id());
  EXPECT_EQ(blocked_done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  {
    std::lock_guard lock(events_mutex);
    EXPECT_EQ(events, std::vector<std::string>{"test:announced {}"});
  }
  // A real asynchronous command is served while the command thread is still held.
  EXPECT_EQ(
      call("start_backtest", "{}").reply.json,
      json_string(
          "invalid args `request` for command `start_backtest`: command start_backtest missing required key request"));
  EXPECT_EQ(blocked_done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(blocked_done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(CommandTable, EveryRegisteredNameIsUnique) {
  std::vector<CommandRow> rows = all_command_rows();
  std::set<std::string_view> names;
  for (const CommandRow& row : rows) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  for (std::string_view name : {"health_check", "get_settings", "save_settings", "get_sentry_consent",
                                "set_sentry_consent", "check_onboarding", "complete_onboarding"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
}

// The whole table as the program registers it: every command with its mode, nothing else. A command
// moved to another mode, renamed, dropped or added shows here.
TEST(CommandTable, ListsEveryCommandWithItsMode) {
  constexpr std::string_view kSync = "synchronous";
  constexpr std::string_view kWrite = "write";
  constexpr std::string_view kImport = "import";
  constexpr std::string_view kAsync = "asynchronous";
  // One command a line, as the table grows.
  // clang-format off
  const std::map<std::string_view, std::string_view> expected = {
      {"health_check", kSync},
      {"get_settings", kSync},
      {"save_settings", kWrite},
      {"get_sentry_consent", kSync},
      {"set_sentry_consent", kWrite},
      {"check_onboarding", kSync},
      {"complete_onboarding", kWrite},
      {"import_csv_file", kImport},
      {"rebuild_adjusted_prices", kWrite},
      {"list_corporate_actions", kSync},
      {"add_corporate_action", kWrite},
      {"delete_corporate_action", kWrite},
      {"list_data_sources", kSync},
      {"get_data_source_stats", kSync},
      {"toggle_data_source", kWrite},
      {"delete_data_source", kWrite},
      {"search_instruments", kSync},
      {"get_price_summary", kSync},
      {"update_instrument", kWrite},
      {"import_csv_custom", kImport},
      {"list_custom_mappings", kSync},
      {"preview_csv_file", kAsync},
      {"list_backtests", kSync},
      {"list_backtest_page", kSync},
      {"get_backtest_detail", kSync},
      {"delete_backtest", kWrite},
      {"update_backtest_name", kWrite},
      {"update_backtest_tags", kWrite},
      {"update_backtest_memo", kWrite},
      {"toggle_backtest_favorite", kWrite},
      {"run_backtest", kWrite},
      {"audit_backtest", kSync},
      {"start_backtest", kAsync},
      {"cancel_backtest", kSync},
      {"save_export_file", kAsync},
  };
  // clang-format on
  ASSERT_EQ(expected.size(), 35u);
  std::map<std::string_view, std::string_view> registered;
  for (const CommandRow& row : all_command_rows()) {
    std::string_view mode = row.mode == CommandMode::Asynchronous ? kAsync
                            : row.mode == CommandMode::Write      ? kWrite
                            : row.mode == CommandMode::Import     ? kImport
                                                                  : kSync;
    EXPECT_TRUE(registered.emplace(row.name, mode).second) << row.name << " is registered twice";
    EXPECT_NE(row.run, nullptr) << row.name;
  }
  EXPECT_EQ(registered, expected);
}

// A large import commits without copying its log into the database file; through the dispatcher the
// copy follows the reply, before the next write on the lane runs. (A threshold of a few pages makes a
// file of a few hundred rows large.)
TEST_F(DispatcherTest, AnImportsLogIsCopiedIntoTheFileAfterItsReply) {
  std::string file = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  for (Date day = Date::from_ymd(2020, 1, 1); file.size() < 40000; day.days += std::chrono::days{1}) {
    file += format_date(day) + ",10.5,11.25,9.75,10.125,9.0625,1000\n";
  }
  std::string payload = R"({"fileBytes":[)";
  for (std::size_t i = 0; i < file.size(); ++i) {
    payload += (i == 0 ? "" : ",") + std::to_string(static_cast<unsigned char>(file[i]));
  }
  const std::string tail = R"(],"instrumentName":null,"instrumentType":null,"marketName":null,"instrumentCode":)";
  testing::exec_sql(raw_db(), "PRAGMA wal_autocheckpoint=4");
  const std::filesystem::path path = dir.path / "kelvatro.db";
  ASSERT_TRUE(fold_log(raw_db()).has_value());
  const auto file_before = std::filesystem::file_size(path);

  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  ASSERT_TRUE(import_csv_file(*state->db, bytes, "AAA", std::nullopt, std::nullopt, std::nullopt, false).has_value());
  EXPECT_TRUE(state->db->log_fold_owed);
  EXPECT_EQ(std::filesystem::file_size(path), file_before);
  EXPECT_EQ(testing::query_text(raw_db(), "PRAGMA wal_autocheckpoint"), "4");

  Outcome imported = call("import_csv_file", payload + tail + R"("BBB"})");
  ASSERT_TRUE(imported.reply.ok) << imported.reply.json;
  // A write that fails before it writes: it commits nothing, so only the dispatcher can have folded.
  EXPECT_FALSE(call("toggle_data_source", R"({"sourceId":99,"isEnabled":true})").reply.ok);
  // The fold follows a reply on its lane: the import's, or, where that found the write lock taken, the
  // toggle's. Either comes after the reply the call returned with, so it is waited for (bounded).
  auto folded = [&] { return !state->db->log_fold_owed && std::filesystem::file_size(path) > file_before; };
  for (int i = 0; i < 2000 && !folded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(state->db->log_fold_owed);
  EXPECT_GT(std::filesystem::file_size(path), file_before);
}

}  // namespace
}  // namespace kelvatro
