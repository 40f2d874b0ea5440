// Checked decimal arithmetic for the engine's inner loops. Each operation returns its result, and the
// first overflow is kept so that a loop can run its arithmetic straight and test once per step; after a
// failure the results are zeros that the caller must discard.
#pragma once

#include <expected>
#include <optional>

#include "core/decimal.h"
#include "engine/engine_error.h"

namespace kelvatro {

struct DecimalOps {
  std::optional<DecimalError> error;

  Decimal add(Decimal a, Decimal b) { return take(checked_add(a, b)); }
  Decimal sub(Decimal a, Decimal b) { return take(checked_sub(a, b)); }
  Decimal mul(Decimal a, Decimal b) { return take(checked_mul(a, b)); }
  Decimal div(Decimal a, Decimal b) { return take(checked_div(a, b)); }

  bool failed() const { return error.has_value(); }
  // The CalculationError of the first failure; only meaningful when failed().
  EngineError failure() const { return calculation_error(*error); }

 private:
  Decimal take(std::expected<Decimal, DecimalError> result) {
    if (result) return *result;
    if (!error) error = result.error();
    return Decimal{};
  }
};

}  // namespace kelvatro
