// The argument side of the command table without a database: how a payload splits into its top-level
// entries, the value each argument reader gives, the byte-list reader's quick path, which must agree
// with the strict reader on every text, accepted or not, down to the failure wording, and a row's bound
// arguments, read in the row's order up to the first that fails.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/argument_readers.h"
#include "commands/command_binding.h"
#include "commands/settings/settings_commands.h"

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

// Long values, whose digits and commas the split passes over 16 bytes at a time: a quote or bracket
// at any offset inside or after such a run is still seen.
TEST(SplitPayload, StructureAtEveryOffsetOfALongRun) {
  for (std::size_t run = 0; run < 48; ++run) {
    const std::string digits(run, '7');
    for (const std::string& value : {"[" + digits + "]", "[" + digits + ",\"],}\"]", "[" + digits + ",[1,{\"a\":[]}]]",
                                     "{\"x\":\"" + digits + "\\\"]\"}", "\"" + digits + "[{\""}) {
      const std::string payload = R"({"a":)" + value + R"(,"b":)" + digits + "1}";
      EXPECT_EQ(values_of(payload, {"a", "b"}), (std::vector<std::string>{value, digits + "1"})) << payload;
    }
    EXPECT_EQ(values_of(R"({"a":[)" + digits + "}", {"a"}), std::vector<std::string>{"<absent>"}) << run;
  }
}

// ---- What each reader gives ----------------------------------------------------------------------------

std::string shown(std::int64_t value) { return std::to_string(value); }
std::string shown(bool value) { return value ? "true" : "false"; }
std::string shown(std::size_t value) { return std::to_string(value) + "u"; }
std::string shown(const std::string& value) { return "\"" + value + "\""; }
std::string shown(const std::optional<std::string>& value) { return value ? shown(*value) : "absent"; }
std::string shown(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) out += (out.empty() ? "" : " ") + std::to_string(byte);
  return "[" + out + "]";
}

// The reader `read` over `payload` for the key "k" of the command "c": the value shown, or the failure.
template <auto Read>
std::string read_k(const std::string& payload) {
  const ManagedState state;
  const AppHandle app;
  CommandPayload split = split_command_payload(payload);
  CommandCall call{"c", split, state, app};
  auto value = Read(call, "k");
  return value ? shown(*value) : value.error().text;
}

TEST(ArgumentReaders, Values) {
  using Reader = std::string (*)(const std::string&);
  struct Row {
    Reader read;
    const char* payload;
    const char* expected;
  } rows[] = {
      {read_k<arg_integer>, R"({"k":5})", "5"},
      {read_k<arg_integer>, R"({"k":-9223372036854775808})", "-9223372036854775808"},
      {read_k<arg_integer>, R"({"k":9223372036854775807})", "9223372036854775807"},
      {read_k<arg_integer>, R"({"k":1,"k":2})", "2"},
      {read_k<arg_integer>, R"({"\u006b":3})", "3"},
      {read_k<arg_integer>, R"({"K":3})", "invalid args `k` for command `c`: command c missing required key k"},
      {read_k<arg_flag>, R"({"k":false})", "false"},
      {read_k<arg_flag>, R"({"k":true})", "true"},
      {read_k<arg_flag>, R"({"k":0})",
       "invalid args `k` for command `c`: invalid type: integer `0`, expected a boolean"},
      {read_k<arg_optional_flag>, R"({})", "false"},
      {read_k<arg_optional_flag>, R"({"k":null})", "false"},
      {read_k<arg_optional_flag>, R"({"k":true})", "true"},
      {read_k<arg_optional_flag>, R"({"k":"true"})",
       "invalid args `k` for command `c`: invalid type: string \"true\", expected a boolean"},
      {read_k<arg_text>, R"({"k":"  Run \"A\"\n"})", "\"  Run \"A\"\n\""},
      {read_k<arg_text>, R"({"k":""})", "\"\""},
      {read_k<arg_optional_text>, R"({})", "absent"},
      {read_k<arg_optional_text>, R"({"k":null})", "absent"},
      {read_k<arg_optional_text>, R"({"k":"トヨタ"})", "\"トヨタ\""},
      {read_k<arg_optional_text>, R"({"k":" a "})", "\" a \""},
      {read_k<arg_optional_text>, R"({"k":5})",
       "invalid args `k` for command `c`: invalid type: integer `5`, expected a string"},
      {read_k<arg_byte_list>, R"({"k":[ 0 , 255,7 ]})", "[0 255 7]"},
      {read_k<arg_byte_list>, R"({"k":[]})", "[]"},
      {read_k<arg_row_count>, R"({})", "5u"},
      {read_k<arg_row_count>, R"({"k":null})", "5u"},
      {read_k<arg_row_count>, R"({"k":0})", "0u"},
      {read_k<arg_row_count>, R"({"k":100})", "100u"},
      {read_k<arg_row_count>, R"({"k":101})", "100u"},
      {read_k<arg_row_count>, R"({"k":5000})", "100u"},
      {read_k<arg_row_count>, R"({"k":-1})",
       "invalid args `k` for command `c`: invalid value: integer `-1`, expected usize"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.read(row.payload), row.expected) << row.payload;
}

