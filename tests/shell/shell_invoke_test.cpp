// Routing of the page's calls: the shell's plugin commands against the permission grant, the
// application's handler, "Command {} not found", argument failures, event subscriptions, the updater's
// commands off the caller's thread, the event message and the one-time percent decoding of command names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "shell/shell_invoke.h"
#include "shell/shell_updater.h"

namespace kelvatro::shell {
namespace {

// Builds a host out of recording fakes and sends calls through route_invoke, so each test can
// compare the exact reply JSON and what reached the host. A call goes from the fixture into the
// router, which answers it itself, hands it to an effect, or passes it to the handler; the reply
// comes back through a callback. The updater tests wait on a promise because their replies come
// from another thread. The last tests check the text helpers for command names and event messages
// directly. The core holds a pointer to the fixture's context and lambdas that capture the
// fixture, so a fixture must stay where it was built.
struct Fixture {
  config::AppContext context = config::build_app_context();
  std::vector<std::string> handled;  // commands the handler took, with their payloads
  std::vector<std::string> opened_urls;
  std::vector<DialogOptions> dialogs;
  int restarts = 0;
  // Event name and payload text, in the order they were emitted.
  std::vector<std::pair<std::string, std::string>> emitted;
  ShellCore core;

  Fixture() {
    core.context = &context;
    core.listeners = std::make_shared<EventListeners>();
    core.app.emit = [this](const std::string& event, std::string payload) { emitted.emplace_back(event, payload); };
    // Returning false is how the handler declines a call, and the router then answers "Command ...
    // not found". The names are compared exactly, so "health_check " with a trailing blank is
    // declined too.
    core.handler = [this](InvokeCall&& call) {
      if (call.command != "health_check" && call.command != "emit_something") return false;
      handled.push_back(call.command + " " + call.payload);
      // Emits through the handle carried by the call, not through core.app directly, so an entry
      // in `emitted` shows that the router passed the host's handle on.
      if (call.command == "emit_something") call.app.emit("test:ping", call.payload);
      call.reply(ok_reply(R"({"ok":true})"));
      return true;
    };
    // An empty expected means success, which the router turns into the reply "null".
    core.effects.open_url = [this](const std::string& url) -> std::expected<void, std::string> {
      opened_urls.push_back(url);
      return {};
    };
    // Replies before returning, which call() relies on; the options are kept so that a test can
    // look at what the router parsed.
    core.effects.open_dialog = [this](const DialogOptions& options, ReplyFn reply) {
      dialogs.push_back(options);
      reply(ok_reply(R"("/chosen")"));
    };
    core.effects.restart = [this](ReplyFn reply) {
      ++restarts;
      reply(ok_reply("null"));
    };
  }

