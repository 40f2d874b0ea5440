// The argument side of the command table without a database: how a payload splits into its top-level
// entries, and the byte-list reader's quick path, which must agree with the strict reader on every
// text, accepted or not, down to the failure wording.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/command_table.h"

namespace kelvatro {
namespace {

// The value texts found for `keys` ("<absent>" when not found).
std::vector<std::string> values_of(const std::string& payload, std::initializer_list<const char*> keys) {
  CommandPayload split = split_command_payload(payload);
  std::vector<std::string> out;
  for (const char* key : keys) out.push_back(std::string(find_payload_value(split, key).value_or("<absent>")));
  return out;
}

TEST(SplitPayload, Entries) {
  using V = std::vector<std::string>;
  struct Row {
    const char* payload;
    V expected;  // the values of "a" and "b"
  } rows[] = {
      {R"({"a":1,"b":"x"})", V{"1", R"("x")"}},
      {" \n{ \"a\" : [1, [2], {\"c\":\"]\"}] ,\"b\":null } \t", V{R"([1, [2], {"c":"]"}])", "null"}},
      {R"({"a":"q\"uote\\","b":{"x":"}"}})", V{R"("q\"uote\\")", R"({"x":"}"})"}},
      {R"({"a":1,"a":2})", V{"2", "<absent>"}},
      {R"({"\u0061":true})", V{"true", "<absent>"}},
      {R"({"A":1,"a ":2})", V{"<absent>", "<absent>"}},
      {R"({})", V{"<absent>", "<absent>"}},
      // Not an object, or not a whole one: no keys at all.
      {R"([{"a":1}])", V{"<absent>", "<absent>"}},
      {R"({"a":1)", V{"<absent>", "<absent>"}},
      {R"({"a":1}{"b":2})", V{"<absent>", "<absent>"}},
      {R"({"a":})", V{"<absent>", "<absent>"}},
      {R"({"a":1,})", V{"<absent>", "<absent>"}},
      {R"({"a":"unterminated})", V{"<absent>", "<absent>"}},
      {"", V{"<absent>", "<absent>"}},
  };
  for (const Row& row : rows) EXPECT_EQ(values_of(row.payload, {"a", "b"}), row.expected) << row.payload;
}

// The byte list under "b" read by the dispatcher, as a short text: the bytes, or the failure's reason.
std::string read_bytes(const std::string& list) {
  const ManagedState state;
  const AppHandle app;
  CommandPayload payload = split_command_payload(R"({"b":)" + list + "}");
  if (payload.entries.empty()) return "<the payload itself is broken>";
  CommandCall call{"c", payload, state, app};
  auto bytes = arg_byte_list(call, "b");
  if (!bytes) return bytes.error().text.substr(std::string("invalid args `b` for command `c`: ").size());
  std::string out;
  for (std::uint8_t byte : *bytes) out += (out.empty() ? "" : " ") + std::to_string(byte);
  return "[" + out + "]";
}

// The same list read the strict way, as the quick path must match.
std::string read_bytes_strictly(const std::string& list) {
  auto document = parse_json_bytes(list);
  if (!document) return json_error_text(document.error());
  auto bytes = read_list<read_u8>(root_view(*document));
  if (!bytes) return bytes.error();
  std::string out;
  for (std::uint8_t byte : *bytes) out += (out.empty() ? "" : " ") + std::to_string(byte);
  return "[" + out + "]";
}

TEST(ByteList, Cases) {
  struct Row {
    const char* list;
    const char* read;
  } rows[] = {
      {"[]", "[]"},
      {"[ ]", "[]"},
      {"[0,9,10,99,100,199,200,255]", "[0 9 10 99 100 199 200 255]"},
      {"[ 7 ,\n8\t, 9 ]", "[7 8 9]"},
      {"[255]", "[255]"},
      {"[256]", "invalid value: integer `256`, expected u8"},
      {"[1,2,1000]", "invalid value: integer `1000`, expected u8"},
      {"[-1]", "invalid value: integer `-1`, expected u8"},
      {"[1e2]", "invalid type: floating point `100.0`, expected u8"},
      {"[1,true]", "invalid type: boolean `true`, expected u8"},
      {"[[1]]", "invalid type: sequence, expected u8"},
      {"7", "invalid type: integer `7`, expected a sequence"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(read_bytes(row.list), row.read) << row.list;
    EXPECT_EQ(read_bytes(row.list), read_bytes_strictly(row.list)) << row.list;
  }
}

// Malformed lists the quick path must hand to the strict reader rather than accept.
TEST(ByteList, BrokenSyntaxIsTheParsersFailure) {
  for (const char* list : {"[01]", "[1,]", "[,1]", "[1 2]", "[1,,2]", "[00]", "[1}", "[1;2]"}) {
    EXPECT_EQ(read_bytes(list), read_bytes_strictly(list)) << list;
    EXPECT_EQ(read_bytes(list).front(), read_bytes_strictly(list).front());
    EXPECT_NE(read_bytes(list).front(), '[') << list << " was accepted: " << read_bytes(list);
  }
}

// Random lists, well-formed and then damaged one byte at a time: the quick path and the strict reader
// always give the same outcome.
TEST(ByteList, AgreesWithTheStrictReader) {
  std::mt19937 random(20240601);
  const std::string damage = "0123456789,[] -.e\"x";
  for (int round = 0; round < 3000; ++round) {
    std::string list = "[";
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      if (i > 0) list += random() % 5 == 0 ? " , " : ",";
      list += std::to_string(random() % (random() % 4 == 0 ? 400 : 256));
    }
    list += "]";
    if (round % 2 == 1) list[random() % list.size()] = damage[random() % damage.size()];
    std::string read = read_bytes(list);
    // A list whose damage unbalances the whole argument object leaves no keys at all (split tests).
    if (read == "<the payload itself is broken>") continue;
    ASSERT_EQ(read, read_bytes_strictly(list)) << list;
  }
}

}  // namespace
}  // namespace kelvatro
