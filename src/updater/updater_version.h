// Semantic versions (2.0.0) as the updater reads them from the update manifest and compares them with
// the running version: MAJOR.MINOR.PATCH, an optional pre-release after '-' and optional build
// metadata after '+', which precedence ignores.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvatro::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // the dot-separated identifiers; empty for a release
};

// The version `text` exactly as semantic versioning writes it: no leading 'v', no blanks, numbers
// without leading zeros (a numeric pre-release identifier too), identifiers of [0-9A-Za-z-] that are
// never empty. Anything else gives nothing.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: the three numbers in order, then a release above any of its pre-releases, then the
// pre-release identifiers one by one (numbers numerically and below texts, texts by their bytes, a
// shorter list below a longer one it begins). 1.0.0-rc.1 < 1.0.0 < 1.0.1-beta.1 < 1.0.1.
std::strong_ordering compare_precedence(const SemanticVersion& left, const SemanticVersion& right);

}  // namespace kelvatro::updater
