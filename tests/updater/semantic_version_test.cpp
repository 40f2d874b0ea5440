// Semantic versions as the updater reads and orders them.
#include <gtest/gtest.h>

#include "updater/updater_version.h"

namespace kelvatro::updater {
namespace {

// The last row is 2^64, one more than an unsigned 64-bit integer can hold, so a number that
// overflows has to be refused rather than wrapped to 0. The rows "1.0.0-0A" and "1.0.0-01" belong
// together: a leading zero is refused in a pre-release part made of digits alone, but not once a
// letter makes it text.
TEST(SemanticVersion, ReadsOnlyWellFormedVersions) {
  // [text, read]
  const std::pair<const char*, bool> cases[] = {
      {"1.0.0", true},
      {"0.0.0", true},
      {"10.20.30", true},
      {"1.0.1-beta.1", true},
      {"1.0.0-rc.1+build.5", true},
      {"1.0.0+20250131", true},
      {"1.0.0-x-y.0", true},
      {"1.0.0-0A", true},
      {"1.0", false},
      {"1", false},
      {"1.0.0.0", false},
      {"v1.0.0", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"1.0.0-01", false},
      {"1.0.0-", false},
      {"1.0.0-a..b", false},
      {"1.0.0+", false},
      {"1.0.0-a_b", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"", false},
      {"1.-1.0", false},
      {"18446744073709551616.0.0", false},
  };
  for (const auto& [text, read] : cases) {
    EXPECT_EQ(parse_semantic_version(text).has_value(), read) << text;
  }
}

// "1.0.0-beta.2" before "1.0.0-beta.11" holds only when numeric parts are compared as numbers;
// compared as text, "11" would come first. The same goes for "1.2.0" before "1.10.0".
TEST(SemanticVersion, PrecedenceInTheStandardsOrder) {
  // Each is below the next.
  const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                             "1.0.0",      "1.0.1-beta.1", "1.0.1",         "1.2.0",
                             "1.10.0",     "2.0.0"};
  // Only neighbours are compared, 13 pairs for the 14 entries, so a new version must be inserted
  // at its exact place in the list.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parse_semantic_version(ascending[i]);
    auto higher = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater)
        << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata does not count.
  EXPECT_EQ(compare_precedence(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0+b")),
            std::strong_ordering::equal);
}

}  // namespace
}  // namespace kelvatro::updater
