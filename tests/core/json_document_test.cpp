// The strict JSON parser: syntax errors with their positions, number kinds, strings and escapes, the
// repeated-key notes and the nesting limit.
#include "core/json_document.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace kelvatro {
namespace {

// Checks parse_json_bytes through what it returns: a document, or an error that json_error_text
// turns into one line. Three tables cover refused texts, numbers and strings; each loop first
// asserts that the parse went the expected way, then compares the details. The later tests look at
// objects, asking through root_view, child_view and detached_view which keys were repeated, and
// the last one probes how deep nesting may go.
struct ErrorCase {
  std::string input;
  const char* text;  // json_error_text of the failure
};

TEST(ParseJsonBytes, SyntaxErrorsCarryMessageAndPosition) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{'a':1}", "key must be a string at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc3\x28\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},  // an encoded surrogate
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},      // an overlong '/'
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"1e+", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {".5", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"True", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},  // a byte-order mark is not white space
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"[]\n\n ]", "trailing characters at line 3 column 2"},
      {"{}\f", "trailing characters at line 1 column 3"},  // form feed is not JSON white space
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_bytes(c.input);
    // Reading error() from a result that holds a value is undefined, so the test stops at the
    // first input that is wrongly accepted.
    ASSERT_FALSE(parsed.has_value()) << c.input;
    EXPECT_EQ(json_error_text(parsed.error()), c.text) << c.input;
  }
}

TEST(ParseJsonBytes, ErrorTextWithoutPositionIsTheMessageAlone) {
  EXPECT_EQ(json_error_text(JsonError{"missing field `name`", 0, 0}), "missing field `name`");
  EXPECT_EQ(json_error_text(JsonError{"expected value", 1, 0}), "expected value at line 1 column 0");
}

