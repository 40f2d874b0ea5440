import { describe, expect, it } from 'vitest';
import type { Backtest } from '../api/types';
import { defaultStrategyParams } from '../strategy/catalogue';
import {
  compositionFromBacktest,
  parseCommissionJson,
  parseOrderTypeJson,
  parsePositionSizingJson,
  parseSlippageJson,
  freeRunName,
  runNameBase,
  requestFromBacktest,
} from './readers';

describe('readers of stored JSON columns', () => {
  // [reader, input, expected]
  const cases: [string, () => unknown, unknown][] = [
    ['commission', () => parseCommissionJson('{"rate":"0.0005","minimum":"100"}'), { rate: '0.0005', minimum: '100' }],
    ['commission missing minimum', () => parseCommissionJson('{"rate":"0.0005"}'), { rate: '0.0005', minimum: '0' }],
    ['commission null members', () => parseCommissionJson('{"rate":null,"minimum":null}'), { rate: '0.001', minimum: '0' }],
    ['commission unparsable', () => parseCommissionJson('{x'), { rate: '0.001', minimum: '0' }],
    ['commission JSON null', () => parseCommissionJson('null'), { rate: '0.001', minimum: '0' }],
    ['commission null column', () => parseCommissionJson(null), { rate: '0.001', minimum: '0' }],
    ['slippage', () => parseSlippageJson('{"rate":"0.002"}'), { rate: '0.002' }],
    ['slippage unreadable', () => parseSlippageJson('[]'), { rate: '0.001' }],
    ['sizing fixed shares', () => parsePositionSizingJson('{"sizing_type":"FixedShares","fixed_shares":150,"fixed_amount":null}'),
      { sizing_type: 'FixedShares', fixed_shares: 150, fixed_amount: null }],
    ['sizing fixed amount', () => parsePositionSizingJson('{"sizing_type":"FixedAmount","fixed_amount":"5000"}'),
      { sizing_type: 'FixedAmount', fixed_shares: null, fixed_amount: '5000' }],
    ['sizing unknown type', () => parsePositionSizingJson('{"sizing_type":"Half"}'), { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null }],
    ['sizing unparsable', () => parsePositionSizingJson('nope'), { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null }],
    ['order null column', () => parseOrderTypeJson(null), { type: 'Market' }],
    ['order limit', () => parseOrderTypeJson('{"type":"Limit","offset_pct":"0.005"}'), { type: 'Limit', offset_pct: '0.005' }],
    ['order stop', () => parseOrderTypeJson('{"type":"Stop","offset_pct":"0.02"}'), { type: 'Stop', offset_pct: '0.02' }],
    ['order limit without offset', () => parseOrderTypeJson('{"type":"Limit"}'), { type: 'Market' }],
    ['order limit with a null offset', () => parseOrderTypeJson('{"type":"Limit","offset_pct":null}'), { type: 'Market' }],
    ['order unparsable', () => parseOrderTypeJson('{'), { type: 'Market' }],
  ];
  it.each(cases)('%s', (_name, read, expected) => {
    expect(read()).toStrictEqual(expected);
  });
});

const stored: Backtest = {
  id: 3, name: 'Stored', instrument_id: 7, status: 'Completed', from_date: '2023-01-04', to_date: '2023-12-29',
  strategy_type: 'Combined',
  params_json: '{"strategies":[{"type":"Macd","fast_period":12,"slow_period":26,"signal_period":9},{"type":"BuyAndHold"}],"combining_mode":"Unanimous"}',
  initial_cash: '5000000', commission_json: '{"rate":"0.0005","minimum":"100"}', slippage_json: '{"rate":"0.002"}',
  engine_version: '1', lot_size: 100, order_validity_days: 0, tags: '', memo: '', is_favorite: false,
  adjustment_method: 'none', created_at: '2024-01-01T00:00:00', completed_at: '2024-01-01T00:00:01',
  position_sizing_json: '{"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null}',
  take_profit_pct: '0.05', stop_loss_pct: null, order_type_json: null, allow_short: false,
};

describe('compositionFromBacktest', () => {
  it('copies a stored composition with its mode', () => {
    expect(compositionFromBacktest(stored)).toStrictEqual({
      strategies: [{ type: 'Macd', fast_period: 12, slow_period: 26, signal_period: 9 }, { type: 'BuyAndHold' }],
      combining_mode: 'Unanimous',
    });
  });
  it('falls back to "Any" without a mode', () => {
    expect(compositionFromBacktest({ ...stored, params_json: '{"strategies":[{"type":"BuyAndHold"}]}' }).combining_mode).toBe('Any');
  });
  it('falls back to the defaults of the stored type, then to a buy-and-hold', () => {
    expect(compositionFromBacktest({ params_json: '{x', strategy_type: 'RsiReversal' })).toStrictEqual({
      strategies: [defaultStrategyParams('RsiReversal')], combining_mode: 'Any',
    });
    expect(compositionFromBacktest({ params_json: '{"strategies":[{"type":"Nope"}]}', strategy_type: 'Combined' })).toStrictEqual({
      strategies: [{ type: 'BuyAndHold' }], combining_mode: 'Any',
    });
  });
});

describe('requestFromBacktest', () => {
  it('rebuilds the stored definition without a benchmark and without absent exit levels', () => {
    expect(requestFromBacktest(stored)).toStrictEqual({
      name: 'Stored',
      instrument_id: 7,
      from_date: '2023-01-04',
      to_date: '2023-12-29',
      strategy_composition: compositionFromBacktest(stored),
      initial_cash: '5000000',
      position_sizing: { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null },
      commission: { rate: '0.0005', minimum: '100' },
      slippage: { rate: '0.002' },
      allow_short: false,
      order_type: { type: 'Market' },
      lot_size: 100,
      order_validity_days: 0,
      take_profit_pct: '0.05',
    });
  });
});

describe('requestFromBacktest with a kept benchmark and another name', () => {
  it('compares with the stored benchmark again under the given name', () => {
    const request = requestFromBacktest({ ...stored, benchmark_instrument_id: 12 }, 'Stored (2)');
    expect(request.benchmark_instrument_id).toBe(12);
    expect(request.name).toBe('Stored (2)');
  });
  it('names no benchmark for a run stored without one', () => {
    expect('benchmark_instrument_id' in requestFromBacktest(stored)).toBe(false);
  });
});

describe('freeRunName', () => {
  // [stored name, names already taken, the re-run's name]
  const cases: [string, string[], string][] = [
    ['SMA 5/25', ['SMA 5/25'], 'SMA 5/25 (2)'],
    ['SMA 5/25', ['SMA 5/25', 'SMA 5/25 (2)'], 'SMA 5/25 (3)'],
    ['SMA 5/25', ['SMA 5/25', 'SMA 5/25 (2)', 'SMA 5/25 (4)'], 'SMA 5/25 (3)'],
    ['SMA 5/25 (2)', ['SMA 5/25', 'SMA 5/25 (2)'], 'SMA 5/25 (3)'],
    ['SMA 5/25 (2)', ['SMA 5/25 (2)', 'SMA 5/25 (3)'], 'SMA 5/25 (4)'],
    ['トヨタ 押し目', ['トヨタ 押し目'], 'トヨタ 押し目 (2)'],
    ['Run (x)', ['Run (x)'], 'Run (x) (2)'],
  ];
  it.each(cases)('%s among %j', (name, taken, expected) => {
    expect(freeRunName(name, taken)).toBe(expected);
    // The names asked for are those holding the base, and the taken ones among them decide.
    expect(freeRunName(name, taken.filter((other) => other.includes(runNameBase(name))))).toBe(expected);
  });
});
