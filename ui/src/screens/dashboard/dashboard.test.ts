import { describe, expect, it } from 'vitest';
import type { Backtest } from '../../api/types';
import { pickLatestBacktest } from './latestBacktest';

function run(id: number, created_at: string): Backtest {
  return {
    id, name: `Run ${id}`, instrument_id: 1, status: 'Completed', from_date: '2022-01-01', to_date: '2023-12-31',
    strategy_type: 'MovingAverageCross', params_json: '{}', initial_cash: '10000000', commission_json: '{}',
    slippage_json: '{}', engine_version: '1', lot_size: 100, order_validity_days: 1, tags: '', memo: '',
    is_favorite: false, adjustment_method: 'none', created_at, completed_at: null, position_sizing_json: '{}',
    take_profit_pct: null, stop_loss_pct: null, order_type_json: null, allow_short: false,
  };
}

describe('the latest backtest', () => {
  // [created_at of each listed run, in reply order; id of the pick (null: none)]
  const cases: [string, string[], number | null][] = [
    ['an empty list', [], null],
    ['one run', ['2024-06-01T09:00:00'], 1],
    ['the latest in the middle', ['2024-06-01T09:00:00', '2024-06-03T08:00:00', '2024-06-02T23:59:59'], 2],
    ['a tie: the one listed first', ['2024-06-01T09:00:00', '2024-06-03T08:00:00', '2024-06-03T08:00:00'], 2],
    ['a tie of all', ['2024-06-03T08:00:00', '2024-06-03T08:00:00'], 1],
    ['a later time on the same day', ['2024-06-03T08:00:00', '2024-06-03T08:00:01'], 2],
    ['a later year beats a later month', ['2025-01-01T00:00:00', '2024-12-31T23:59:59'], 1],
  ];
  it.each(cases)('%s', (_what, times, expected) => {
    const picked = pickLatestBacktest(times.map((time, index) => run(index + 1, time)));
    expect(picked?.id ?? null).toBe(expected);
  });
});
