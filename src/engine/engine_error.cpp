// Display texts of the engine error.
#include "engine/engine_error.h"

namespace kelvatro {

// Turns errors into text in two steps: a decimal failure's wording is stored as the error's
// detail, and the kind's prefix is added only on display.
EngineError calculation_error(DecimalError error) {
  return EngineError::calculation(std::string(decimal_error_text(error)));
}

std::string engine_error_text(const EngineError& error) {
  switch (error.kind) {
    case EngineErrorKind::InsufficientData:
      return "Insufficient data: need " + std::to_string(error.needed) + " bars, got " + std::to_string(error.got);
    case EngineErrorKind::InvalidParameter:
      return "Invalid parameter: " + error.text;
    case EngineErrorKind::CalculationError:
      return "Calculation error: " + error.text;
    case EngineErrorKind::UnsortedPrices:
      return "Price data is not sorted by date ascending";
    case EngineErrorKind::Cancelled:
      return "Backtest cancelled";
  }
  // Reached only when kind holds a value outside the five enumerators, since each case returns.
  return {};
}

}  // namespace kelvatro