TEST(ParseJsonBytes, NumbersKeepIntegerKindsAndBecomeDoublesOtherwise) {
  // Kind and value are compared separately because 1 and 1.0 are equal as doubles and differ only
  // in how they are stored.
  struct NumberCase {
    const char* input;
    nlohmann::json::value_t kind;
    double value;
  };
  using Kind = nlohmann::json::value_t;
  // A whole number stays an integer while it fits 64 bits: unsigned from zero up, signed below
  // zero. One step past either limit turns it into a double, and so does any fraction or exponent,
  // even in `1e2`. Values too small for a double become 0.0 without an error, whereas the too
  // large `1e400` is refused in the table of syntax errors.
  const NumberCase cases[] = {
      {"0", Kind::number_unsigned, 0},
      {"5", Kind::number_unsigned, 5},
      {"18446744073709551615", Kind::number_unsigned, 18446744073709551615.0},
      {"18446744073709551616", Kind::number_float, 18446744073709551616.0},
      {"-1", Kind::number_integer, -1},
      {"-9223372036854775808", Kind::number_integer, -9223372036854775808.0},
      {"-9223372036854775809", Kind::number_float, -9223372036854775809.0},
      {"-0", Kind::number_float, -0.0},
      {"1.0", Kind::number_float, 1.0},
      {"1e2", Kind::number_float, 100.0},
      {"1E+2", Kind::number_float, 100.0},
      {"-2.5e-3", Kind::number_float, -0.0025},
      {"0.1", Kind::number_float, 0.1},
      {"1e-400", Kind::number_float, 0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000001",
       Kind::number_float, 0.0},
      {"123456789012345678901234567890", Kind::number_float, 123456789012345678901234567890.0},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_bytes(c.input);
    ASSERT_TRUE(parsed.has_value()) << c.input << ": " << json_error_text(parsed.error());
    EXPECT_EQ(parsed->root.type(), c.kind) << c.input;
    EXPECT_EQ(parsed->root.get<double>(), c.value) << c.input;
  }
  // -0.0 and 0.0 compare equal, so the table cannot see a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(parse_json_bytes("-0")->root.get<double>()));
  // The table compares as doubles, which round near these limits: 18446744073709551615 and
  // 18446744073709551616 become the same double. Reading the integers back exactly catches an
  // error of one.
  EXPECT_EQ(parse_json_bytes("-9223372036854775808")->root.get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(parse_json_bytes("18446744073709551615")->root.get<std::uint64_t>(), UINT64_MAX);
}

TEST(ParseJsonBytes, StringsDecodeEscapesAndKeepUtf8) {
  struct StringCase {
    const char* input;
    // A std::string with a given length is needed for the row with an embedded NUL; a C string
    // would end after the `a`.
    std::string text;
  };
  // The raw literals hand the backslashes to the parser, while the expected side holds the decoded
  // UTF-8 bytes. A surrogate pair must join into one character: d83d and de00 give 0x10000 + 0x3d
  // * 0x400 + 0x200 = 0x1f600, which takes four bytes. The last row shows that 0x7f may stand
  // unescaped, as the refused control characters end at 0x1f.
  const StringCase cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u3042")", "A\xc3\xa9\xe3\x81\x82"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {"\"\xe6\x97\xa5\xe6\x9c\xac\"", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"\"\xf0\x9f\x98\x80 \x7f\"", "\xf0\x9f\x98\x80 \x7f"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_bytes(c.input);
    ASSERT_TRUE(parsed.has_value()) << c.input << ": " << json_error_text(parsed.error());
    EXPECT_EQ(parsed->root.get<std::string>(), c.text) << c.input;
  }
}

TEST(ParseJsonBytes, ObjectsAreSortedAndARepeatedKeyKeepsItsLastValue) {
  auto parsed = parse_json_bytes(R"( {"b": 1, "a": [true, null], "b": 2, "B": "x"} )");
  ASSERT_TRUE(parsed.has_value());
  std::string keys;
  for (const auto& [key, value] : parsed->root.items()) keys += key + ",";
  // Order goes by byte value, so the capital `B` (0x42) comes before `a` (0x61), and `b` is listed
  // once.
  EXPECT_EQ(keys, "B,a,b,");
  EXPECT_EQ(parsed->root["b"], 2);
}

TEST(ParseJsonBytes, RepeatedKeysAreNotedPerObject) {
  // `c` occurs three times in the inner object but is noted once, and `a` at the top does not mix
  // with it.
  auto parsed = parse_json_bytes(R"({"a":1,"inner":{"c":1,"d":0,"c":2,"c":3},"a":3,"list":[{"e":1,"e":2}],"z":{}})");
  ASSERT_TRUE(parsed.has_value());
  // Moving the document keeps the notes: they belong to the objects, not to where the root lives.
  JsonDocument document = std::move(*parsed);
  JsonView root = root_view(document);
  // The view of each object is derived from the root view, which is how the document's notes reach
  // it.
  auto keys_of = [&](const nlohmann::json& object) {
    std::string out;
    for (const std::string& key : repeated_keys(child_view(root, object))) out += key + ",";
    return out;
  };
  EXPECT_EQ(keys_of(document.root), "a,");
  EXPECT_EQ(keys_of(document.root["inner"]), "c,");
  EXPECT_EQ(keys_of(document.root["list"][0]), "e,");
  EXPECT_EQ(keys_of(document.root["z"]), "");
  EXPECT_EQ(keys_of(document.root["a"]), "");  // not an object
  EXPECT_EQ(document.root["inner"]["c"], 3);
  // The root does repeat `a`, but a detached view has no document behind it and so reports
  // nothing.
  EXPECT_TRUE(repeated_keys(detached_view(document.root)).empty());
}

TEST(ParseJsonBytes, AnOverwrittenObjectTakesItsNotesAlong) {
  // The first `x` object has a note of its own for `k` when the second `x` replaces it; the root
  // then gets a note for `x`.
  auto parsed = parse_json_bytes(R"({"x":{"k":1,"k":2},"x":{"j":1}})");
  ASSERT_TRUE(parsed.has_value());
  JsonView root = root_view(*parsed);
  ASSERT_EQ(repeated_keys(root).size(), 1u);
  EXPECT_TRUE(repeated_keys(child_view(root, parsed->root["x"])).empty());
  // The freed map's note is gone: a later object at the same address must not inherit it.
  EXPECT_EQ(parsed->repeated_keys.size(), 1u);
}

TEST(ParseJsonBytes, NestingIsLimited) {
  // For depth 2 this gives `[[]]`.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json_bytes(nested(127)).has_value());
  // The error falls on the 128th opening bracket itself, before any closing bracket is read.
  auto too_deep = parse_json_bytes(nested(128));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(json_error_text(too_deep.error()), "recursion limit exceeded at line 1 column 128");
  // Depth is about nesting, not about how many containers a text holds.
  std::string siblings = "[";
  // This makes 1001 containers, yet none lies deeper than three levels: outer list, inner list,
  // object. A depth counter that was not lowered on closing would pass the limit here. The first
  // item gets no comma, since `[,` is a syntax error.
  for (int i = 0; i < 500; ++i) siblings += std::string(i ? "," : "") + "[{}]";
  EXPECT_TRUE(parse_json_bytes(siblings + "]").has_value());
}

}  // namespace
}  // namespace kelvatro
