// The engine's own error: why a run could not produce signals or a result. Every engine function returns
// it inside std::expected; the run commands turn it into a failed or cancelled run. Also `Signal`, the
// per-bar verdict that generators produce and the order loop acts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "core/decimal.h"

namespace kelvatro {

enum class Signal : std::uint8_t { Buy, Sell, Hold };

// Variants in their fixed order.
enum class EngineErrorKind { InsufficientData, InvalidParameter, CalculationError, UnsortedPrices, Cancelled };

struct EngineError {
  EngineErrorKind kind = EngineErrorKind::CalculationError;
  // The detail text of InvalidParameter and CalculationError; empty for the others.
  std::string text;
  // InsufficientData only: the bars a strategy needs and the bars the run has.
  std::size_t needed = 0;
  std::size_t got = 0;

  static EngineError insufficient_data(std::size_t needed, std::size_t got) {
    return {EngineErrorKind::InsufficientData, {}, needed, got};
  }
  static EngineError invalid_parameter(std::string text) {
    return {EngineErrorKind::InvalidParameter, std::move(text), 0, 0};
  }
  static EngineError calculation(std::string text) {
    return {EngineErrorKind::CalculationError, std::move(text), 0, 0};
  }
  static EngineError unsorted_prices() { return {EngineErrorKind::UnsortedPrices, {}, 0, 0}; }
  static EngineError cancelled() { return {EngineErrorKind::Cancelled, {}, 0, 0}; }

  friend bool operator==(const EngineError&, const EngineError&) = default;
};

// Every fallible engine function returns its value or the engine error.
template <class T>
using EngineResult = std::expected<T, EngineError>;

// A decimal overflow inside the engine: CalculationError named by the operation ("Addition overflowed").
EngineError calculation_error(DecimalError error);

// Full text: "Insufficient data: need {} bars, got {}", "Invalid parameter: {}", "Calculation error: {}",
// "Price data is not sorted by date ascending", "Backtest cancelled".
std::string engine_error_text(const EngineError& error);

}  // namespace kelvatro
