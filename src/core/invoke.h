// The contract between the shell (desktop window or loopback test host) and the native side: one call
// of the page is a command name, the raw JSON text of its argument object and a reply channel settled
// once; events flow back through the application handle. Both hosts and the dispatcher speak only this. It
// sits at the bottom of the tree, so a command body that emits to its window includes nothing of the shell.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kelvatro {

// The outcome of one call. `json` is the reply's JSON text on success, and on failure the error as a
// JSON string (already quoted and escaped).
struct InvokeReply {
  bool ok = false;
  std::string json;
};

// Settles the page's pending call. May be called from any thread, exactly once; the host posts the
// reply to its own thread without waiting.
using ReplyFn = std::function<void(InvokeReply)>;

// What a command may do with the application it runs in: emit an event to the page (payload: JSON text).
// Emitting never blocks; the host delivers on its own thread in emission order.
struct AppHandle {
  std::function<void(const std::string& event, std::string payload_json)> emit;
};

struct InvokeCall {
  std::string command;
  std::string payload;  // the argument object as JSON text, as the page sent it
  ReplyFn reply;
  AppHandle app;  // taken from the calling window
};

// Returns true when it recognised the command (the reply has been or will be given), false for any other
// name; the host then replies "Command {} not found" itself.
using CommandHandler = std::function<bool(InvokeCall&&)>;

}  // namespace kelvatro
