// Stored runs for the result and comparison tests and benchmarks: a complete run definition with the
// interface's defaults, and runs made with it through the synchronous run command of the test host.
import { invoke } from './ui_harness.mjs';

// A run definition: one moving-average cross, all-in, the default costs, market orders.
export function runRequest(instrumentId, overrides = {}) {
  return {
    name: 'E2E run',
    instrument_id: instrumentId,
    from_date: '2022-01-01',
    to_date: '2023-12-31',
    strategy_composition: {
      strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }],
      combining_mode: 'Any',
    },
    initial_cash: '10000000',
    position_sizing: { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null },
    commission: { rate: '0.001', minimum: '0' },
    slippage: { rate: '0.001' },
    allow_short: false,
    take_profit_pct: null,
    stop_loss_pct: null,
    order_type: { type: 'Market' },
    lot_size: 100,
    order_validity_days: 1,
    benchmark_instrument_id: null,
    ...overrides,
  };
}

// Runs a definition synchronously on the host; resolves with the run's `BacktestDetail`.
export function seedRun(host, instrumentId, overrides = {}) {
  return invoke(host, 'run_backtest', { request: runRequest(instrumentId, overrides) });
}
