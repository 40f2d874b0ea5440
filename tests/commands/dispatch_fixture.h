// Shared fixture of the dispatcher and settings tests: a migrated encrypted database placed in the
// managed state the way the setup step places it, a dispatcher over a chosen table, and one call sent
// and waited for, its reply as the page would get it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/command.h"
#include "core/json_writer.h"
#include "database/settings.h"
#include "dispatch/dispatcher.h"
#include "tests/support/migrated_database.h"

namespace kelvatro::testing {

inline std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

struct Outcome {
  InvokeReply reply;
  std::thread::id thread;  // the thread the reply came from
};

class DispatchTest : public ::testing::Test {
 protected:
  // The table the dispatcher serves; all of the program's by default.
  virtual std::vector<CommandRow> rows() { return all_command_rows(); }

  void SetUp() override {
    auto opened = open_migrated_database(dir.path / "kelvatro.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    state->db = std::make_shared<DbState>();
    state->db->connection = std::move(*opened);
    // The second, read-only connection of the reading commands, as the setup step opens it.
    auto reader = open_database(dir.path / "kelvatro.db", test_key());
    ASSERT_TRUE(reader.has_value()) << reader.error().text;
    ASSERT_TRUE(execute_batch(reader->get(), "PRAGMA query_only=ON").has_value());
    state->db->reader = std::move(*reader);
    state->registry = std::make_shared<BacktestRegistry>();
    handler = make_command_dispatcher(state, rows());
  }

  // Sends one call and waits for its reply; an unrecognised name gets the host's own reply.
  Outcome call(std::string command, std::string payload, AppHandle app = {}) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    InvokeCall invoke{command, std::move(payload),
                      [promise](InvokeReply reply) {
                        promise->set_value({std::move(reply), std::this_thread::get_id()});
                      },
                      std::move(app)};
    if (!handler(std::move(invoke))) return {{false, json_string("Command " + command + " not found")}, {}};
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {{false, "<no reply>"}, {}};
    return future.get();
  }

  // The reply JSON of a call expected to succeed, or "<failed: json>".
  std::string reply(std::string command, std::string payload = "{}") {
    Outcome outcome = call(std::move(command), std::move(payload));
    return outcome.reply.ok ? outcome.reply.json : "<failed: " + outcome.reply.json + ">";
  }

  // A stored setting, "<none>" without a row.
  std::string setting(std::string_view key) {
    LockedDb locked = lock_db(*state->db);
    auto value = get_setting(locked.db, key);
    if (!value) return "<error>";
    return value->value_or("<none>");
  }

  void put(std::string_view key, std::string_view value) {
    LockedDb locked = lock_db(*state->db);
    ASSERT_TRUE(put_setting(locked.db, key, value).has_value());
  }

  sqlite3* raw_db() { return state->db->connection.get(); }

  TempDir dir;
  std::shared_ptr<ManagedState> state = std::make_shared<ManagedState>();
  CommandHandler handler;
};

}  // namespace kelvatro::testing
