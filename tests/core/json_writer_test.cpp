// The compact JSON writer: string escaping, numbers, decimals with their scale, dates, the object and array
// writers with their commas, and the keyed writers with null for absent values.
#include "core/json_writer.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_document.h"
#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

using testing::dec;

TEST(JsonWriter, StringsEscapeOnlyQuoteBackslashAndControls) {
  struct EscapeCase {
    std::string text;
    const char* json;
  };
  const EscapeCase cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\nb", R"("a\nb")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x0b\x1b\x1f", R"("\u0001\u000b\u001b\u001f")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"\xe2\x80\xa8", "\"\xe2\x80\xa8\""},  // U+2028 LINE SEPARATOR stays raw
      {"銘柄コード 7203", "\"銘柄コード 7203\""},
      {"\"\\\n", R"("\"\\\n")"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.json;
}

// The escape of each byte on its own, as the writer's rules say: the form the tests compare with.
std::string escaped_byte_by_byte(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (const auto k = std::string_view("\b\t\n\f\r").find(c); k != std::string_view::npos) {
      out += '\\';
      out += "btnfr"[k];
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The writer passes over sixteen bytes at a time where none needs an escape: every byte that needs one,
// and its neighbours that do not, at every place of a text of one to two dozen bytes, must come out as
// the byte-by-byte escape writes it.
TEST(JsonWriter, EscapesAtEveryPlaceOfAnEightByteStep) {
  const char specials[] = {'"',  '\\',   '\0',   '\x1f', '\n',   '\b',   '\f',   '\r',
                           '\t', '\x20', '\x21', '\x5b', '\x5d', '\x7f', '\x80', '\xff'};
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char special : specials) {
        std::string text(length, 'a');
        text[at] = special;
        EXPECT_EQ(json_string(text), escaped_byte_by_byte(text))
            << "length " << length << ", byte " << int(special) << " at " << at;
      }
    }
  }
}

// A long text dense with escapes (a stored curve's text has a quotation mark every few bytes), written
// after what the output already holds: the text is measured before it is written, and what is written
// must be the byte-by-byte escape at every length, appended to the output's earlier content.
TEST(JsonWriter, LongTextsDenseWithEscapesFollowWhatTheOutputHolds) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += i % 7 == 0 ? "\"\\\n" : "\"1000250.5\",";
    if (i % 11 == 0) text.push_back(static_cast<char>(i % 0x20));
    if (i % 13 == 0) text += "\xe6\x97\xa5";
  }
  const std::size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 4095, 4096, 30001};
  for (const std::size_t length : lengths) {
    const std::string_view part = std::string_view(text).substr(0, length);
    std::string out = "{\"k\":";
    append_json_string(out, part);
    EXPECT_EQ(out, "{\"k\":" + escaped_byte_by_byte(part)) << length;
  }
  std::string out(100000, 'x');
  append_json_string(out, text);
  EXPECT_EQ(out, std::string(100000, 'x') + escaped_byte_by_byte(text));
}

// Past two blocks of sixteen the writer copies the runs between escapes sixteen bytes at a time: one or
// two bytes that need an escape, at every pair of places of texts of two to four blocks, next to each
// other or apart, and at the ends.
TEST(JsonWriter, EscapesAtEveryPairOfPlacesOfLongerTexts) {
  const char specials[] = {'"', '\\', '\0', '\x1f', '\n', '\xff'};
  const std::size_t lengths[] = {32, 33, 47, 48, 63, 64};
  for (const std::size_t length : lengths) {
    for (std::size_t first = 0; first < length; ++first) {
      for (std::size_t second = first; second < length; ++second) {
        for (const char special : specials) {
          std::string text(length, 'a');
          text[first] = special;
          text[second] = special == '"' ? '\\' : '"';
          EXPECT_EQ(json_string(text), escaped_byte_by_byte(text))
              << "length " << length << ", byte " << int(special) << " at " << first << " and " << second;
        }
      }
    }
  }
}

TEST(JsonWriter, EveryByteRoundTripsThroughTheParser) {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += std::string("\0", 1) + "日本\xf0\x9f\x98\x80";
  auto parsed = parse_json_bytes(json_string(all));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->root.get<std::string>(), all);
}

TEST(JsonWriter, ScalarValues) {
  std::string out;
  append_json_i64(out, INT64_MIN);
  out += ' ';
  append_json_i64(out, INT64_MAX);
  out += ' ';
  append_json_u64(out, UINT64_MAX);
  out += ' ';
  append_json_i64(out, 0);
  out += ' ';
  append_json_bool(out, true);
  out += ' ';
  append_json_bool(out, false);
  out += ' ';
  append_json_null(out);
  EXPECT_EQ(out, "-9223372036854775808 9223372036854775807 18446744073709551615 0 true false null");
}

