// The quick byte-list readers against the strict reader: a table of the compact form's boundaries
// (lengths, leading zeros, 255/256, elements across the 16-byte blocks, the first element's bytes),
// and random lists, well-formed and damaged, on which every reader that accepts a text gives the
// strict reader's bytes, and the dispatcher's byte-list argument its exact outcome, failure text included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/argument_readers.h"
#include "commands/byte_list_reader.h"

namespace kelvatro {
namespace {

std::string shown(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) out += (out.empty() ? "" : " ") + std::to_string(byte);
  return "[" + out + "]";
}

// A quick reader's outcome: the bytes shown, or "refused".
template <auto Read>
std::string quick(const std::string& list) {
  std::vector<std::uint8_t> bytes;
  return Read(list, bytes) ? shown(bytes) : "refused";
}

// The strict reader's outcome: the bytes shown, or its failure text.
std::string strict(const std::string& list) {
  auto document = parse_json_bytes(list);
  if (!document) return json_error_text(document.error());
  auto bytes = read_list<read_u8>(root_view(*document));
  if (!bytes) return bytes.error();
  return shown(*bytes);
}

// The dispatcher's byte-list argument under "b": the bytes shown, or the failure's reason; nullopt when
// the list breaks the argument object itself (the split then finds no keys at all).
std::optional<std::string> argument(const std::string& list) {
  const ManagedState state;
  const AppHandle app;
  CommandPayload payload = split_command_payload(R"({"b":)" + list + "}");
  if (payload.entries.empty()) return std::nullopt;
  CommandCall call{"c", payload, state, app};
  auto bytes = arg_byte_list(call, "b");
  if (!bytes) return bytes.error().text.substr(std::string("invalid args `b` for command `c`: ").size());
  return shown(*bytes);
}

std::string repeated(const std::string& element, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i > 0 ? "," : "") + element;
  return out + "]";
}

TEST(CompactByteList, Cases) {
  struct Row {
    std::string list;
    std::string read;  // "refused": left to the other readers
  } rows[] = {
      {"[0]", "[0]"},
      {"[7]", "[7]"},
      {"[10]", "[10]"},
      {"[255]", "[255]"},
      {"[0,9,10,99,100,199,200,249,250,255]", "[0 9 10 99 100 199 200 249 250 255]"},
      {"[1,0,0]", "[1 0 0]"},
      // Elements across the end of the first block (bytes 1..16) and the padded last block.
      {"[111,222,100,101,102]", "[111 222 100 101 102]"},
      {"[1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8]", "[1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8]"},
      // Not the compact form, or not a byte list at all.
      {"[]", "refused"},
      {"[ 1]", "refused"},
      {"[1 ]", "refused"},
      {"[1, 2]", "refused"},
      {"[111,222,333]", "refused"},
      {"[256]", "refused"},
      {"[999]", "refused"},
      {"[1000]", "refused"},
      {"[2550]", "refused"},
      {"[01]", "refused"},
      {"[00]", "refused"},
      {"[000]", "refused"},
      {"[012]", "refused"},
      {"[0,01]", "refused"},
      {"[,1]", "refused"},
      {"[1,]", "refused"},
      {"[,]", "refused"},
      {"[1,,2]", "refused"},
      {"[-1]", "refused"},
      {"[1.0]", "refused"},
      {"[1e2]", "refused"},
      {"[\"1\"]", "refused"},
      {"[[1]]", "refused"},
      {"[1}", "refused"},
      {"{1]", "refused"},
      {"1", "refused"},
      {"[1", "refused"},
      {"", "refused"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(quick<read_compact_byte_list>(row.list), row.read) << row.list;
    if (row.read != "refused") {
      EXPECT_EQ(strict(row.list), row.read) << row.list;
    }
  }
}

// Long lists: the unfit element is found wherever it stands, in a middle block or the last one.
TEST(CompactByteList, OneUnfitElementAnywhereRefusesTheList) {
  const std::string good = repeated("255", 1000);
  EXPECT_EQ(quick<read_compact_byte_list>(good), strict(good));
  for (std::size_t at : {std::size_t{1}, std::size_t{17}, std::size_t{2001}, good.size() - 4}) {
    for (const char* damage : {"6", "x", " ", "-"}) {
      std::string list = good;
      list[at] = damage[0];
      EXPECT_EQ(quick<read_compact_byte_list>(list), "refused") << at << " " << damage;
      EXPECT_EQ(argument(list), strict(list)) << at << " " << damage;
    }
  }
}

// A random list in the page's form (or, now and then, with white space or values out of range), then
// damaged or not.
std::string random_list(std::mt19937& random) {
  std::string list = "[";
  const int count = static_cast<int>(random() % 8 == 0 ? random() % 120 : random() % 14);
  const bool spaced = random() % 10 == 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += spaced && random() % 3 == 0 ? " , " : ",";
    unsigned kind = random() % 50;
    if (kind == 0) {
      list += std::to_string(256 + random() % 800);  // three digits, too large
    } else if (kind == 1) {
      list += std::to_string(1000 + random() % 100000);  // four digits or more
    } else if (kind == 2) {
      list += "0" + std::to_string(random() % 100);  // a leading zero
    } else {
      list += std::to_string(random() % 256);
    }
  }
  list += "]";
  static const std::string kDamage = "0123456789,[] -.e\"x{}\t";
  switch (random() % 4) {
    case 0:
      list[random() % list.size()] = kDamage[random() % kDamage.size()];
      break;
    case 1:
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(random() % (list.size() + 1)),
                  kDamage[random() % kDamage.size()]);
      break;
    case 2:
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(random() % list.size()));
      break;
    default:
      break;  // left whole
  }
  return list;
}

TEST(ByteListReaders, AgreeWithTheStrictReaderOnRandomLists) {
  std::mt19937 random(20261216);
  constexpr int kCases = 220000;
  int compact_accepted = 0;
  int split_whole = 0;
  for (int round = 0; round < kCases; ++round) {
    const std::string list = random_list(random);
    const std::string expected = strict(list);
    const std::string compact = quick<read_compact_byte_list>(list);
    if (compact != "refused") {
      ++compact_accepted;
      ASSERT_EQ(compact, expected) << list;
    }
    const std::string plain = quick<read_plain_byte_list>(list);
    if (plain != "refused") {
      ASSERT_EQ(plain, expected) << list;
    }
    if (std::optional<std::string> read = argument(list)) {
      ++split_whole;
      // The argument is the value without the white space around it, which moves a failure's column.
      const std::size_t first = list.find_first_not_of(" \t\n\r");
      const std::size_t last = list.find_last_not_of(" \t\n\r");
      ASSERT_EQ(*read, first == std::string::npos ? expected : strict(list.substr(first, last - first + 1))) << list;
    }
  }
  // The quick path is the one taken, and most lists reach the dispatcher's reader whole.
  EXPECT_GT(compact_accepted, kCases / 4);
  EXPECT_GT(split_whole, kCases / 2);
}

// Every list in the page's form is taken by the compact reader, at any length and block alignment.
TEST(CompactByteList, TakesEveryListInThePagesForm) {
  std::mt19937 random(7);
  for (int count = 1; count <= 80; ++count) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
      std::string list = "[";
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(random() % 256);
        list += (i > 0 ? "," : "") + std::to_string(bytes[i]);
      }
      list += "]";
      ASSERT_EQ(quick<read_compact_byte_list>(list), shown(bytes)) << list;
    }
  }
}

}  // namespace
}  // namespace kelvatro
