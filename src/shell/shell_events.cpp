// Event subscriptions and the one-line event message of both hosts.
#include "shell/shell_events.h"

#include "core/json_writer.h"

namespace kelvatro::shell {

// Counts the page's subscriptions per event name under one mutex and builds the text that carries
// an event to the page. A name has an entry only while at least one id is registered for it, which
// lets the listener check be a plain key lookup. Name checking and message building touch no
// shared state and need no lock.
void add_listener(EventListeners& listeners, std::string_view event, std::int64_t id) {
  std::lock_guard lock(listeners.mutex);
  auto found = listeners.ids_by_event.find(event);
  if (found == listeners.ids_by_event.end())
    found = listeners.ids_by_event.emplace(std::string(event), std::multiset<std::int64_t>{}).first;
  found->second.insert(id);
}

bool remove_listener(EventListeners& listeners, std::string_view event, std::int64_t id) {
  std::lock_guard lock(listeners.mutex);
  auto found = listeners.ids_by_event.find(event);
  if (found == listeners.ids_by_event.end()) return false;
  auto one = found->second.find(id);
  if (one == found->second.end()) return false;
  // Erasing by iterator removes one copy; erasing by value would remove all equal ids. With {7,
  // 7}, removing 7 leaves {7} and the event still has a listener.
  found->second.erase(one);
  // An empty set left behind would make has_listener report a listener that is gone.
  if (found->second.empty()) listeners.ids_by_event.erase(found);
  return true;
}

bool has_listener(EventListeners& listeners, std::string_view event) {
  std::lock_guard lock(listeners.mutex);
  return listeners.ids_by_event.contains(event);
}

bool is_valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
  std::string message = "{\"event\":";
  append_json_string(message, event);
  message += ",\"payload\":";
  if (payload_json.empty()) payload_json = "null";
  // Room for the payload and the closing brace; each escaped separator grows from 3 bytes to 6,
  // and the string then grows by itself if needed.
  message.reserve(message.size() + payload_json.size() + 1);
  for (std::size_t i = 0; i < payload_json.size(); ++i) {
    char c = payload_json[i];
    if (c == '\n' || c == '\r') {
      message += ' ';
    } else if (c == '\xE2' && i + 2 < payload_json.size() && payload_json[i + 1] == '\x80' &&
               (payload_json[i + 2] == '\xA8' || payload_json[i + 2] == '\xA9')) {
      // U+2028 / U+2029 can only occur inside a JSON string, where the escape means the same.
      message += payload_json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Skips the other two bytes of the sequence; the loop's own step passes the first.
      i += 2;
    } else {
      message += c;
    }
  }
  message += '}';
  return message;
}

}  // namespace kelvatro::shell
