// Values from text for test cases: `dec` and `day` parse a decimal and an ISO date and fail the running
// test, naming the text, when it is no such value, so a mistyped case cannot pass as zero or the epoch.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/date.h"
#include "core/decimal.h"

namespace kelvatro::testing {

inline Decimal dec(std::string_view text) {
  auto value = parse_decimal(text);
  if (!value) ADD_FAILURE() << "not a decimal: \"" << text << "\" (" << decimal_parse_error_text(value.error()) << ")";
  return value.value_or(Decimal{});
}

inline Date day(std::string_view iso) {
  auto date = parse_iso_date(iso);
  if (!date) ADD_FAILURE() << "not a date: \"" << iso << "\" (" << date_parse_error_text(date.error()) << ")";
  return date.value_or(Date{});
}

}  // namespace kelvatro::testing
