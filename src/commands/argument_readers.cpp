// The argument side of every command: splitting a call's argument object into its top-level entries
// in one pass over the text, and the readers of each argument kind with their failure texts. Values are
// parsed only when read, one value at a time; a byte list of many megabytes is read without a document.
#include "commands/argument_readers.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "commands/byte_list_reader.h"
#include "core/try.h"

namespace kelvatro {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// `pos` at an opening quote; returns the position after the closing quote, or npos when unterminated.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size()) {
    const void* found = std::memchr(text.data() + pos, '"', text.size() - pos);
    if (found == nullptr) return std::string_view::npos;
    std::size_t quote = static_cast<const char*>(found) - text.data();
    // The quote is escaped when an odd number of backslashes stands right before it.
    std::size_t backslashes = 0;
    while (quote - backslashes > pos && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    pos = quote + 1;
  }
  return std::string_view::npos;
}

// From `pos`, past the whole 16-byte blocks that hold no quote or bracket: a byte list of tens of
// megabytes is nearly all digits and commas. Returns where the byte-by-byte scan goes on.
std::size_t skip_unstructured_blocks(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  const char* data = text.data();
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i open_list = _mm_set1_epi8('[');
  const __m128i close_list = _mm_set1_epi8(']');
  const __m128i open_object = _mm_set1_epi8('{');
  const __m128i close_object = _mm_set1_epi8('}');
  while (pos + 16 <= text.size()) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    const __m128i found =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, open_list)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, close_list), _mm_cmpeq_epi8(bytes, open_object)),
                                  _mm_cmpeq_epi8(bytes, close_object)));
    if (_mm_movemask_epi8(found) != 0) break;
    pos += 16;
  }
#endif
  return pos;
}

// The end of the value starting at `pos`, found by structure only (strings, nesting, scalar ends); the
// value's own syntax is checked when it is read. npos when the text ends inside the value.
std::size_t skip_value(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  char first = text[pos];
  if (first == '"') return skip_string(text, pos);
  if (first != '[' && first != '{') {
    while (pos < text.size() && !is_json_space(text[pos]) && text[pos] != ',' && text[pos] != '}' && text[pos] != ']') {
      ++pos;
    }
    return pos;
  }
  // Only quotes and brackets matter inside a nested value; a table lets the loop pass over everything
  // else (digits, commas, letters) with one load and one test per byte.
  static constexpr auto kStructural = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'"', '[', ']', '{', '}'}) table[c] = true;
    return table;
  }();
  const char* data = text.data();
  std::size_t depth = 0;
  while (pos < text.size()) {
    pos = skip_unstructured_blocks(text, pos);
    while (pos < text.size() && !kStructural[static_cast<unsigned char>(data[pos])]) ++pos;
    if (pos == text.size()) break;
    char c = data[pos];
    if (c == '"') {
      pos = skip_string(text, pos);
      if (pos == std::string_view::npos) return pos;
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
    } else if (--depth == 0) {
      return pos + 1;
    }
    ++pos;
  }
  return std::string_view::npos;
}

// A key as the page meant it: escapes resolved by the strict parser, plain keys taken as they are.
std::optional<std::string> decode_key(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  auto parsed = parse_json_bytes(quoted);
  if (!parsed || !parsed->root.is_string()) return std::nullopt;
  return parsed->root.get<std::string>();
}

std::vector<CommandPayload::Entry> split_object(std::string_view text) {
  std::vector<CommandPayload::Entry> entries;
  std::size_t pos = skip_space(text, 0);
  if (pos >= text.size() || text[pos] != '{') return {};
  pos = skip_space(text, pos + 1);
  if (pos < text.size() && text[pos] == '}') {
    if (skip_space(text, pos + 1) != text.size()) return {};
    return entries;
  }
  while (true) {
    if (pos >= text.size() || text[pos] != '"') return {};
    std::size_t key_end = skip_string(text, pos);
    if (key_end == std::string_view::npos) return {};
    auto key = decode_key(text.substr(pos, key_end - pos));
    if (!key) return {};
    pos = skip_space(text, key_end);
    if (pos >= text.size() || text[pos] != ':') return {};
    std::size_t value_begin = skip_space(text, pos + 1);
    std::size_t value_end = skip_value(text, value_begin);
    if (value_end == std::string_view::npos || value_end == value_begin) return {};
    entries.push_back({std::move(*key), value_begin, value_end - value_begin});
    pos = skip_space(text, value_end);
    if (pos >= text.size()) return {};
    if (text[pos] == '}') break;
    if (text[pos] != ',') return {};
    pos = skip_space(text, pos + 1);
  }
  if (skip_space(text, pos + 1) != text.size()) return {};
  return entries;
}

CommandFailure missing_key(const CommandCall& call, std::string_view key) {
  return CommandFailure{missing_argument(call.command, key)};
}