  // Routes one call and returns its reply; every case here replies synchronously.
  InvokeReply call(std::string command, std::string payload = "{}") {
    // The callback writes to these locals by reference, so it must run before this function
    // returns. A command that replies later from another thread needs a promise instead, as in the
    // updater test.
    std::optional<InvokeReply> got;
    int replies = 0;
    route_invoke(core, std::move(command), std::move(payload), [&](InvokeReply reply) {
      ++replies;
      got = std::move(reply);
    });
    // Catches both a lost reply and a second one. The fallback value below lets the caller's
    // comparison fail with a readable text when no reply came.
    EXPECT_EQ(replies, 1);
    return got.value_or(InvokeReply{false, "<no reply>"});
  }
};

// All rows share one fixture, so the counts after the loop cover the whole table. No updater is
// set here: the check command reports that, while download_and_install without a rid fails on its
// argument first. The long file URL has 8 + 300 characters, and the error shows the first 200 of
// them (8 + 192) followed by "...". In the nesting rows the outer object counts as a level: 1 +
// 127 = 128 is refused and 1 + 126 = 127 passes.
TEST(RouteInvoke, RepliesByName) {
  Fixture f;
  // [command, payload, ok, reply JSON]
  const std::tuple<std::string, std::string, bool, std::string> cases[] = {
      {"plugin:app|version", "{}", true, R"("1.0.0")"},
      {"plugin:app|name", "{}", true, R"("Kelvatro")"},
      {"plugin:app|identifier", "", true, R"("jp.vestoria.kelvatro")"},
      {"health_check", "{}", true, R"({"ok":true})"},
      {"health_check ", "{}", false, R"("Command health_check  not found")"},
      {"Health_Check", "{}", false, R"("Command Health_Check not found")"},
      {"%41", "{}", false, R"("Command %41 not found")"},
      {"plugin:window|set_title", "{}", false, R"("plugin:window|set_title not allowed")"},
      {"plugin:fs|read_file", "{}", false, R"("plugin:fs|read_file not allowed")"},
      {"plugin:updater|check", "{}", false, R"("The updater is not available in this host")"},
      {"plugin:updater|download_and_install", "{}", false,
       R"("invalid args `rid` for command `plugin:updater|download_and_install`: command plugin:updater|download_and_install missing required key rid")"},
      {"plugin:updater|download", R"({"rid":1})", false, R"("Command plugin:updater|download not found")"},
      {"plugin:app|version", "[1]", false,
       R"("invalid args for command `plugin:app|version`: expected a JSON object")"},
      {"plugin:app|version", "{", false, R"("invalid args for command `plugin:app|version`: expected a JSON object")"},
      // Shell commands read their body with the strict reader and its nesting limit.
      {"plugin:app|version", std::string(50 << 20, '['), false,
       R"("invalid args for command `plugin:app|version`: expected a JSON object")"},
      // The object and 127 arrays inside it are one level too many; 126 arrays pass.
      {"plugin:app|version", "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}", false,
       R"("invalid args for command `plugin:app|version`: expected a JSON object")"},
      {"plugin:app|version", "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}", true, R"("1.0.0")"},
      {"plugin:opener|open_url", R"({"url":"file:///)" + std::string(300, 'x') + R"("})", false,
       "\"Not allowed to open url file:///" + std::string(192, 'x') + "...\""},
      {"plugin:opener|open_url", "{}", false,
       R"("invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required key url")"},
      {"plugin:opener|open_url", R"({"url":7})", false,
       R"("invalid args `url` for command `plugin:opener|open_url`: invalid type: integer `7`, expected a string")"},
      {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", false,
       R"("Not allowed to open url file:///etc/passwd")"},
      {"plugin:opener|open_url", R"({"url":"https://example.com/","with":null})", true, "null"},
      {"plugin:event|listen", R"({"event":"a b","handler":1})", false,
       R"("invalid args `event` for command `plugin:event|listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")"},
      {"plugin:event|listen", R"({"event":"x","handler":"1"})", false,
       R"("invalid args `handler` for command `plugin:event|listen`: invalid type: string \"1\", expected i64")"},
      {"plugin:dialog|open", R"({"options":"x"})", false,
       R"("invalid args `options` for command `plugin:dialog|open`: invalid type: string \"x\", expected a map")"},
      {"plugin:process|restart", "{}", true, "null"},
  };
  for (const auto& [command, payload, ok, json] : cases) {
    InvokeReply reply = f.call(command, payload);
    // The command and payload are only put into the message when a check fails, so the 50 MiB row
    // costs no output in a passing run.
    EXPECT_EQ(reply.ok, ok) << command << " " << payload;
    EXPECT_EQ(reply.json, json) << command << " " << payload;
  }
  EXPECT_EQ(f.opened_urls, std::vector<std::string>{"https://example.com/"});  // the refused URL never got there
  // Only the restart row may reach this effect; a higher count would mean that another row was
  // routed to it.
  EXPECT_EQ(f.restarts, 1);
}

// The two blanks after the comma must survive, which shows that the payload is handed on as text
// and not parsed and written out again. An empty body becomes "{}", so the handler has an object
// to read either way.
TEST(RouteInvoke, HandlerGetsThePayloadAsSentAndAnEmptyBodyAsAnEmptyObject) {
  Fixture f;
  f.call("health_check", R"({"b":1,  "a":[2]})");
  f.call("health_check", "");
  EXPECT_EQ(f.handled, (std::vector<std::string>{R"(health_check {"b":1,  "a":[2]})", "health_check {}"}));
}

TEST(RouteInvoke, CommandsEmitThroughTheHostsHandle) {
  Fixture f;
  f.call("emit_something", R"({"n":1})");
  // Stops the test here when nothing was emitted, since the next line reads the first element.
  ASSERT_EQ(f.emitted.size(), 1u);
  EXPECT_EQ(f.emitted[0], (std::pair<std::string, std::string>{"test:ping", R"({"n":1})"}));
}

// The first call gives every option and the second leaves out the whole "options" key, which is
// accepted and leaves all of them unset.
TEST(RouteInvoke, DialogOptionsReachTheHost) {
  Fixture f;
  InvokeReply reply =
      f.call("plugin:dialog|open", R"({"options":{"directory":true,"multiple":true,"title":"T","defaultPath":"/d"}})");
  EXPECT_EQ(reply.json, R"("/chosen")");
  f.call("plugin:dialog|open", "{}");
  ASSERT_EQ(f.dialogs.size(), 2u);
  EXPECT_TRUE(f.dialogs[0].directory && f.dialogs[0].multiple);
  EXPECT_EQ(f.dialogs[0].title, "T");
  EXPECT_EQ(f.dialogs[0].default_path, "/d");
  // Here title and default_path are tested for presence, not for their text: an option the page
  // did not send must stay absent.
  EXPECT_FALSE(f.dialogs[1].directory || f.dialogs[1].multiple || f.dialogs[1].title || f.dialogs[1].default_path);
}

// The window's main thread must never wait for the network: the updater's commands reply from a thread
// of their own, after route_invoke has returned.
TEST(RouteInvoke, UpdaterCommandsReplyFromAThreadOfTheirOwn) {
  Fixture f;
  // With an updater state in place, the updater commands no longer end in the "not available in
  // this host" reply of the table above.
  f.core.updater = make_updater_state(f.context, {}, nullptr);
  // Set before the first call, because the commands read the settings from another thread.
  f.core.updater->settings.endpoint = "http://example.com/latest.json";  // refused before any connection
  // [command, payload, reply]
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"plugin:updater|check", "{}",
       R"("Update check failed: http://example.com/latest.json is not an HTTPS address")"},
      {"plugin:updater|download_and_install", R"({"rid":3})", R"("Update with rid 3 not found")"},
  };
  for (const auto& [command, payload, json] : cases) {
    // A new promise for each row, since a promise can be fulfilled only once; a second reply would
    // throw from set_value.
    std::promise<std::pair<InvokeReply, std::thread::id>> replied;
    route_invoke(f.core, command, payload, [&](InvokeReply reply) {
      // The thread id has to be taken inside the callback, as only there is the current thread the
      // one that replies.
      replied.set_value({reply, std::this_thread::get_id()});
    });
    // Blocks until the reply has come, so the promise captured by reference is still there when
    // the callback runs.
    auto [reply, thread] = replied.get_future().get();
    // This thread is still running, so its id cannot have been reused for the replying one:
    // different ids do mean different threads.
    EXPECT_NE(thread, std::this_thread::get_id()) << command;
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, json);
  }
}

TEST(UpdaterState, TakesTheConfiguredSourceAndTheRunningExecutable) {
  Fixture f;
  auto state = make_updater_state(f.context, {.allow_loopback_http = true}, nullptr);
  // Takes the first configured plugin as the updater's, so this test depends on the order of the
  // plugins in the application's configuration.
  nlohmann::json configured = nlohmann::json::parse(f.context.plugins[0].json);
  EXPECT_EQ(state->settings.endpoint, configured["endpoints"][0]);
  EXPECT_EQ(state->settings.public_key, configured["pubkey"]);
  EXPECT_EQ(state->settings.current_version, "1.0.0");
  // A fixed text, not derived from the build, so the test expects to run on 64-bit x86 Linux.
  EXPECT_EQ(state->settings.platform, "linux-x86_64");
  EXPECT_TRUE(state->settings.url_policy.allow_loopback_http);
  // On Linux this link names the binary of the running process, here the test program itself.
  EXPECT_EQ(state->settings.install_target, std::filesystem::read_symlink("/proc/self/exe"));
}

// The reply to listen is the handler id, which unlisten then takes as eventId. Registrations are
// counted, not merged: listening twice with 7 gives two entries, the first unlisten leaves one and
// the second leaves none.
TEST(RouteInvoke, ListenIsRecordedBeforeItRepliesAndUnlistenDropsOne) {
  Fixture f;
  EXPECT_EQ(f.call("plugin:event|listen", R"({"event":"backtest:complete","handler":7})").json, "7");
  EXPECT_TRUE(has_listener(*f.core.listeners, "backtest:complete"));
  EXPECT_FALSE(has_listener(*f.core.listeners, "backtest:error"));
  // Two tabs may use the same id; dropping one keeps the other.
  f.call("plugin:event|listen", R"({"event":"backtest:complete","handler":7})");
  EXPECT_EQ(f.call("plugin:event|unlisten", R"({"event":"backtest:complete","eventId":7})").json, "null");
  EXPECT_TRUE(has_listener(*f.core.listeners, "backtest:complete"));
  f.call("plugin:event|unlisten", R"({"event":"backtest:complete","eventId":7})");
  EXPECT_FALSE(has_listener(*f.core.listeners, "backtest:complete"));
  // Dropping what is not there is no error.
  EXPECT_TRUE(f.call("plugin:event|unlisten", R"({"event":"backtest:complete","eventId":7})").ok);
}

// Each valid %XX becomes one byte, with hex digits in either case, and a malformed escape stays as
// it was sent. In "%2541" the "%25" gives "%" and the following "41" is plain text, so the result
// is "%41"; a second pass would turn that into "A".
TEST(PercentDecodeOnce, Cases) {
  // [as sent in the path, command name]
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"health_check", "health_check"},
      {"health_check%20", "health_check "},
      {"plugin%3Aapp%7Cversion", "plugin:app|version"},
      {"plugin:app|version", "plugin:app|version"},
      {"%2541", "%41"},  // once, not twice
      {"%e3%81%82", "\xe3\x81\x82"},
      {"a+b", "a+b"},  // a plus is not a blank in a path
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"%", "%"},
      {"%u0041", "%u0041"},
      {"", ""},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(percent_decode_once(raw), decoded) << raw;
}

// Each CR or LF byte becomes one blank, so a newline followed by two blanks gives three. That
// keeps the meaning, because valid JSON has raw line breaks only between tokens. U+2028 and U+2029
// may stand inside strings, so they are written as escapes instead. The dagger row shares their
// first two UTF-8 bytes, e2 80, and shows that the third byte decides. An empty payload becomes
// null.
TEST(EventMessage, OneLineForTheBridge) {
  // [event, payload JSON, message]
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"test:ping", R"({"a":1})", R"({"event":"test:ping","payload":{"a":1}})"},
      {"backtest:cancelled", R"({"backtest_id":7})", R"({"event":"backtest:cancelled","payload":{"backtest_id":7}})"},
      {"e", "", R"({"event":"e","payload":null})"},
      {"e", "{\n  \"a\": 1\r\n}", R"({"event":"e","payload":{   "a": 1  }})"},
      {"e", "[\"x\xe2\x80\xa8y\xe2\x80\xa9z\"]", R"({"event":"e","payload":["x\u2028y\u2029z"]})"},
      {"e", "\"\xe2\x80\xa0\"", "{\"event\":\"e\",\"payload\":\"\xe2\x80\xa0\"}"},  // other U+20xx untouched
  };
  for (const auto& [event, payload, message] : cases) EXPECT_EQ(event_message(event, payload), message) << payload;
}

// Alphanumeric means ASCII here: the last refused name is a letter in UTF-8. The empty name and
// the dot are refused as well.
TEST(EventNames, AllowedCharacters) {
  for (std::string_view ok : {"backtest:complete", "a-b_c/d:E9"}) EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  for (std::string_view bad : {"", "a b", "a\"b", "a.b", "\xe3\x81\x82"}) EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace kelvatro::shell
