// The one way an enumeration gets its texts: a table pairing each enumerator with its text, written in
// declaration order, and a static_assert beside it (`covers_enum`) that proves the table follows the
// enumeration's order and leaves no enumerator out. Lookups index the table by the enumerator's value,
// which is sound only because that check holds.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kelvatro {

template <class Enum>
struct EnumText {
  Enum value;
  std::string_view text;
};

template <class Enum, std::size_t N>
struct EnumTexts {
  static_assert(std::is_enum_v<Enum>);
  std::array<Enum, N> values{};
  std::array<std::string_view, N> texts{};  // texts[i] belongs to the enumerator of value i
};

// The table of `entries`: enum_texts<Side>({{Side::Buy, "buy"}, {Side::Sell, "sell"}}).
template <class Enum, std::size_t N>
consteval EnumTexts<Enum, N> enum_texts(const EnumText<Enum> (&entries)[N]) {
  EnumTexts<Enum, N> table;
  for (std::size_t i = 0; i < N; ++i) {
    table.values[i] = entries[i].value;
    table.texts[i] = entries[i].text;
  }
  return table;
}

namespace enum_detail {
// True when `Value` has a name in its enumeration. The compiler spells a named enumerator by its name
// in the function's signature ("Value = ns::Side::Sell") and any other value as a cast ("Value =
// (ns::Side)2"). A name may itself start with a parenthesis ("(anonymous namespace)::Side::Sell"), so
// a leading parenthesis means a cast only when its closing one is not followed by "::".
template <auto Value>
constexpr bool is_named_enumerator() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::string_view marker = "Value = ";
  constexpr std::size_t at = signature.rfind(marker);
  static_assert(at != std::string_view::npos, "unexpected function signature text");
  const std::string_view spelled = signature.substr(at + marker.size());
  if (spelled.empty() || spelled.front() != '(') return true;
  std::size_t depth = 0;
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    if (spelled[i] == '(') ++depth;
    if (spelled[i] == ')' && --depth == 0) return spelled.substr(i + 1).starts_with("::");
  }
  return false;
}
}  // namespace enum_detail

// True when the table lists the enumerators 0, 1, ... N-1 in that order and the enumeration has no
// enumerator N: every enumerator of a plainly numbered enumeration has exactly one text.
template <class Enum, std::size_t N>
constexpr bool covers_enum(const EnumTexts<Enum, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table.values[i] != static_cast<Enum>(i)) return false;
  }
  return !enum_detail::is_named_enumerator<static_cast<Enum>(N)>();
}

template <class Enum, std::size_t N>
constexpr std::string_view enum_text(const EnumTexts<Enum, N>& table, Enum value) {
  return table.texts[static_cast<std::size_t>(value)];
}

// The enumerator whose text is exactly `text`.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> enum_from_text(const EnumTexts<Enum, N>& table, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table.texts[i] == text) return table.values[i];
  }
  return std::nullopt;
}

}  // namespace kelvatro
