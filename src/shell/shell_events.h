// The shell's record of the page's event subscriptions: which event names have at least one listener.
// The page keeps the handlers themselves; an event is only sent to the page while someone listens to it,
// so a subscription that has been registered here cannot miss an event emitted after it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace kelvatro::shell {

struct EventListeners {
  std::mutex mutex;
  // Several pages (loopback tabs) may pick the same id, so ids are counted, not just kept.
  std::map<std::string, std::multiset<std::int64_t>, std::less<>> ids_by_event;
};

void add_listener(EventListeners& listeners, std::string_view event, std::int64_t id);
// Returns true when a subscription with that id existed (one is removed).
bool remove_listener(EventListeners& listeners, std::string_view event, std::int64_t id);
bool has_listener(EventListeners& listeners, std::string_view event);

// Event names: ASCII letters, digits, '-', '/', ':' and '_', not empty (so they travel unescaped).
bool is_valid_event_name(std::string_view event);

// The message the page's bridge receives for one event: {"event":NAME,"payload":PAYLOAD}, on one line,
// with U+2028 and U+2029 escaped so it can be evaluated as script. `payload_json` is JSON text; raw line
// breaks in it can only be whitespace between tokens and become blanks.
std::string event_message(std::string_view event, std::string_view payload_json);

}  // namespace kelvatro::shell
