// The signal generators: one strategy's parameters and the run's bars in, one Buy / Sell / Hold per bar
// out; the vote that merges the signals of a composition; and the warm-up hints for strategies whose
// indicators start from an exponential average. Pure functions; the cancel flag is not read here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/engine_config.h"
#include "engine/engine_error.h"
#include "engine/indicators.h"
#include "engine/request.h"
#include "model/market.h"

namespace kelvatro {

// Checks the strategy's parameters (InvalidParameter with the strategy's own text, before anything is
// computed), then returns exactly bars.size() signals. The signal of bar i uses bars 0..i only. The fast
// paths (engine/fast/), when on, are asked first; the result is the same either way.
EngineResult<std::vector<Signal>> generate_signals(std::span<const DailyPrice> bars, const StrategyParams& params,
                                                   FastPaths fast_paths = FastPaths::On);

// InvalidParameter for the parameters alone, or nothing when they are acceptable.
std::optional<EngineError> check_strategy_params(const StrategyParams& params);

// The composition's single signal list. One strategy is used as it is; with several, the first failing
// generator's error is returned and each bar is voted on: Unanimous needs every strategy, Majority more
// than half (Sell counted first), Any a single one (a Sell outranks a Buy).
EngineResult<std::vector<Signal>> combine_signals(std::span<const DailyPrice> bars,
                                                  const StrategyComposition& composition,
                                                  FastPaths fast_paths = FastPaths::On);

// The vote of one bar given how many of `strategy_count` strategies say Buy and Sell.
Signal vote(CombiningMode mode, std::size_t buys, std::size_t sells, std::size_t strategy_count);

// Per-strategy advice in composition order, for RsiReversal ("RSI(14): 42本推奨（現在30本）") and Macd
// ("MACD(slow=26): 87本推奨（現在50本）") when `bar_count` is below the recommended count; the others give
// none. The caller joins them and adds the leading sentence.
std::vector<std::string> format_warmup_hints(std::span<const StrategyParams> strategies, std::size_t bar_count);

}  // namespace kelvatro
