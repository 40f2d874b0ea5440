// libFuzzer target for the command payload splitter: arbitrary bytes as a call's argument text through
// split_command_payload and the argument readers. What it checks: the splitter finds exactly the entries
// the strict parser sees in a valid object, with the same values, both split forms agree, and the byte
// list's quick path gives the strict reader's result, failure text included. tests/fuzz/ replays the
// kept inputs of fuzz/corpus/command_payload/ through this function.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/argument_readers.h"
#include "commands/state.h"
#include "core/json_document.h"
#include "core/json_reader.h"

namespace {

using namespace kelvatro;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "command_payload_fuzz: %s\n", what);
  std::abort();
}

std::string reply_text(const CommandResult<std::vector<std::uint8_t>>& read) {
  if (!read) return "error " + read.error().text;
  return "bytes " + std::string(read->begin(), read->end());
}

// The byte list under `key` read the strict way (a document, then a list of u8), worded as the
// argument reader words its failures.
std::string strict_byte_list(std::string_view value, std::string_view key) {
  const std::string prefix = "error invalid args `" + std::string(key) + "` for command `fuzz`: ";
  auto document = parse_json_bytes(value);
  if (!document) return prefix + json_error_text(document.error());
  auto bytes = read_list<read_u8>(root_view(*document));
  if (!bytes) return prefix + bytes.error();
  return "bytes " + std::string(bytes->begin(), bytes->end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const CommandPayload split = split_command_payload(text);
  const CommandPayload lazy = unsplit_command_payload(text);

  std::set<std::string> keys;
  for (const CommandPayload::Entry& entry : split.entries) {
    check(entry.length > 0 && entry.begin <= text.size() && entry.length <= text.size() - entry.begin,
          "an entry outside the text");
    keys.insert(entry.key);
  }
  for (const std::string& key : keys) {
    auto value = find_payload_value(split, key);
    check(value.has_value(), "a split key that is not found");
    check(find_payload_value(lazy, key) == value, "the split-on-lookup form finds another value");
  }

  // A valid JSON text: an object splits into exactly its entries, each value its tree; anything else
  // into nothing.
  auto document = parse_json_bytes(text);
  if (document) {
    if (!document->root.is_object()) {
      check(split.entries.empty(), "entries found in a text that is no object");
    } else {
      std::set<std::string> theirs;
      for (const auto& [key, value] : document->root.items()) theirs.insert(key);
      check(keys == theirs, "the split keys differ from the object's");
      for (const auto& [key, value] : document->root.items()) {
        auto found = find_payload_value(split, key);
        auto parsed = parse_json_bytes(*found);
        check(parsed && parsed->root.dump() == value.dump(), "a split value differs from the object's");
      }
    }
  }

  // Every argument reader over every key (and one that is absent); the byte list against its strict form.
  const ManagedState state;
  const AppHandle app;
  const CommandCall call{"fuzz", split, state, app};
  keys.insert("fileBytes");
  for (const std::string& key : keys) {
    auto bytes = arg_byte_list(call, key);
    if (auto value = find_payload_value(split, key)) {
      check(reply_text(bytes) == strict_byte_list(*value, key), "the byte list's quick path differs");
    } else {
      check(!bytes, "bytes read under an absent key");
    }
    (void)arg_integer(call, key);
    (void)arg_flag(call, key);
    (void)arg_text(call, key);
    (void)arg_optional_text(call, key);
    (void)arg_row_count(call, key);
    (void)arg_document(call, key);
  }
  return 0;
}