TEST(JsonWriter, DecimalsAreStringsWithTheirScale) {
  struct DecimalCase {
    Decimal value;
    const char* json;
  };
  const DecimalCase cases[] = {
      {dec("1.50"), R"("1.50")"},           {dec("0.0010"), R"("0.0010")"},
      {dec("-0.001"), R"("-0.001")"},       {dec("100"), R"("100")"},
      {dec("0.00"), R"("0.00")"},           {parse_decimal_scientific("1e-3").value(), R"("0.001")"},
      {Decimal::from_i64(-42), R"("-42")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_decimal(out, c.value);
    EXPECT_EQ(out, c.json);
  }
  std::string array;
  write_decimal_array(array, std::vector<Decimal>{dec("1.50"), dec("-2"), dec("0.000")});
  EXPECT_EQ(array, R"(["1.50","-2","0.000"])");
  std::string empty;
  write_decimal_array(empty, {});
  EXPECT_EQ(empty, "[]");
}

TEST(JsonWriter, ObjectWithEveryKeyedWriter) {
  const Date day = Date::from_ymd(2024, 3, 5);
  const DateTime synced{std::chrono::sys_days{day.days} + std::chrono::hours{9} + std::chrono::minutes{30}};
  const std::vector<std::string> warnings{"Row 3: bad \"date\"", "Row 9"};
  std::string out = "prefix:";
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "id", 7);
  write_string_field(object, "name", "a\tb");
  write_optional_string_field(object, "market_code", std::nullopt);
  write_optional_string_field(object, "market_name", "東証");
  write_optional_i64_field(object, "source_id", std::nullopt);
  write_optional_i64_field(object, "priority", -1);
  write_u64_field(object, "count", 18446744073709551615u);
  write_bool_field(object, "is_enabled", false);
  write_null_field(object, "order_type_json");
  write_decimal_field(object, "ratio", dec("1.50"));
  write_optional_decimal_field(object, "cash_amount", std::nullopt);
  write_optional_decimal_field(object, "fee", dec("-0.10"));
  write_date_field(object, "entry_date", day);
  write_optional_date_field(object, "listed_at", day);
  write_optional_date_field(object, "delisted_at", std::nullopt);
  write_datetime_field(object, "created_at", synced);
  write_optional_datetime_field(object, "last_synced_at", synced);
  write_optional_datetime_field(object, "completed_at", std::nullopt);
  write_string_list_field(object, "warnings", warnings);
  write_string_list_field(object, "errors", {});
  write_decimal_array_field(object, "equity_curve", std::vector<Decimal>{dec("100"), dec("100.5")});
  end_json_object(object);
  EXPECT_EQ(out,
            "prefix:{\"id\":7,\"name\":\"a\\tb\",\"market_code\":null,\"market_name\":\"東証\",\"source_id\":null,"
            "\"priority\":-1,\"count\":18446744073709551615,\"is_enabled\":false,\"order_type_json\":null,"
            "\"ratio\":\"1.50\",\"cash_amount\":null,\"fee\":\"-0.10\",\"entry_date\":\"2024-03-05\","
            "\"listed_at\":\"2024-03-05\",\"delisted_at\":null,\"created_at\":\"2024-03-05T09:30:00\","
            "\"last_synced_at\":\"2024-03-05T09:30:00\",\"completed_at\":null,"
            "\"warnings\":[\"Row 3: bad \\\"date\\\"\",\"Row 9\"],\"errors\":[],"
            "\"equity_curve\":[\"100\",\"100.5\"]}");
}

TEST(JsonWriter, NestedObjectsAndArraysPlaceTheirCommas) {
  std::string out;
  JsonArrayWriter rows = begin_json_array(out);
  for (int id = 1; id <= 2; ++id) {
    next_json_element(rows);
    JsonObjectWriter row = begin_json_object(out);
    write_i64_field(row, "id", id);
    write_key(row, "legs");
    JsonArrayWriter legs = begin_json_array(out);
    end_json_array(legs);
    write_key(row, "inner");
    JsonObjectWriter inner = begin_json_object(out);
    end_json_object(inner);
    end_json_object(row);
  }
  end_json_array(rows);
  EXPECT_EQ(out, R"([{"id":1,"legs":[],"inner":{}},{"id":2,"legs":[],"inner":{}}])");

  std::string empty;
  JsonArrayWriter none = begin_json_array(empty);
  end_json_array(none);
  JsonObjectWriter nothing = begin_json_object(empty);
  end_json_object(nothing);
  EXPECT_EQ(empty, "[]{}");
}

TEST(JsonWriter, KeysAreEscapedToo) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_bool_field(object, "a\"b", true);
  end_json_object(object);
  EXPECT_EQ(out, R"({"a\"b":true})");
}

}  // namespace
}  // namespace kelvatro
