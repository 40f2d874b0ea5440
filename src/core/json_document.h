// A parsed JSON text: the strict RFC 8259 parser that every request, argument and stored JSON column goes
// through, the document it builds (an nlohmann::json tree plus the keys that were repeated in each
// object) and the syntax error it reports, worded like the messages our readers have always shown.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvatro {

// A syntax error of a JSON text. line and column are 1-based lines and the count of bytes read on that
// line (0 when the error sits at the start of a line, as at the end of an empty text). line 0 means
// "no position" (an error raised by a reader rather than by the parser).
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The message, and " at line {} column {}" when the error has a position.
std::string json_error_text(const JsonError& error);

// The tree is nlohmann::json, whose objects are sorted maps: record readers visit entries in ascending
// byte order of keys, and a key repeated in the text simply keeps its last value, both without extra
// work. Readers that refuse a repeated key ask `repeated_keys`, a side table filled by the parser.
//
// The table is keyed by the address of each object's map, which nlohmann keeps on the heap, so it stays
// valid when the document is moved. A copy would hold new maps and lose the notes, hence move-only.
struct JsonDocument {
  nlohmann::json root;
  std::unordered_map<const nlohmann::json::object_t*, std::vector<std::string>> repeated_keys;

  JsonDocument() = default;
  JsonDocument(JsonDocument&&) = default;
  JsonDocument& operator=(JsonDocument&&) = default;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
};

// One value inside a document, as every reader takes it. `document` may be null for a value built in
// code; such a value has no repeated keys. A view must not outlive its document.
struct JsonView {
  const nlohmann::json* json = nullptr;
  const JsonDocument* document = nullptr;
};

inline JsonView root_view(const JsonDocument& document) { return JsonView{&document.root, &document}; }
inline JsonView detached_view(const nlohmann::json& value) { return JsonView{&value, nullptr}; }
// A child of `parent` (an element or an entry value), in the same document.
inline JsonView child_view(JsonView parent, const nlohmann::json& child) { return JsonView{&child, parent.document}; }

// The keys that appeared more than once in the object `object`, each once, in the order their second
// occurrence was read. Empty for an object without repeats, for a non-object and for a detached value.
std::span<const std::string> repeated_keys(JsonView object);

// Parses a whole JSON text. Only white space (blank, tab, line feed, carriage return) may follow the
// value. Strings must be valid UTF-8. Integers that fit an unsigned or a signed 64-bit integer stay
// integers (positive ones unsigned, negative ones signed); other numbers, "-0" included, are doubles.
// Nesting deeper than 127 arrays and objects is refused.
std::expected<JsonDocument, JsonError> parse_json_bytes(std::string_view bytes);

}  // namespace kelvatro