// The value under `key` as its own document; a missing key fails unless `absent_ok`, giving nullopt.
CommandResult<std::optional<JsonDocument>> value_document(const CommandCall& call, std::string_view key,
                                                          bool absent_ok) {
  auto text = find_payload_value(call.payload, key);
  if (!text) {
    if (absent_ok) return std::optional<JsonDocument>{};
    return std::unexpected(missing_key(call, key));
  }
  auto parsed = parse_json_bytes(*text);
  if (!parsed) return std::unexpected(invalid_args(call, key, json_error_text(parsed.error())));
  return std::optional<JsonDocument>(std::move(*parsed));
}

// A required scalar read by `Read` from its own document.
template <auto Read>
auto read_required(const CommandCall& call, std::string_view key)
    -> CommandResult<typename decltype(Read(JsonView{}))::value_type> {
  KELVATRO_TRY(document, value_document(call, key, false));
  auto value = Read(root_view(**document));
  if (!value) return std::unexpected(invalid_args(call, key, value.error()));
  return std::move(*value);
}

}  // namespace

CommandPayload split_command_payload(std::string text) {
  CommandPayload payload;
  payload.entries = split_object(text);
  payload.split = true;
  payload.text = std::move(text);
  return payload;
}

CommandPayload unsplit_command_payload(std::string text) {
  CommandPayload payload;
  payload.text = std::move(text);
  return payload;
}

std::optional<std::string_view> find_payload_value(const CommandPayload& payload, std::string_view key) {
  if (!payload.split) {
    payload.entries = split_object(payload.text);
    payload.split = true;
  }
  // The last occurrence wins, as for any object of the strict reader.
  auto found = std::find_if(payload.entries.rbegin(), payload.entries.rend(),
                            [&](const CommandPayload::Entry& entry) { return entry.key == key; });
  if (found == payload.entries.rend()) return std::nullopt;
  return std::string_view(payload.text).substr(found->begin, found->length);
}

CommandFailure invalid_args(const CommandCall& call, std::string_view key, std::string_view reason) {
  return CommandFailure{invalid_argument(call.command, key, reason)};
}

CommandResult<DbState*> arg_db(const CommandCall& call) {
  if (!call.state.db) return std::unexpected(invalid_args(call, "db", "state `DbState` is not managed"));
  return call.state.db.get();
}

CommandResult<BacktestRegistry*> arg_registry(const CommandCall& call) {
  if (!call.state.registry) {
    return std::unexpected(invalid_args(call, "registry", "state `BacktestRegistry` is not managed"));
  }
  return call.state.registry.get();
}

CommandResult<std::int64_t> arg_integer(const CommandCall& call, std::string_view key) {
  return read_required<read_i64>(call, key);
}

CommandResult<bool> arg_flag(const CommandCall& call, std::string_view key) {
  return read_required<read_bool>(call, key);
}

CommandResult<bool> arg_optional_flag(const CommandCall& call, std::string_view key) {
  KELVATRO_TRY(document, value_document(call, key, true));
  if (!document->has_value()) return false;
  auto value = read_optional<read_bool>(root_view(**document));
  if (!value) return std::unexpected(invalid_args(call, key, value.error()));
  return value->value_or(false);
}

CommandResult<std::string> arg_text(const CommandCall& call, std::string_view key) {
  return read_required<read_string>(call, key);
}

CommandResult<std::optional<std::string>> arg_optional_text(const CommandCall& call, std::string_view key) {
  KELVATRO_TRY(document, value_document(call, key, true));
  if (!document->has_value()) return std::optional<std::string>{};
  auto value = read_optional<read_string>(root_view(**document));
  if (!value) return std::unexpected(invalid_args(call, key, value.error()));
  return std::move(*value);
}

CommandResult<std::vector<std::uint8_t>> arg_byte_list(const CommandCall& call, std::string_view key) {
  auto text = find_payload_value(call.payload, key);
  if (!text) return std::unexpected(missing_key(call, key));
  std::vector<std::uint8_t> bytes;
  if (read_compact_byte_list(*text, bytes) || read_plain_byte_list(*text, bytes)) return bytes;
  // Anything else is rare and usually a failure: the strict reader gives its exact text.
  auto parsed = parse_json_bytes(*text);
  if (!parsed) return std::unexpected(invalid_args(call, key, json_error_text(parsed.error())));
  auto read = read_list<read_u8>(root_view(*parsed));
  if (!read) return std::unexpected(invalid_args(call, key, read.error()));
  return std::move(*read);
}

CommandResult<std::size_t> arg_row_count(const CommandCall& call, std::string_view key) {
  constexpr std::size_t kDefaultRows = 5;
  constexpr std::size_t kMostRows = 100;
  KELVATRO_TRY(document, value_document(call, key, true));
  if (!document->has_value() || (*document)->root.is_null()) return kDefaultRows;
  auto value = read_usize(root_view(**document));
  if (!value) return std::unexpected(invalid_args(call, key, value.error()));
  return std::min(*value, kMostRows);
}

CommandResult<JsonDocument> arg_document(const CommandCall& call, std::string_view key) {
  KELVATRO_TRY(document, value_document(call, key, false));
  return std::move(**document);
}

}  // namespace kelvatro
