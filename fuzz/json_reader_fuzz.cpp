// libFuzzer target for the strict JSON reader: arbitrary bytes through parse_json_bytes and, on success,
// every typed reader over every value of the tree. What it checks: a text we accept is one nlohmann's own
// parser accepts with the same tree, it survives a round trip through its dump, and the readers agree
// with each other. tests/fuzz/ replays the kept inputs of fuzz/corpus/json_reader/ through this function.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_document.h"
#include "core/json_reader.h"

namespace {

using namespace kelvatro;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "json_reader_fuzz: %s\n", what);
  std::abort();
}

constexpr std::string_view kVariantNames[] = {"Market", "Limit", "a\"b", ""};

// The readers a command argument or a stored column may use, over one value; none may crash, and those
// that overlap must agree.
void read_value(JsonView value) {
  check(!describe_json_value(*value.json).empty(), "a value described as nothing");

  auto u8 = read_u8(value);
  auto u32 = read_u32(value);
  auto u64 = read_u64(value);
  auto i64 = read_i64(value);
  auto usize = read_usize(value);
  if (u8) check(u32 && *u32 == *u8, "u8 read but u32 not the same");
  if (u32) check(u64 && *u64 == *u32, "u32 read but u64 not the same");
  if (u64) check(usize && *usize == *u64, "u64 read but usize not the same");
  if (i64 && *i64 >= 0 && *i64 <= 255) check(u8 && *u8 == *i64, "i64 in 0..255 but u8 refused");
  if (u64 && *u64 <= 0x7fffffffffffffffULL) check(i64 && static_cast<std::uint64_t>(*i64) == *u64, "u64 within i64");

  auto text = read_string(value);
  check(text.has_value() == value.json->is_string(), "string read iff a string");
  check(read_bool(value).has_value() == value.json->is_boolean(), "bool read iff a boolean");
  check(read_sequence(value).has_value() == value.json->is_array(), "sequence read iff an array");

  if (auto decimal = read_decimal(value)) {
    auto again = parse_decimal(to_string(*decimal));
    check(again && *again == *decimal, "a decimal read does not survive its own text");
  }
  if (auto index = read_plain_enum_index(value, kVariantNames)) check(*index < std::size(kVariantNames), "enum index");
  (void)read_optional<read_decimal>(value);
  (void)read_list<read_u8>(value);

  // A record of every field kind, in both forms and both repeat rules.
  for (RepeatedKeys repeated : {RepeatedKeys::KeepLast, RepeatedKeys::Refuse}) {
    std::int64_t number = 0;
    std::optional<std::string> name;
    std::vector<std::uint8_t> bytes;
    std::optional<Decimal> price;
    bool flag = false;
    auto read = read_record(value, "Fuzz",
                            {
                                required_field<read_i64>("n", number),
                                optional_field<read_string>("name", name),
                                defaulted_field<read_list<read_u8>>("bytes", bytes),
                                defaulted_optional_field<read_decimal>("price", price),
                                defaulted_field<read_bool>("flag", flag),
                            },
                            repeated);
    if (!read) check(!read.error().empty(), "a record failure without message");
  }
  if (auto variant = read_tagged_variant(value, "Order", kVariantNames)) {
    check(variant->index < std::size(kVariantNames), "variant index");
    std::int64_t quantity = 0;
    auto fields = read_variant_fields(*variant, "Order::Fuzz", {required_field<read_i64>("quantity", quantity)});
    if (!fields) check(!fields.error().empty(), "a variant failure without message");
  }

  for (const std::string& key : repeated_keys(value)) {
    check(value.json->contains(key), "a repeated key that is not in its object");
  }
}

// Whether nlohmann's tree is ours, number kinds included. The one known difference: "-0" is a double
// here (negative zero) and the integer 0 there.
bool same_tree(const nlohmann::json& ours, const nlohmann::json& theirs) {
  if (ours.is_number_float() && theirs.is_number_integer()) {
    return ours.get<double>() == 0.0 && std::signbit(ours.get<double>()) && theirs == 0;
  }
  if (ours.type() != theirs.type()) return false;
  if (ours.is_array()) {
    if (ours.size() != theirs.size()) return false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (!same_tree(ours[i], theirs[i])) return false;
    }
    return true;
  }
  if (ours.is_object()) {
    if (ours.size() != theirs.size()) return false;
    for (auto a = ours.begin(), b = theirs.begin(); a != ours.end(); ++a, ++b) {
      if (a.key() != b.key() || !same_tree(a.value(), b.value())) return false;
    }
    return true;
  }
  return ours == theirs;
}

void read_tree(JsonView value, int& budget) {
  if (--budget < 0) return;
  read_value(value);
  if (value.json->is_array() || value.json->is_object()) {
    for (const nlohmann::json& child : *value.json) read_tree(child_view(value, child), budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_json_bytes(input);
  if (!parsed) {
    check(parsed.error().line >= 1 && !parsed.error().message.empty(), "a syntax error without position");
    check(parsed.error().column <= size, "an error column past the text");
    return 0;
  }

  // What we accept, nlohmann's parser accepts with the same tree (kinds of numbers included).
  nlohmann::json theirs = nlohmann::json::parse(input, nullptr, false);
  check(!theirs.is_discarded(), "accepted here, refused by nlohmann");
  check(same_tree(parsed->root, theirs), "accepted with a different tree than nlohmann's");
  const std::string dumped = parsed->root.dump();
  auto again = parse_json_bytes(dumped);
  check(again && again->root.dump() == dumped, "the dump of an accepted text reads back differently");

  int budget = 2000;  // values read per input, so that a long array stays quick
  read_tree(root_view(*parsed), budget);
  return 0;
}
