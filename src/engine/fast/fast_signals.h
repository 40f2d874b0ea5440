// The one door to the fast paths: a strategy's signals decided without the decimal indicators, by the
// strategy's own rule (engine/rules.h) over whole numbers or bounded doubles, where the path proves that
// every comparison comes out as the decimal path's. generate_signals asks once per strategy, after the
// parameter checks, and runs the exact path when the answer is nullopt (no fast path for the strategy,
// or one that declines the series: a comparison too close to tell, or an error the decimal path might
// raise, which that path then raises itself).
#pragma once

#include <optional>
#include <vector>

#include "engine/engine_error.h"
#include "engine/fast/scaled_series.h"
#include "engine/request.h"

namespace kelvatro {

// The signals of `params` over shared.bars exactly as the exact path gives them, or nullopt. `params`
// must have passed check_strategy_params.
std::optional<std::vector<Signal>> fast_signals(SharedCloses& shared, const StrategyParams& params);

}  // namespace kelvatro
