// A command row that names its arguments: each argument's kind and key, in the order the command reads
// them, bound to a body that takes the values as plain parameters.
//   {"toggle_data_source", with_args<toggle_data_source, arg::db, arg::integer("sourceId"), arg::flag("isEnabled")>}
// The bound function reads the arguments left to right with the readers of argument_readers.h and returns
// the first failure unchanged, so the order in the row is the order in which failures are reported.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "commands/argument_readers.h"
#include "core/try.h"

namespace kelvatro {

namespace arg {

// An argument key kept in the row itself (a row is a constant, so its key is a template argument).
struct Key {
  char text[32] = {};
  std::size_t size = 0;

  template <std::size_t N>
  consteval Key(const char (&literal)[N]) : size(N - 1) {
    static_assert(N <= sizeof(text), "argument key too long");
    for (std::size_t i = 0; i < size; ++i) text[i] = literal[i];
  }
  constexpr std::string_view view() const { return {text, size}; }
};

// The states; the body receives DbState& or BacktestRegistry&.
struct Db {};
struct Registry {};
inline constexpr Db db{};
inline constexpr Registry registry{};

// A keyed argument read by `Read`, one of the readers `arg_integer(call, key)` and the like.
template <auto Read>
struct Keyed {
  Key key;
};

// A record under `key` read by its own reader (`JsonRead<T> read(JsonView)`).
template <auto Read>
struct Record {
  Key key;
};

// The kinds of argument_readers.h, one per reader; the body's parameter types are the readers' values.
consteval Keyed<arg_integer> integer(Key key) { return {key}; }              // std::int64_t
consteval Keyed<arg_flag> flag(Key key) { return {key}; }                    // bool
consteval Keyed<arg_optional_flag> optional_flag(Key key) { return {key}; }  // bool, false when absent
consteval Keyed<arg_text> text(Key key) { return {key}; }                    // std::string
consteval Keyed<arg_optional_text> optional_text(Key key) { return {key}; }  // std::optional<std::string>
consteval Keyed<arg_byte_list> byte_list(Key key) { return {key}; }          // std::vector<std::uint8_t>
consteval Keyed<arg_row_count> row_count(Key key) { return {key}; }          // std::size_t
template <auto Read>
consteval Record<Read> record(Key key) {
  return {key};
}  // the reader's record

}  // namespace arg

namespace binding {

inline CommandResult<std::reference_wrapper<DbState>> read_arg(const CommandCall& call, arg::Db) {
  KELVATRO_TRY(state, arg_db(call));
  return std::ref(**state);
}

inline CommandResult<std::reference_wrapper<BacktestRegistry>> read_arg(const CommandCall& call, arg::Registry) {
  KELVATRO_TRY(registry, arg_registry(call));
  return std::ref(**registry);
}

template <auto Read>
auto read_arg(const CommandCall& call, arg::Keyed<Read> spec) {
  return Read(call, spec.key.view());
}

template <auto Read>
auto read_arg(const CommandCall& call, arg::Record<Read> spec) {
  return arg_record(call, spec.key.view(), Read);
}

template <auto Spec>
using ArgValue = typename decltype(read_arg(std::declval<const CommandCall&>(), Spec))::value_type;

// Reads argument `I` into its slot; false (with the failure kept) when it fails.
template <std::size_t I, auto Spec, class Values>
bool read_into(const CommandCall& call, Values& values, std::optional<CommandFailure>& failure) {
  auto value = read_arg(call, Spec);
  if (!value) {
    failure = std::move(value.error());
    return false;
  }
  std::get<I>(values).emplace(std::move(*value));
  return true;
}

template <auto Body, auto... Specs, std::size_t... I>
CommandReply read_then_run(const CommandCall& call, std::index_sequence<I...>) {
  std::tuple<std::optional<ArgValue<Specs>>...> values;
  std::optional<CommandFailure> failure;
  // && stops at the first argument that fails: later arguments are not looked at.
  if (!(read_into<I, Specs>(call, values, failure) && ...)) return std::unexpected(std::move(*failure));
  return Body(*std::get<I>(values)...);
}

}  // namespace binding

// The row body that reads `Specs` in order and passes their values to `Body`.
template <auto Body, auto... Specs>
CommandReply with_args(const CommandCall& call) {
  return binding::read_then_run<Body, Specs...>(call, std::index_sequence_for<decltype(Specs)...>{});
}

}  // namespace kelvatro
