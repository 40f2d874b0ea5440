// The host-independent half of the command bridge: a call from the page is routed either to the shell's
// own plugin commands ("plugin:<plugin>|<command>", checked against the permission grant) or to the
// application's CommandHandler; an unknown name gets "Command {} not found". Both hosts (the desktop
// window and the loopback test host) route every call through route_invoke.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "core/invoke.h"
#include "shell/shell_events.h"
#include "updater/updater.h"

namespace kelvatro::shell {

// The options of plugin:dialog|open that this shell honours.
struct DialogOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
};

// What differs between the hosts: how a dialog is shown, a URL opened and the process restarted.
// Each receives only calls the grant allows (the opener only URLs inside its scope).
struct PluginEffects {
  // Replies the chosen path (JSON string), a list of paths, or null when cancelled.
  std::function<void(const DialogOptions& options, ReplyFn reply)> open_dialog;
  std::function<std::expected<void, std::string>(const std::string& url)> open_url;
  std::function<void(ReplyFn reply)> restart;
};

struct ShellCore {
  const config::AppContext* context = nullptr;
  CommandHandler handler;
  PluginEffects effects;
  std::shared_ptr<EventListeners> listeners;
  AppHandle app;                                   // handed to every command
  std::shared_ptr<updater::UpdaterState> updater;  // the plugin:updater commands; none: they are refused
};

// Routes one call; its reply is given exactly once, now or later, from any thread.
void route_invoke(const ShellCore& core, std::string command, std::string payload, ReplyFn reply);

// The largest request body either host reads: room for a 100 MiB price file sent as `fileBytes` (a
// JSON array of numbers, up to four characters a byte) and the other arguments. A larger body is
// refused with kBodyTooLargeText before anything of it is parsed.
inline constexpr std::size_t kMostInvokeBodyBytes = std::size_t{500} * 1024 * 1024;
inline constexpr std::string_view kBodyTooLargeText = "Request refused: the body is larger than 500 MiB";
// A body from this size on leaves many megabytes of freed heap behind, which the allocator would keep
// (it keeps up to 128 MiB per arena for reuse); after such a body for a plugin command the shell hands
// the free heap back at once, so the process returns to about its idle size.
inline constexpr std::size_t kLargeBodyBytes = std::size_t{8} * 1024 * 1024;

// Reply helpers: a JSON value, or an error text as a JSON string.
InvokeReply ok_reply(std::string json);
InvokeReply error_reply(std::string_view text);

// Decodes each %XX (two hex digits) exactly once; a '%' not followed by two hex digits stays as it is,
// and '+' is not a blank. "%2541" gives "%41".
std::string percent_decode_once(std::string_view text);

// The order in which the shell's plugins are added (self-update, process, opener, dialog).
inline constexpr std::string_view kPluginOrder[] = {"updater", "process", "opener", "dialog"};

}  // namespace kelvatro::shell
