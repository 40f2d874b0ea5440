// The engine error's display texts, which reach the user in a failed run's message.
#include "engine/engine_error.h"

#include <gtest/gtest.h>

namespace kelvatro {
namespace {

TEST(EngineError, DisplayTexts) {
  const std::pair<EngineError, const char*> cases[] = {
      {EngineError::insufficient_data(42, 30), "Insufficient data: need 42 bars, got 30"},
      {EngineError::invalid_parameter("MA periods must be > 0"), "Invalid parameter: MA periods must be > 0"},
      {EngineError::calculation("Square root did not converge"), "Calculation error: Square root did not converge"},
      {calculation_error(DecimalError::DivisionOverflow), "Calculation error: Division overflowed"},
      {EngineError::unsorted_prices(), "Price data is not sorted by date ascending"},
      {EngineError::cancelled(), "Backtest cancelled"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(engine_error_text(error), text);
}

}  // namespace
}  // namespace kelvatro
