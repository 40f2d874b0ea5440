// Parsing and precedence of semantic versions.
#include "updater/updater_version.h"

#include <algorithm>
#include <charconv>

namespace kelvatro::updater {

namespace {

// An empty text is not a digit string. The test is on ASCII bytes, so the locale plays no part.
bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Refuses the empty parts that split gives for "a..b" or a trailing dot.
bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A number without a leading zero ("0" itself is fine) that fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value past 64 bits, such as 18446744073709551616, is refused here instead of wrapping round.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at every `separator`; "a..b" gives an empty part, which the callers refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    // A text without the separator comes back whole as one part, so the result is never empty.
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Both sides must come from parse_semantic_version: with leading zeros gone, the longer digit
// string is the larger number, so "9" ranks below "10" by size alone.
std::strong_ordering compare_identifiers(std::string_view left, std::string_view right) {
  bool left_numeric = is_digits(left);
  bool right_numeric = is_digits(right);
  if (left_numeric && right_numeric) {
    // Equal-length digit strings without leading zeros compare like their numbers.
    if (left.size() != right.size()) return left.size() <=> right.size();
    return left <=> right;
  }
  if (left_numeric != right_numeric) return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return left <=> right;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  std::string_view core = text;
  // Build metadata is cut first because it may hold dashes: in "1.0.0+a-b" the dash must not start
  // a pre-release. It is checked and then dropped, so it never reaches the result.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(core.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    core = core.substr(0, plus);
  }
  SemanticVersion version;
  // Only the first dash splits; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(core.substr(dash + 1), '.')) {
      // "01" is refused but "01a" is accepted, since the number rules apply to all-digit
      // identifiers alone.
      if (!is_identifier(part) || (is_digits(part) && !parse_number(part))) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
    core = core.substr(0, dash);
  }
  // "1.2" fails on the count; "1..3" has three parts and fails in parse_number on the empty middle
  // one.
  std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  std::optional<std::uint64_t> major = parse_number(numbers[0]);
  std::optional<std::uint64_t> minor = parse_number(numbers[1]);
  std::optional<std::uint64_t> patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_precedence(const SemanticVersion& left, const SemanticVersion& right) {
  if (auto order = left.major <=> right.major; order != 0) return order;
  if (auto order = left.minor <=> right.minor; order != 0) return order;
  if (auto order = left.patch <=> right.patch; order != 0) return order;
  // A release ranks above its own pre-releases.
  if (left.prerelease.empty() != right.prerelease.empty()) {
    return left.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  std::size_t shared = std::min(left.prerelease.size(), right.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto order = compare_identifiers(left.prerelease[i], right.prerelease[i]); order != 0) return order;
  }
  // Reached when the shared identifiers are equal: "rc" ranks below "rc.1", and equal lists give
  // equal.
  return left.prerelease.size() <=> right.prerelease.size();
}

}  // namespace kelvatro::updater
