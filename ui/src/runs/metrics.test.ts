import { beforeEach, describe, expect, it } from 'vitest';
import type { BacktestResult } from '../api/types';
import { i18n } from '../i18n';
import { storedDateTimeText } from '../format/storedDateTime';
import { COMPARE_METRICS, diffClass, drawdownValue, formatMetric, metricValue, runChoiceLabel, runOptionLabel, type MetricKey } from './metrics';

beforeEach(async () => {
  await i18n.changeLanguage('en');
});

const row = (key: MetricKey) => COMPARE_METRICS.find((entry) => entry.key === key)!;

describe('diffClass', () => {
  // [diff, metric, expected]
  const cases: [number, MetricKey, string][] = [
    [0.02, 'total_return', 'diff-positive'],
    [-0.1, 'max_drawdown', 'diff-negative'],
    [0.05, 'max_drawdown', 'diff-positive'],
    [0, 'sharpe_ratio', 'diff-neutral'],
    [-8, 'trade_count', 'diff-neutral'],
    [8, 'trade_count', 'diff-neutral'],
    [-1500, 'avg_loss', 'diff-negative'],
  ];
  it.each(cases)('%d on %s', (diff, key, expected) => {
    expect(diffClass(diff, row(key))).toBe(expected);
  });

  it('turns round for a row where lower is better', () => {
    expect(diffClass(-1, { higherIsBetter: false })).toBe('diff-positive');
    expect(diffClass(1, { higherIsBetter: false })).toBe('diff-negative');
  });
});

describe('formatMetric', () => {
  const cases: [number, Parameters<typeof formatMetric>[1], string | undefined, string][] = [
    [0.15, 'percent', undefined, '+15.00%'],
    [1.234, 'decimal', undefined, '1.23'],
    [9999, 'decimal', undefined, '9999.00'],
    [-8, 'integer', undefined, '-8'],
    [12345.5, 'currency', undefined, '¥12,346'],
    [12345.5, 'currency', '$', '$12,345.50'],
    [-0.5, 'currency', '$', '-$0.50'],
  ];
  it.each(cases)('%d as %s with %s', (value, format, symbol, expected) => {
    expect(formatMetric(value, format, symbol)).toBe(expected);
  });
});

describe('drawdownValue', () => {
  // A drawdown stored as a depth (as the engine writes it) or as a fall reads as the fall.
  it.each([
    ['0.25', -0.25],
    ['-0.25', -0.25],
    ['0', 0],
  ])('%s', (stored, expected) => {
    expect(drawdownValue(stored)).toBe(expected);
  });
});

describe('metricValue and runOptionLabel', () => {
  const result = { total_return: '0.125', trade_count: 12, avg_loss: '-300.5', max_drawdown: '0.25' } as unknown as BacktestResult;

  it('reads a result field as a number, and 0 for a key outside the table', () => {
    expect([metricValue({ result }, 'total_return'), metricValue({ result }, 'trade_count'), metricValue({ result }, 'avg_loss')]).toEqual([0.125, 12, -300.5]);
    expect(metricValue({ result: { ...result, max_drawdown: '-0.25' } }, 'max_drawdown')).toBe(-0.25);
    expect(metricValue({ result }, 'max_drawdown')).toBe(-0.25);
    expect(metricValue({ result }, 'benchmark_return')).toBe(0);
  });

  it('names a run with its strategies', () => {
    const run = { name: 'Toyota', strategy_type: 'Combined', params_json: '{"strategies":[{"type":"Macd"},{"type":"BuyAndHold"}],"combining_mode":"Any"}' };
    expect(runOptionLabel(run)).toBe('Toyota (MACD + Buy & Hold)');
  });

  // Two runs of one name differ in their time and their return.
  const same = { name: 'MA', strategy_type: 'MovingAverageCross', params_json: '{"strategies":[{"type":"MovingAverageCross"}],"combining_mode":"Any"}' };
  const cases: [string, string, string | null, string[]][] = [
    ['a gain', '2024-05-01T10:00:00', '0.15', [runOptionLabel(same), storedDateTimeText('2024-05-01T10:00:00'), '+15.00%']],
    ['the same name later, a loss', '2024-05-01T10:00:01', '-0.0321', [runOptionLabel(same), storedDateTimeText('2024-05-01T10:00:01'), '-3.21%']],
    ['no result: no return', '2024-05-02T00:00:00', null, [runOptionLabel(same), storedDateTimeText('2024-05-02T00:00:00')]],
  ];
  it.each(cases)('labels a choice: %s', (_label, created_at, totalReturn, parts) => {
    expect(runChoiceLabel({ ...same, created_at }, totalReturn)).toBe(parts.join(' · '));
  });
});
