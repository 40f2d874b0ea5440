// The early return of a failed std::expected, written once: a step's value or failure is checked on
// the line that produces it, and a failure leaves the enclosing function unchanged. The enclosing
// function returns a std::expected whose error type accepts the step's error.
#pragma once

#include <expected>
#include <utility>

// Declares `name` as the result of the expression (a std::expected); on failure returns its error.
// `name` stays the std::expected, so the value is `*name` or `name->field`. The expression is taken
// whole, commas of template arguments or braces included.
//   KELVATRO_TRY(row, get_backtest(db, id));
//   use(*row);
#define KELVATRO_TRY(name, ...) \
  auto name = (__VA_ARGS__);    \
  if (!name) return std::unexpected(std::move(name.error()))

// The same for a step whose value is not needed (usually a std::expected<void, E>).
//   KELVATRO_TRY_VOID(put_setting(db, key, value));
#define KELVATRO_TRY_VOID(...)                                                                \
  do {                                                                                        \
    auto kelvatro_try_result = (__VA_ARGS__);                                                 \
    if (!kelvatro_try_result) return std::unexpected(std::move(kelvatro_try_result.error())); \
  } while (false)
