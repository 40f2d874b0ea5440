// scrub_event and its helpers. The report is the event as the envelope carries it (nlohmann::json), so
// the hook sees exactly what would be sent, including anything another part of the program added.
#include "error_report/error_report_scrub.h"

#include <array>
#include <string>

namespace kelvatro {

namespace {

using Json = nlohmann::json;

// Removes file paths, sensitive values and user details from an event before it is sent.
// scrub_event hands the event to one helper per part, and each edits its part in place and skips
// it when it is missing or has an unexpected shape. Two tests decide what is filtered:
// has_path_marker looks at text, is_sensitive_key at the name a value is stored under. scrub_value
// and scrub_entries call each other to carry both tests down through nested data.
constexpr std::array<std::string_view, 4> kPathMarkers = {"/Users/", "/home/", ":\\", ".db"};

// Tested in this order; the order matters only to a reader, any match filters.
constexpr std::array<std::string_view, 16> kSensitiveFragments = {
    "price",   "open",   "high", "low",   "close",  "volume",   "equity_curve", "instrument",
    "api_key", "apikey", "_key", "token", "secret", "password", "email",        "user_id",
};

Json filtered() { return Json(std::string(kFilteredText)); }

// Replaces the whole text, not just the path in it, since where a path ends inside free text
// cannot be told reliably. Values other than strings are left alone.
void filter_text_with_path(Json& value) {
  if (value.is_string() && has_path_marker(value.get_ref<const std::string&>())) value = filtered();
}

// A Sentry list part may travel as a bare list or as {"values": [...]}; either way, its list.
Json* list_part(Json& event, const char* key) {
  // The returned pointer leads into the event itself, so changes made through it change the event.
  // It must not be used after that part is replaced or erased.
  auto found = event.find(key);
  if (found == event.end()) return nullptr;
  if (found->is_array()) return &*found;
  if (found->is_object()) {
    auto values = found->find("values");
    if (values != found->end() && values->is_array()) return &*values;
  }
  return nullptr;
}

std::string file_name_of(std::string_view path) {
  // Both separators count whatever the platform: "src\a/b.cpp" gives "b.cpp". A name without one
  // is kept whole, and a path ending in one gives an empty name.
  std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Shortens file paths in the holder's stack trace to bare file names, so a frame still tells which
// file it came from. It serves exceptions and threads, which hold their frames in the same shape.
void cut_frame_paths(Json& holder) {
  if (!holder.is_object()) return;
  auto stacktrace = holder.find("stacktrace");
  if (stacktrace == holder.end() || !stacktrace->is_object()) return;
  auto frames = stacktrace->find("frames");
  if (frames == stacktrace->end() || !frames->is_array()) return;
  for (Json& frame : *frames) {
    if (!frame.is_object()) continue;
    for (const char* key : {"filename", "abs_path"}) {
      auto path = frame.find(key);
      // file_name_of returns its own string, so the old text is no longer needed when the
      // assignment overwrites it.
      if (path != frame.end() && path->is_string()) *path = file_name_of(path->get_ref<const std::string&>());
    }
  }
}

// A sensitive key filters its value whatever the type, including a whole nested object; other
// values go on to scrub_value. {"close": 5, "count": 2} keeps the 2 and loses the 5.
Json scrub_entries(const Json& object) {
  Json out = Json::object();
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    out[entry.key()] = is_sensitive_key(entry.key()) ? filtered() : scrub_value(entry.value());
  }
  return out;
}

void scrub_extra(Json& event) {
  auto extra = event.find("extra");
  if (extra == event.end() || !extra->is_object()) return;
  for (auto entry = extra->begin(); entry != extra->end(); ++entry) entry.value() = scrub_value(entry.value());
}

void scrub_breadcrumbs(Json& event) {
  Json* crumbs = list_part(event, "breadcrumbs");
  if (crumbs == nullptr) return;
  // The kept entries go into a new list, so dropping one does not disturb the loop. Assigning it
  // through the pointer at the end leaves a surrounding {"values": ...} object in place.
  Json kept = Json::array();
  for (Json& crumb : *crumbs) {
    if (crumb.is_object()) {
      auto category = crumb.find("category");
      if (category != crumb.end() && category->is_string()) {
        const std::string& name = category->get_ref<const std::string&>();
        // Skipping the push_back below is what drops the breadcrumb, along with its message and
        // data.
        if (name == kShellBreadcrumbCategory || name == "ipc") continue;
      }
      auto data = crumb.find("data");
      if (data != crumb.end() && data->is_object()) *data = scrub_entries(*data);
      auto message = crumb.find("message");
      if (message != crumb.end()) filter_text_with_path(*message);
    }
    kept.push_back(std::move(crumb));
  }
  *crumbs = std::move(kept);
}

// Filters the exception's value text but leaves its type, so reports can still be told apart by
// type.
void scrub_exceptions(Json& event) {
  Json* exceptions = list_part(event, "exception");
  if (exceptions == nullptr) return;
  for (Json& exception : *exceptions) {
    if (!exception.is_object()) continue;
    auto value = exception.find("value");
    if (value != exception.end()) filter_text_with_path(*value);
    cut_frame_paths(exception);
  }
}

void scrub_threads(Json& event) {
  Json* threads = list_part(event, "threads");
  if (threads == nullptr) return;
  for (Json& thread : *threads) cut_frame_paths(thread);
}

// The event's own text: a bare string, or {"formatted", "message"} as the message / logentry part.
void scrub_message(Json& event, const char* key) {
  auto message = event.find(key);
  if (message == event.end()) return;
  if (message->is_string()) {
    filter_text_with_path(*message);
  } else if (message->is_object()) {
    for (const char* text_key : {"formatted", "message"}) {
      auto text = message->find(text_key);
      if (text != message->end()) filter_text_with_path(*text);
    }
  }
}

}  // namespace

// A plain, case-sensitive substring search: "C:\logs" matches through ":\", while "/home" without
// a closing slash does not match.
bool has_path_marker(std::string_view text) {
  for (std::string_view marker : kPathMarkers) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

// Matches fragments anywhere in the lowered key, so "OpenedAt" is sensitive because it contains
// "open". Only A to Z are lowered, independent of the locale; new fragments must be written in
// lower case or they can never match.
bool is_sensitive_key(std::string_view key) {
  std::string lowered(key);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view fragment : kSensitiveFragments) {
    if (lowered.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// Returns a scrubbed copy and leaves its argument unchanged. Numbers, booleans and null pass
// through as they are, because only the key above them can mark them as sensitive.
Json scrub_value(const Json& value) {
  if (value.is_string()) return has_path_marker(value.get_ref<const std::string&>()) ? filtered() : value;
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(scrub_value(element));
    return out;
  }
  if (value.is_object()) return scrub_entries(value);
  return value;
}

Json scrub_event(Json event) {
  // Erasing by key below throws on anything but an object, so other values are returned early.
  if (!event.is_object()) return event;
  scrub_extra(event);
  scrub_breadcrumbs(event);
  scrub_exceptions(event);
  scrub_threads(event);
  scrub_message(event, "message");
  scrub_message(event, "logentry");
  // Erasing a key that is absent does nothing, so no check is needed.
  event.erase("server_name");
  event.erase("user");
  return event;
}

}  // namespace kelvatro
