// route_invoke and the plugin commands the shell itself answers. Of the granted updater commands the
// shell provides the two the page uses, check and download_and_install; the others are not provided
// ("Command {} not found").
#include "shell/shell_invoke.h"

#include <malloc.h>

#include <nlohmann/json.hpp>

#include "core/json_document.h"
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "shell/shell_updater.h"

namespace kelvatro::shell {

namespace {

using Json = nlohmann::json;

std::string not_found_text(std::string_view command) {
  return "Command " + shorten_quoted_value(command) + " not found";
}

// A required argument read by the commands' own reader of its kind (`read_string`, `read_i64`), its
// failure worded as a command row's: a page sees one style of failure text.
template <auto Read>
auto read_argument(const Json& args, std::string_view command, const char* key, ReplyFn& reply)
    -> std::optional<typename decltype(Read(JsonView{}))::value_type> {
  auto found = args.find(key);
  if (found == args.end()) {
    reply(error_reply(missing_argument(command, key)));
    return std::nullopt;
  }
  auto value = Read(detached_view(*found));
  if (!value) {
    reply(error_reply(invalid_argument(command, key, value.error())));
    return std::nullopt;
  }
  return std::move(*value);
}

std::optional<std::string> read_string(const Json& args, std::string_view command, const char* key, ReplyFn& reply) {
  return read_argument<kelvatro::read_string>(args, command, key, reply);
}

std::optional<std::int64_t> read_integer(const Json& args, std::string_view command, const char* key, ReplyFn& reply) {
  return read_argument<read_i64>(args, command, key, reply);
}

using PluginBody = void (*)(const ShellCore& core, std::string_view command, const Json& args, ReplyFn& reply);

void app_version(const ShellCore& core, std::string_view, const Json&, ReplyFn& reply) {
  reply(ok_reply(json_string(core.context->identity.version)));
}

void app_name(const ShellCore& core, std::string_view, const Json&, ReplyFn& reply) {
  reply(ok_reply(json_string(core.context->identity.product_name)));
}

void app_identifier(const ShellCore& core, std::string_view, const Json&, ReplyFn& reply) {
  reply(ok_reply(json_string(core.context->identity.identifier)));
}

std::optional<std::string> read_event_name(const Json& args, std::string_view command, ReplyFn& reply) {
  std::optional<std::string> event = read_string(args, command, "event", reply);
  if (event && !is_valid_event_name(*event)) {
    reply(error_reply(invalid_argument(
        command, "event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")));
    return std::nullopt;
  }
  return event;
}

// Replies only after the subscription is recorded: an event emitted once the page's call resolved
// reaches the page.
void event_listen(const ShellCore& core, std::string_view command, const Json& args, ReplyFn& reply) {
  std::optional<std::string> event = read_event_name(args, command, reply);
  if (!event) return;
  std::optional<std::int64_t> id = read_integer(args, command, "handler", reply);
  if (!id) return;
  add_listener(*core.listeners, *event, *id);
  reply(ok_reply(std::to_string(*id)));
}

void event_unlisten(const ShellCore& core, std::string_view command, const Json& args, ReplyFn& reply) {
  std::optional<std::string> event = read_event_name(args, command, reply);
  if (!event) return;
  std::optional<std::int64_t> id = read_integer(args, command, "eventId", reply);
  if (!id) return;
  remove_listener(*core.listeners, *event, *id);
  reply(ok_reply("null"));
}

void dialog_open(const ShellCore& core, std::string_view command, const Json& args, ReplyFn& reply) {
  DialogOptions options;
  auto found = args.find("options");
  if (found != args.end() && !found->is_null()) {
    if (!found->is_object()) {
      return reply(
          error_reply(invalid_argument(command, "options", invalid_type(describe_json_value(*found), "a map"))));
    }
    const Json& given = *found;
    if (auto it = given.find("directory"); it != given.end() && it->is_boolean()) options.directory = it->get<bool>();
    if (auto it = given.find("multiple"); it != given.end() && it->is_boolean()) options.multiple = it->get<bool>();
    if (auto it = given.find("title"); it != given.end() && it->is_string()) options.title = it->get<std::string>();
    if (auto it = given.find("defaultPath"); it != given.end() && it->is_string()) {
      options.default_path = it->get<std::string>();
    }
  }
  core.effects.open_dialog(options, std::move(reply));
}

void opener_open_url(const ShellCore& core, std::string_view command, const Json& args, ReplyFn& reply) {
  std::optional<std::string> url = read_string(args, command, "url", reply);
  if (!url) return;
  if (!config::url_in_opener_scope(core.context->grant, *url)) {
    reply(error_reply("Not allowed to open url " + shorten_quoted_value(*url)));
    return;
  }
  std::expected<void, std::string> opened = core.effects.open_url(*url);
  reply(opened ? ok_reply("null") : error_reply(opened.error()));
}

void process_restart(const ShellCore& core, std::string_view, const Json&, ReplyFn& reply) {
  core.effects.restart(std::move(reply));
}

bool have_updater(const ShellCore& core, ReplyFn& reply) {
  if (core.updater) return true;
  reply(error_reply("The updater is not available in this host"));
  return false;
}

void updater_check(const ShellCore& core, std::string_view, const Json&, ReplyFn& reply) {
  if (have_updater(core, reply)) start_update_check(core.updater, std::move(reply));
}

void updater_download_and_install(const ShellCore& core, std::string_view command, const Json& args, ReplyFn& reply) {
  std::optional<std::int64_t> rid = read_integer(args, command, "rid", reply);
  if (rid && have_updater(core, reply)) start_update_install(core.updater, *rid, std::move(reply));
}

struct PluginCommand {
  std::string_view name;
  PluginBody body;
};

// In the order the plugins are added (updater, process, opener, dialog), then the core's own.
constexpr PluginCommand kPluginCommands[] = {
    {"plugin:updater|check", updater_check},
    {"plugin:updater|download_and_install", updater_download_and_install},
    {"plugin:process|restart", process_restart},
    {"plugin:opener|open_url", opener_open_url},
    {"plugin:dialog|open", dialog_open},
    {"plugin:app|version", app_version},
    {"plugin:app|name", app_name},
    {"plugin:app|identifier", app_identifier},
    {"plugin:event|listen", event_listen},
    {"plugin:event|unlisten", event_unlisten},
};

void route_plugin(const ShellCore& core, const std::string& command, const std::string& payload, ReplyFn& reply) {
  if (!config::command_granted(core.context->grant, command)) {
    reply(error_reply(command + " not allowed"));
    return;
  }
  const PluginCommand* found = nullptr;
  for (const PluginCommand& entry : kPluginCommands) {
    if (entry.name == command) found = &entry;
  }
  if (found == nullptr) {
    reply(error_reply(not_found_text(command)));
    return;
  }
  // The strict reader, with its nesting limit: a body of millions of '[' fails at the 128th instead of
  // building a tree of millions of arrays.
  auto args = parse_json_bytes(payload.empty() ? std::string_view("{}") : std::string_view(payload));
  if (!args || !args->root.is_object()) {
    reply(error_reply("invalid args for command `" + command + "`: expected a JSON object"));
    return;
  }
  found->body(core, command, args->root, reply);
}

}  // namespace

InvokeReply ok_reply(std::string json) { return {true, std::move(json)}; }

InvokeReply error_reply(std::string_view text) { return {false, json_string(text)}; }

void route_invoke(const ShellCore& core, std::string command, std::string payload, ReplyFn reply) {
  if (command.starts_with("plugin:")) {
    const bool large = payload.size() >= kLargeBodyBytes;
    route_plugin(core, command, payload, reply);
    if (large) {
      // No plugin command takes a body this large, so no later call would reuse its buffers: they go
      // back to the system at once (the dispatcher's large calls leave theirs to the heap trimmer).
      std::string().swap(payload);
      malloc_trim(0);
    }
    return;
  }
  // The handler takes the call (and its reply) only when it recognises the name; on false the reply
  // is still ours to give.
  ReplyFn kept = reply;
  InvokeCall call{command, payload.empty() ? std::string("{}") : std::move(payload), std::move(reply), core.app};
  if (!core.handler || !core.handler(std::move(call))) kept(error_reply(not_found_text(command)));
}

std::string percent_decode_once(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex(text[i + 1]);
      int low = hex(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace kelvatro::shell
