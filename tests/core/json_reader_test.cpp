// The reader kit: descriptions of values found, the failure messages, every typed reader in range, out
// of range and on the wrong kinds, plain and internally tagged enumerations, and record reading with its
// visiting order, missing fields, repeated keys and array form, on two small records of this test.
#include "core/json_reader.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvatro {
namespace {

// The tables run the readers on JSON texts and compare plain strings. outcome() parses a text,
// calls the reader given as its template argument on the root view, and renders the result through
// a text_of overload or passes on the failure message; expect_all then compares the collected
// pairs. parse() keeps only the root value, without the notes on repeated keys, for tests that
// need no full document. Shape, Pen, Sample and Single are small types whose readers are composed
// from the enumeration and record helpers under test.
nlohmann::json parse(std::string_view text) {
  auto parsed = parse_json_bytes(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(parsed->root) : nlohmann::json();
}

// These overloads for built-in types must stand above the templates below. Such types belong to no
// namespace, so a template finds only the overloads declared before it, whereas those for Shape,
// Pen, Sample and Single are found by their argument's namespace even though they come later.
std::string text_of(std::int64_t value) { return std::to_string(value); }
std::string text_of(std::uint64_t value) { return std::to_string(value); }
std::string text_of(std::uint32_t value) { return std::to_string(value); }
// to_string widens the byte to int, so 255 prints as digits and not as a character.
std::string text_of(std::uint8_t value) { return std::to_string(value); }
std::string text_of(bool value) { return value ? "true" : "false"; }
// The quotes make an empty text and outer spaces visible in the expected strings.
std::string text_of(const std::string& value) { return "'" + value + "'"; }
std::string text_of(const Decimal& value) { return to_string(value); }
// Only the number of elements is shown, since the elements of a bare sequence have not been read
// into any type.
std::string text_of(std::span<const nlohmann::json> value) { return std::to_string(value.size()) + " elements"; }
// An empty optional prints as `absent`, which no present number can be mistaken for; a present
// value prints just as it would without the optional.
template <class T>
std::string text_of(const std::optional<T>& value) {
  return value ? text_of(*value) : "absent";
}
// Each element is followed by a semicolon, the last one too, so an empty list is `[]` and a list
// holding one empty item would still differ from it.
template <class T>
std::string text_of(const std::vector<T>& values) {
  std::string out = "[";
  for (const T& value : values) out += text_of(value) + ";";
  return out + "]";
}

// What a reader makes of a JSON text: the value read, or its failure message.
template <auto Read>
std::string outcome(std::string_view json) {
  // The parsed document has to live until the text is built: read_sequence returns a span, which
  // owns no elements and would dangle if this were a temporary.
  auto parsed = parse_json_bytes(json);
  // The prefix keeps a mistyped JSON text in a table from passing for a reader's own message.
  if (!parsed) return "parse error: " + json_error_text(parsed.error());
  auto read = Read(root_view(*parsed));
  return read ? text_of(*read) : read.error();
}

// Both sides are finished strings, so all readers of a table have run before the first comparison
// is made.
struct Case {
  std::string actual;
  std::string expected;
};

void expect_all(std::span<const Case> cases) {
  // Every table reports its mismatches from this one line, so the index, counted from 0, is what
  // leads back to the row. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(JsonReader, DescribesEveryKindOfValue) {
  // Doubles are written without an exponent and with `.0` when whole: `1e2` shows as 100.0 and
  // `1e-7` as 0.0000001. The integer of 21 digits is too large for 64 bits, so it arrives as a
  // double and is described as one. In strings, quotes, backslashes and control characters are
  // escaped, while a slash, an apostrophe and Japanese letters stay as they are. Lists and objects
  // are named by kind alone, without their contents.
  const Case cases[] = {
      {describe_json_value(parse("null")), "null"},
      {describe_json_value(parse("true")), "boolean `true`"},
      {describe_json_value(parse("false")), "boolean `false`"},
      {describe_json_value(parse("5")), "integer `5`"},
      {describe_json_value(parse("-1")), "integer `-1`"},
      {describe_json_value(parse("18446744073709551615")), "integer `18446744073709551615`"},
      {describe_json_value(parse("2.5")), "floating point `2.5`"},
      {describe_json_value(parse("100.0")), "floating point `100.0`"},
      {describe_json_value(parse("1e2")), "floating point `100.0`"},
      {describe_json_value(parse("1e-7")), "floating point `0.0000001`"},
      {describe_json_value(parse("1e21")), "floating point `1000000000000000000000.0`"},
      {describe_json_value(parse("0.1")), "floating point `0.1`"},
      {describe_json_value(parse("-0")), "floating point `-0.0`"},
      {describe_json_value(parse("100000000000000000000")), "floating point `100000000000000000000.0`"},
      {describe_json_value(parse(R"("abc")")), R"(string "abc")"},
      {describe_json_value(parse(R"("")")), R"(string "")"},
      {describe_json_value(parse(R"("a\"b\\c")")), R"(string "a\"b\\c")"},
      {describe_json_value(parse(R"("\n\r\t\u0000")")), R"(string "\n\r\t\0")"},
      {describe_json_value(parse(R"("\u001b\u0001\u007f\u0085")")), R"(string "\u{1b}\u{1}\u{7f}\u{85}")"},
      {describe_json_value(parse(R"("/'日本")")), R"(string "/'日本")"},
      {describe_json_value(parse("[1]")), "sequence"},
      {describe_json_value(parse("{}")), "map"},
  };
  expect_all(cases);
}

TEST(JsonReader, FailureMessages) {
  constexpr std::array<std::string_view, 3> kThree{"A", "B", "C"};
  // Taking the first 0, 1, 2 or all 3 names from one span reaches each wording of unknown_variant:
  // no variants, a single name, two joined by `or`, and a list after `one of`.
  const std::span<const std::string_view> three(kThree);
  const Case cases[] = {
      {missing_field("name"), "missing field `name`"},
      {duplicate_field("name"), "duplicate field `name`"},
      {invalid_type("null", "a boolean"), "invalid type: null, expected a boolean"},
      {invalid_value("integer `-1`", "u32"), "invalid value: integer `-1`, expected u32"},
      {invalid_length(5, "struct X with 16 elements"), "invalid length 5, expected struct X with 16 elements"},
      {unknown_variant("x", three.first(0)), "unknown variant `x`, there are no variants"},
      {unknown_variant("x", three.first(1)), "unknown variant `x`, expected `A`"},
      {unknown_variant("x", three.first(2)), "unknown variant `x`, expected `A` or `B`"},
      {unknown_variant("x", three), "unknown variant `x`, expected one of `A`, `B`, `C`"},
  };
  expect_all(cases);
}

TEST(JsonReader, SignedAndUnsignedIntegers) {
  // An integer outside the range is an invalid value; anything stored as another kind is an
  // invalid type. So 9223372036854775808, one above the i64 limit, is still an integer and fails
  // by value, while -9223372036854775809 fits no integer kind, was parsed as a double, and fails
  // by type with its rounded digits. Whole doubles such as 100.0 are refused as well, never
  // converted.
  const Case cases[] = {
      {outcome<read_i64>("5"), "5"},
      {outcome<read_i64>("-9223372036854775808"), "-9223372036854775808"},
      {outcome<read_i64>("9223372036854775807"), "9223372036854775807"},
      {outcome<read_i64>("9223372036854775808"), "invalid value: integer `9223372036854775808`, expected i64"},
      {outcome<read_i64>("-9223372036854775809"),
       "invalid type: floating point `-9223372036854776000.0`, expected i64"},
      {outcome<read_i64>("2.5"), "invalid type: floating point `2.5`, expected i64"},
      {outcome<read_i64>("100.0"), "invalid type: floating point `100.0`, expected i64"},
      {outcome<read_i64>("1e2"), "invalid type: floating point `100.0`, expected i64"},
      {outcome<read_i64>("-0"), "invalid type: floating point `-0.0`, expected i64"},
      {outcome<read_i64>(R"("5")"), R"(invalid type: string "5", expected i64)"},
      {outcome<read_i64>("null"), "invalid type: null, expected i64"},
      {outcome<read_i64>("true"), "invalid type: boolean `true`, expected i64"},
      {outcome<read_i64>("[5]"), "invalid type: sequence, expected i64"},
      {outcome<read_i64>("{}"), "invalid type: map, expected i64"},
      {outcome<read_u64>("18446744073709551615"), "18446744073709551615"},
      {outcome<read_u64>("100000000000000000000"),
       "invalid type: floating point `100000000000000000000.0`, expected u64"},
      {outcome<read_u64>("-1"), "invalid value: integer `-1`, expected u64"},
      {outcome<read_u32>("0"), "0"},
      {outcome<read_u32>("4294967295"), "4294967295"},
      {outcome<read_u32>("4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {outcome<read_u32>("-1"), "invalid value: integer `-1`, expected u32"},
      {outcome<read_u32>("1.5"), "invalid type: floating point `1.5`, expected u32"},
      {outcome<read_u32>(R"("7")"), R"(invalid type: string "7", expected u32)"},
      {outcome<read_u8>("255"), "255"},
      {outcome<read_u8>("256"), "invalid value: integer `256`, expected u8"},
      {outcome<read_u8>("-1"), "invalid value: integer `-1`, expected u8"},
      {outcome<read_u8>("null"), "invalid type: null, expected u8"},
      {outcome<read_usize>("5"), "5"},
      {outcome<read_usize>("-1"), "invalid value: integer `-1`, expected usize"},
      {outcome<read_usize>("5.0"), "invalid type: floating point `5.0`, expected usize"},
  };
  expect_all(cases);
}

TEST(JsonReader, IntegersBuiltInCodeReadByValueNotByStorage) {
  // nlohmann stores a positive int from C++ as a signed integer; it must read as unsigned kinds do.
  const nlohmann::json five = 5;
  // The negative value is stored in the same signed kind as the 5, so only a look at the value can
  // accept one and refuse the other.
  const nlohmann::json minus_one = -1;
  // These values were not parsed from a text, so there is no document to take a root view of.
  EXPECT_EQ(read_u32(detached_view(five)).value(), 5u);
  EXPECT_EQ(read_u32(detached_view(minus_one)).error(), "invalid value: integer `-1`, expected u32");
}

TEST(JsonReader, FlagsTextsAndSequences) {
  // Nothing is converted between kinds: 1 is no boolean, and the text "true" is none either.
  // Strings keep their outer spaces. A list stops at its first bad element, so `[1,256,-1]`
  // reports 256 and never reaches -1. For an optional only null means absent; a value of the wrong
  // kind still fails with the inner reader's message.
  const Case cases[] = {
      {outcome<read_bool>("true"), "true"},
      {outcome<read_bool>("false"), "false"},
      {outcome<read_bool>("null"), "invalid type: null, expected a boolean"},
      {outcome<read_bool>(R"("true")"), R"(invalid type: string "true", expected a boolean)"},
      {outcome<read_bool>("1"), "invalid type: integer `1`, expected a boolean"},
      {outcome<read_string>(R"(" a b ")"), "' a b '"},
      {outcome<read_string>(R"("")"), "''"},
      {outcome<read_string>("5"), "invalid type: integer `5`, expected a string"},
      {outcome<read_string>("null"), "invalid type: null, expected a string"},
      {outcome<read_string>("[]"), "invalid type: sequence, expected a string"},
      {outcome<read_sequence>("[]"), "0 elements"},
      {outcome<read_sequence>("[1,{}]"), "2 elements"},
      {outcome<read_sequence>(R"("x")"), R"(invalid type: string "x", expected a sequence)"},
      {outcome<read_sequence>("{}"), "invalid type: map, expected a sequence"},
      {outcome<read_list<read_u8>>("[0,1,255]"), "[0;1;255;]"},
      {outcome<read_list<read_u8>>("[]"), "[]"},
      {outcome<read_list<read_u8>>("[1,256,-1]"), "invalid value: integer `256`, expected u8"},
      {outcome<read_list<read_u8>>("[1,-1]"), "invalid value: integer `-1`, expected u8"},
      {outcome<read_list<read_u8>>(R"([1,"a"])"), R"(invalid type: string "a", expected u8)"},
      {outcome<read_list<read_u8>>("null"), "invalid type: null, expected a sequence"},
      {outcome<read_optional<read_u32>>("null"), "absent"},
      {outcome<read_optional<read_u32>>("7"), "7"},
      {outcome<read_optional<read_u32>>(R"("7")"), R"(invalid type: string "7", expected u32)"},
  };
  expect_all(cases);
}

TEST(JsonReader, Decimals) {
  constexpr std::string_view kExpected = ", expected a Decimal type representing a fixed-point number";
  // The flag picks the opening words: true for a JSON kind that can never be a decimal, false for
  // a number or string whose content cannot be turned into one.
  auto fails = [&](std::string_view found, bool type) {
    return std::string(type ? "invalid type: " : "invalid value: ") + std::string(found) + std::string(kExpected);
  };
  // A string keeps the decimals it was written with, so "1.50" stays 1.50, but a JSON number with
  // a fraction has already become a double, and 100.0 comes out as 100. An exponent in a string
  // moves the point: "1.50e1" has two decimals less one and gives 15.0. Null, booleans, lists and
  // objects fail by type, while "abc" and numbers too large to hold fail by value.
  const Case cases[] = {
      {outcome<read_decimal>("5"), "5"},
      {outcome<read_decimal>("-3"), "-3"},
      {outcome<read_decimal>("18446744073709551615"), "18446744073709551615"},
      {outcome<read_decimal>("-9223372036854775808"), "-9223372036854775808"},
      {outcome<read_decimal>("0.05"), "0.05"},
      {outcome<read_decimal>("100.0"), "100"},
      {outcome<read_decimal>("1e-7"), "0.0000001"},
      {outcome<read_decimal>(R"("0.05")"), "0.05"},
      {outcome<read_decimal>(R"("1.50")"), "1.50"},
      {outcome<read_decimal>(R"("0.0010")"), "0.0010"},
      {outcome<read_decimal>(R"("-2")"), "-2"},
      {outcome<read_decimal>(R"("5e-2")"), "0.05"},
      {outcome<read_decimal>(R"("1.5e3")"), "1500"},
      {outcome<read_decimal>(R"("1.50e1")"), "15.0"},
      {outcome<read_decimal>(R"("abc")"), fails(R"(string "abc")", false)},
      {outcome<read_decimal>(R"("")"), fails(R"(string "")", false)},
      {outcome<read_decimal>(R"("1e")"), fails(R"(string "1e")", false)},
      {outcome<read_decimal>(R"("1e29")"), fails(R"(string "1e29")", false)},
      {outcome<read_decimal>("1e30"), fails(describe_json_value(parse("1e30")), false)},
      {outcome<read_decimal>("null"), fails("null", true)},
      {outcome<read_decimal>("true"), fails("boolean `true`", true)},
      {outcome<read_decimal>("[]"), fails("sequence", true)},
      {outcome<read_decimal>("{}"), fails("map", true)},
  };
  expect_all(cases);
}

// ---- Enumerations ------------------------------------------------------------------------------------

enum class Shape { Circle, Square, Triangle };
// One table serves both directions: read_shape looks up a name in it, and text_of turns a shape
// back into its name.
constexpr auto kShapeNames =
    enum_texts<Shape>({{Shape::Circle, "Circle"}, {Shape::Square, "Square"}, {Shape::Triangle, "Triangle"}});
// Checked while compiling, so a table that covers_enum rejects stops the build before any test
// runs.
static_assert(covers_enum(kShapeNames));

// Binds the name table, which leaves a reader that takes only a view; outcome and defaulted_field
// both need that form.
JsonRead<Shape> read_shape(JsonView value) { return read_plain_enum<Shape>(value, kShapeNames); }

std::string text_of(Shape shape) { return std::string(enum_text(kShapeNames, shape)); }

TEST(JsonReader, PlainEnumerations) {
  constexpr const char* kUnknown = ", expected one of `Circle`, `Square`, `Triangle`";
  // A variant may be written as its bare name or as an object with that name as its single key and
  // null as the value. The name is judged before the value: `Hexagon` with 5 is an unknown
  // variant, while `Circle` with 5 gets as far as the complaint about the value. Letter case
  // counts, so `square` is unknown.
  const Case cases[] = {
      {outcome<read_shape>(R"("Square")"), "Square"},
      {outcome<read_shape>(R"({"Triangle":null})"), "Triangle"},
      {outcome<read_shape>(R"("square")"), std::string("unknown variant `square`") + kUnknown},
      {outcome<read_shape>(R"("")"), std::string("unknown variant ``") + kUnknown},
      {outcome<read_shape>(R"({"Hexagon":5})"), std::string("unknown variant `Hexagon`") + kUnknown},
      {outcome<read_shape>("{}"), "invalid value: map, expected map with a single key"},
      {outcome<read_shape>(R"({"Circle":null,"Square":null})"), "invalid value: map, expected map with a single key"},
      {outcome<read_shape>(R"({"Circle":5})"), "invalid type: integer `5`, expected unit"},
      {outcome<read_shape>(R"({"Circle":{}})"), "invalid type: map, expected unit"},
      {outcome<read_shape>("5"), "invalid type: integer `5`, expected string or map"},
      {outcome<read_shape>("null"), "invalid type: null, expected string or map"},
      {outcome<read_shape>(R"(["Circle"])"), "invalid type: sequence, expected string or map"},
  };
  expect_all(cases);
}

// An internally tagged enumeration: a pen without fields, and two with.
struct Pen {
  // The order must match kPenNames, because read_pen casts an index into that list straight to
  // this type.
  enum class Kind { Pencil, Brush, Marker } kind = Kind::Pencil;
  // The initial 0 and the empty colour remain for variants that lack these fields, which is why a
  // pencil prints as `Pencil 0 ` with nothing after the space.
  std::uint32_t width = 0;
  std::string colour;
};
// Besides driving the lookup, the order here is the order in which the unknown-variant message
// lists the names.
constexpr std::array<std::string_view, 3> kPenNames{"Pencil", "Brush", "Marker"};

// Reading takes two steps. read_tagged_variant first finds the tag and matches it against the
// names; only then is it known which fields apply, and read_variant_fields reads those from the
// same value. A missing, mistyped or unknown tag therefore ends the read before any field is
// looked at.
JsonRead<Pen> read_pen(JsonView value) {
  auto variant = read_tagged_variant(value, "Pen", kPenNames);
  if (!variant) return std::unexpected(variant.error());
  Pen pen;
  // Index 1 is "Brush" in the names and Kind::Brush here; a different order in either place would
  // read the fields of the wrong variant.
  pen.kind = static_cast<Pen::Kind>(variant->index);
  JsonRead<void> fields;
  switch (pen.kind) {
    case Pen::Kind::Pencil:
      // The call is needed even with no fields to read, because it checks the array form:
      // `["Pencil",1]` is refused for its extra element. In the object form a stray `width` is
      // skipped, whatever its value.
      fields = read_variant_fields(*variant, "Pen::Pencil", {});
      break;
    case Pen::Kind::Brush:
      // The field is tied to the member of `pen`, so a successful read stores the width there
      // directly.
      fields = read_variant_fields(*variant, "Pen::Brush", {required_field<read_u32>("width", pen.width)});
      break;
    case Pen::Kind::Marker:
      // The order of this list also gives the places in the array form: `["Marker",4,"blue"]` puts
      // 4 into the width and "blue" into the colour.
      fields = read_variant_fields(*variant, "Pen::Marker",
                                   {
                                       required_field<read_u32>("width", pen.width),
                                       required_field<read_string>("colour", pen.colour),
                                   });
      break;
  }
  // A failure may come after some members were already set, so the half-filled pen is dropped and
  // only the message is returned.
  if (!fields) return std::unexpected(fields.error());
  return pen;
}

std::string text_of(const Pen& pen) {
  return std::string(kPenNames[static_cast<std::size_t>(pen.kind)]) + " " + std::to_string(pen.width) + " " +
         pen.colour;
}

TEST(JsonReader, InternallyTaggedEnumerations) {
  // In an object the tag may stand anywhere, and a bad value wins over a missing field: width -2
  // is reported although `colour` is absent. In an array the tag comes first and is left out of
  // the count, so `["Marker",4]` has length 1 where 2 is needed. Too few elements name the variant
  // in the message, too many give only the expected number. An extra element is judged after the
  // fields are read, so `["Brush","x",2]` complains about "x".
  const Case cases[] = {
      {outcome<read_pen>(R"({"type":"Brush","width":3})"), "Brush 3 "},
      {outcome<read_pen>(R"({"width":3,"colour":"red","type":"Marker","extra":[]})"), "Marker 3 red"},
      {outcome<read_pen>(R"({"type":"Pencil","width":"ignored"})"), "Pencil 0 "},
      {outcome<read_pen>(R"({"width":3})"), "missing field `type`"},
      {outcome<read_pen>(R"({"type":5})"), "invalid type: integer `5`, expected variant identifier"},
      {outcome<read_pen>(R"({"type":null})"), "invalid type: null, expected variant identifier"},
      {outcome<read_pen>(R"({"type":"Crayon"})"),
       "unknown variant `Crayon`, expected one of `Pencil`, `Brush`, `Marker`"},
      {outcome<read_pen>(R"({"type":"brush","width":1})"),
       "unknown variant `brush`, expected one of `Pencil`, `Brush`, `Marker`"},
      {outcome<read_pen>(R"({"type":"Marker","width":2})"), "missing field `colour`"},
      {outcome<read_pen>(R"({"type":"Marker","width":-2})"), "invalid value: integer `-2`, expected u32"},
      {outcome<read_pen>(R"("Brush")"), R"(invalid type: string "Brush", expected internally tagged enum Pen)"},
      {outcome<read_pen>("null"), "invalid type: null, expected internally tagged enum Pen"},
      {outcome<read_pen>("[]"), "missing field `type`"},
      {outcome<read_pen>("[5]"), "invalid type: integer `5`, expected variant identifier"},
      {outcome<read_pen>(R"(["Brush",4])"), "Brush 4 "},
      {outcome<read_pen>(R"(["Marker",4,"blue"])"), "Marker 4 blue"},
      {outcome<read_pen>(R"(["Pencil"])"), "Pencil 0 "},
      {outcome<read_pen>(R"(["Brush"])"), "invalid length 0, expected struct variant Pen::Brush with 1 element"},
      {outcome<read_pen>(R"(["Marker",4])"), "invalid length 1, expected struct variant Pen::Marker with 2 elements"},
      {outcome<read_pen>(R"(["Brush",1,2])"), "invalid length 2, expected 1 element in sequence"},
      {outcome<read_pen>(R"(["Marker",1,"a",3])"), "invalid length 3, expected 2 elements in sequence"},
      {outcome<read_pen>(R"(["Pencil",1])"), "invalid length 1, expected 0 elements in sequence"},
      {outcome<read_pen>(R"(["Brush","x",2])"), R"(invalid type: string "x", expected u32)"},
  };
  expect_all(cases);
}

// ---- Records -----------------------------------------------------------------------------------------

// A record with each kind of field: two required, an optional, and two with defaults.
struct Sample {
  std::string name;
  std::uint32_t count = 0;
  // Declared with the same kind of type as `limit` but read by a different rule: in the array form
  // this one must hold its place, if only with null, while `limit` may be left off.
  std::optional<Decimal> ratio;
  // Circle is what remains when the key is absent, because the reader then leaves the member
  // alone.
  Shape shape = Shape::Circle;
  std::optional<std::int64_t> limit;
};

// Ties each key to a member of a local record and lets read_record fill it. The order of the list
// decides which missing required field is named first and which array element goes to which
// member; in an object, values are read in key order instead. The last argument says whether a
// repeated key is an error.
JsonRead<Sample> read_sample_keeping(JsonView value, RepeatedKeys repeated) {
  Sample sample;
  JsonRead<void> read = read_record(value, "Sample",
                                    {
                                        required_field<read_string>("name", sample.name),
                                        required_field<read_u32>("count", sample.count),
                                        optional_field<read_decimal>("ratio", sample.ratio),
                                        defaulted_field<read_shape>("shape", sample.shape),
                                        defaulted_optional_field<read_i64>("limit", sample.limit),
                                    },
                                    repeated);
  // As with the pen, a partly filled record never leaves this function.
  if (!read) return std::unexpected(read.error());
  return sample;
}
// This wrapper and the next fix the rule for repeated keys, because outcome passes nothing but the
// view to its reader.
JsonRead<Sample> read_sample(JsonView value) { return read_sample_keeping(value, RepeatedKeys::KeepLast); }
JsonRead<Sample> read_sample_once(JsonView value) { return read_sample_keeping(value, RepeatedKeys::Refuse); }

std::string text_of(const Sample& s) {
  return s.name + "|" + std::to_string(s.count) + "|" + text_of(s.ratio) + "|" + text_of(s.shape) + "|" +
         text_of(s.limit);
}

TEST(JsonReader, RecordFromObject) {
  // Both optional fields accept null as absent. In the row with the shape "Oval", `limit` sorts
  // before `shape`, so its bad value ends the read before the unknown shape is seen.
  const Case cases[] = {
      {outcome<read_sample>(R"({"name":"a","count":2,"ratio":"1.50","shape":"Square","limit":-4})"),
       "a|2|1.50|Square|-4"},
      {outcome<read_sample>(R"({"count":2,"name":"a"})"), "a|2|absent|Circle|absent"},
      {outcome<read_sample>(R"({"name":"a","count":2,"ratio":null,"limit":null})"), "a|2|absent|Circle|absent"},
      // Keys are matched exactly; others are skipped without looking at their value.
      {outcome<read_sample>(R"({"name":"a","count":2,"Name":5,"zzz":[{}]})"), "a|2|absent|Circle|absent"},
      {outcome<read_sample>(R"({"Name":"a","count":2})"), "missing field `name`"},
      // The first missing required field in field order, though `count` is missing too.
      {outcome<read_sample>("{}"), "missing field `name`"},
      {outcome<read_sample>(R"({"name":"a"})"), "missing field `count`"},
      // Values are read in ascending key order: `count` sorts before `name`.
      {outcome<read_sample>(R"({"name":5,"count":"x"})"), R"(invalid type: string "x", expected u32)"},
      {outcome<read_sample>(R"({"shape":"Oval","limit":"x","count":1,"name":"a"})"),
       R"(invalid type: string "x", expected i64)"},
      // A bad value is reported before any missing field.
      {outcome<read_sample>(R"({"count":1.5})"), "invalid type: floating point `1.5`, expected u32"},
      // A default is no licence for null.
      {outcome<read_sample>(R"({"name":"a","count":1,"shape":null})"), "invalid type: null, expected string or map"},
      {outcome<read_sample>(R"("a")"), R"(invalid type: string "a", expected struct Sample)"},
      {outcome<read_sample>("null"), "invalid type: null, expected struct Sample"},
      {outcome<read_sample>("7"), "invalid type: integer `7`, expected struct Sample"},
  };
  expect_all(cases);
}

TEST(JsonReader, RecordRepeatedKeys) {
  // With the same input, keeping the last value yields `b`, while the refusing reader names the
  // repeated key. Optional fields fall under the rule too, as the rows with `ratio` show; where
  // `count` is bad as well, it comes first because it sorts before `ratio`.
  const Case cases[] = {
      {outcome<read_sample>(R"({"name":"a","count":1,"name":"b"})"), "b|1|absent|Circle|absent"},
      {outcome<read_sample_once>(R"({"name":"a","count":1,"name":"b"})"), "duplicate field `name`"},
      // The repeat is met at its key's turn: a bad `count` (sorting earlier) is reported first.
      {outcome<read_sample_once>(R"({"name":"a","count":"x","name":"b"})"),
       R"(invalid type: string "x", expected u32)"},
      {outcome<read_sample_once>(R"({"ratio":1,"ratio":2,"count":"x"})"), R"(invalid type: string "x", expected u32)"},
      {outcome<read_sample_once>(R"({"name":"a","count":1,"ratio":1,"ratio":2})"), "duplicate field `ratio`"},
      // Keys that name no field may repeat.
      {outcome<read_sample_once>(R"({"name":"a","count":1,"x":1,"x":2})"), "a|1|absent|Circle|absent"},
  };
  expect_all(cases);
  // A repeat inside a nested value belongs to that value, not to the record.
  EXPECT_EQ(outcome<read_sample_once>(R"({"name":"a","count":1,"x":{"name":1,"name":2}})"), "a|1|absent|Circle|absent");
}

TEST(JsonReader, RecordFromArray) {
  // Elements are matched to the fields by position, so at least three of the five are needed:
  // name, count and a ratio that may be null. Two elements fail even though both required fields
  // are there. With six, the message no longer names the record.
  const Case cases[] = {
      {outcome<read_sample>(R"(["a",2,"0.5","Triangle",9])"), "a|2|0.5|Triangle|9"},
      {outcome<read_sample>(R"(["a",2,null])"), "a|2|absent|Circle|absent"},
      {outcome<read_sample>(R"(["a",2,null,"Square"])"), "a|2|absent|Square|absent"},
      // The optional `ratio` must hold its slot; only the defaulted fields may be left off the end.
      {outcome<read_sample>(R"(["a",2])"), "invalid length 2, expected struct Sample with 5 elements"},
      {outcome<read_sample>("[]"), "invalid length 0, expected struct Sample with 5 elements"},
      {outcome<read_sample>(R"(["a",2,null,"Square",1,true])"), "invalid length 6, expected fewer elements in array"},
      // The fields are read before the length is judged.
      {outcome<read_sample>(R"(["a",-2,null,"Square",1,true])"), "invalid value: integer `-2`, expected u32"},
      {outcome<read_sample>(R"([5])"), "invalid type: integer `5`, expected a string"},
  };
  expect_all(cases);
}

struct Single {
  bool flag = false;
};

JsonRead<Single> read_single(JsonView value) {
  Single single;
  // No rule for repeated keys is passed here, so the default of read_record applies.
  JsonRead<void> read = read_record(value, "Single", {required_field<read_bool>("flag", single.flag)});
  if (!read) return std::unexpected(read.error());
  return single;
}
// Hands the flag to the bool overload, so a list of these records prints like a list of booleans.
std::string text_of(const Single& s) { return text_of(s.flag); }

TEST(JsonReader, NestedRecordsAndListsCarryTheirOwnMessages) {
  // A list may mix both forms of a record, one element as an object and the next as an array. A
  // failure inside an element comes out unchanged, with no index or path added: the empty object
  // in second place reports just its missing field. One expected element is worded in the
  // singular.
  const Case cases[] = {
      {outcome<read_single>("[]"), "invalid length 0, expected struct Single with 1 element"},
      {outcome<read_single>("[true]"), "true"},
      {outcome<read_list<read_single>>(R"([{"flag":true},[false]])"), "[true;false;]"},
      {outcome<read_list<read_single>>(R"([{"flag":true},{}])"), "missing field `flag`"},
      {outcome<read_list<read_pen>>(R"([{"type":"Pencil"},{"type":"Brush"}])"), "missing field `width`"},
  };
  expect_all(cases);
}

#if KELVATRO_EXPECT_ASSERTS
// The checking build (KELVATRO_SANITIZE) keeps assert() on: a record reader of more fields than the
// seen-field mask holds stops the program there instead of reading past the mask.
TEST(JsonReaderDeathTest, MoreThanSixtyFourFieldsStopAtTheAssert) {
  // In this style the child process starts the test program afresh and runs up to the dying
  // statement, instead of going on from a fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One more than the mask holds. Each field needs a real bool to write to, which
  // std::vector<bool> could not give, since it packs its elements into bits.
  std::array<bool, 65> flags{};
  std::vector<std::string> keys;
  // The names run from f0 to f64 and are complete before the first field is made, so the strings
  // do not move while fields are built from them.
  for (std::size_t i = 0; i < flags.size(); ++i) keys.push_back("f" + std::to_string(i));
  std::vector<JsonField> fields;
  for (std::size_t i = 0; i < flags.size(); ++i) fields.push_back(required_field<read_bool>(keys[i], flags[i]));
  // The one key present is valid for its field, so neither an unknown name nor a bad value plays a
  // part; the number of fields is what matters.
  const nlohmann::json object = parse(R"({"f0":true})");
  // The program must end inside the call, and what it prints to standard error must contain the
  // given text; dying for another reason would fail the test. The cast discards a result that is
  // never reached.
  EXPECT_DEATH((void)read_record_fields(detached_view(object), "Wide", fields), "the seen-field mask holds 64 fields");
}
#endif

}  // namespace
}  // namespace kelvatro