// ---- Bound arguments -------------------------------------------------------------------------------------

CommandReply echo(std::int64_t id, bool flag, const std::optional<std::string>& name) {
  return shown(id) + " " + shown(flag) + " " + shown(name);
}

CommandReply echo_with_state(DbState&, std::int64_t id) { return shown(id); }

CommandReply echo_record(const UserSettings& settings) { return settings.default_sizing_type; }

// A bound row over `payload`, its reply or its failure text, with no database in the state.
std::string run_bound(CommandBody body, const std::string& payload) {
  const ManagedState state;
  const AppHandle app;
  CommandPayload split = unsplit_command_payload(payload);
  CommandCall call{"c", split, state, app};
  auto reply = body(call);
  return reply ? *reply : reply.error().text;
}

TEST(BoundArguments, ReadInRowOrderUpToTheFirstFailure) {
  constexpr CommandBody kEcho = with_args<echo, arg::integer("id"), arg::flag("on"), arg::optional_text("name")>;
  constexpr CommandBody kWithState = with_args<echo_with_state, arg::db, arg::integer("id")>;
  constexpr CommandBody kRecord = with_args<echo_record, arg::record<read_user_settings>("settings")>;
  struct Row {
    CommandBody body;
    const char* payload;
    const char* expected;
  } rows[] = {
      {kEcho, R"({"name":"n","on":true,"id":7})", R"(7 true "n")"},
      {kEcho, R"({"id":7,"on":false})", "7 false absent"},
      // Every argument wrong: the first in the row is the one reported, whatever the payload's order.
      {kEcho, R"({"name":1,"on":1,"id":"7"})",
       R"(invalid args `id` for command `c`: invalid type: string "7", expected i64)"},
      {kEcho, R"({"name":1,"on":1,"id":7})",
       "invalid args `on` for command `c`: invalid type: integer `1`, expected a boolean"},
      {kEcho, R"({"name":1,"on":true,"id":7})",
       "invalid args `name` for command `c`: invalid type: integer `1`, expected a string"},
      {kEcho, R"({"id":7})", "invalid args `on` for command `c`: command c missing required key on"},
      // A state that was never placed fails before any key is looked at.
      {kWithState, R"({"id":"x"})", "invalid args `db` for command `c`: state `DbState` is not managed"},
      {kRecord, R"({"settings":null})",
       "invalid args `settings` for command `c`: invalid type: null, expected struct UserSettings"},
      {kRecord,
       R"({"settings":{"default_commission_rate":"0","default_commission_minimum":"0","default_slippage_rate":"0",)"
       R"("default_sizing_type":"FixedShares","default_initial_cash":"1"}})",
       "FixedShares"},
  };
  for (const Row& row : rows) EXPECT_EQ(run_bound(row.body, row.payload), row.expected) << row.payload;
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
