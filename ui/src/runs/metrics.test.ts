import { beforeEach, describe, expect, it } from 'vitest';
import type { BacktestResult } from '../api/types';
import { i18n } from '../i18n';
import { storedDateTimeText } from '../format/storedDateTime';
import {
  changeTone,
  drawdownValue,
  formatMetric,
  METRIC_CLASSES,
  metricChange,
  metricNote,
  metricValue,
  runChoiceLabel,
  runOptionLabel,
  valueTone,
  type MetricField,
} from './metrics';

beforeEach(async () => {
  await i18n.changeLanguage('en');
});

describe('formatMetric', () => {
  // [value, metric, currency, expected]: returns keep their sign, rates and ratios have none.
  const cases: [number, MetricField, string, string][] = [
    [0.15, 'total_return', '¥', '+15.00%'],
    [-0.0179, 'total_return', '¥', '-1.79%'],
    [-0.3, 'max_drawdown', '¥', '-30.00%'],
    [0.4, 'win_rate', '¥', '40.00%'],
    [0, 'win_rate', '¥', '0.00%'],
    [1.234, 'sharpe_ratio', '¥', '1.23'],
    [-0.5, 'sharpe_ratio', '¥', '-0.50'],
    [1.5, 'profit_factor', '¥', '1.50'],
    [9999, 'profit_factor', '¥', '—'],
    [9999, 'sharpe_ratio', '¥', '9999.00'],
    [12, 'trade_count', '¥', '12'],
    [12345.5, 'avg_profit', '¥', '¥12,346'],
    [12345.5, 'avg_profit', '$', '$12,345.50'],
    [-0.5, 'avg_loss', '$', '-$0.50'],
  ];
  it.each(cases)('%d as %s with %s', (value, field, symbol, expected) => {
    expect(formatMetric(value, field, symbol)).toBe(expected);
  });

  it('says why a profit factor reads "—", in the page language, and nothing for one that is a number', async () => {
    expect(metricNote('profit_factor', 9999)).toBe('No losing trade: with a gross loss of zero the profit factor has no value');
    expect([metricNote('profit_factor', 2.5), metricNote('avg_profit', 9999)]).toEqual([null, null]);
    await i18n.changeLanguage('ja');
    expect(metricNote('profit_factor', 9999)).toBe('負けトレードがないため算出できません（総損失が0）');
  });
});

describe('metricChange', () => {
  // [metric, this run, the other, currency, text, tone]: the sign shown and the colour agree, and a
  // change that reads as zero has neither.
  const cases: [MetricField, number, number, string, string, string][] = [
    ['total_return', 0.12, 0.1, '¥', '+2.00pp', 'positive'],
    ['total_return', -0.0179, 0.05, '¥', '-6.79pp', 'negative'],
    ['max_drawdown', -0.3, -0.2, '¥', '-10.00pp', 'negative'],
    ['max_drawdown', -0.2, -0.3, '¥', '+10.00pp', 'positive'],
    ['max_drawdown', -0.200000015, -0.2, '¥', '0.00pp', 'neutral'],
    ['win_rate', 0.4, 0.5, '¥', '-10.00pp', 'negative'],
    ['cagr', 0.05, 0.05, '¥', '0.00pp', 'neutral'],
    ['sharpe_ratio', 1.5, 1, '¥', '+0.50', 'positive'],
    ['sharpe_ratio', 1.001, 1, '¥', '0.00', 'neutral'],
    ['profit_factor', 9999, 1.5, '¥', '-', 'neutral'],
    ['profit_factor', 2, 9999, '¥', '-', 'neutral'],
    ['profit_factor', 2, 1.5, '¥', '+0.50', 'positive'],
    ['trade_count', 12, 20, '¥', '-8', 'neutral'],
    ['trade_count', 20, 12, '¥', '+8', 'neutral'],
    ['avg_profit', 12000, 10000.5, '¥', '+¥2,000', 'positive'],
    ['avg_loss', -1500, -1000, '$', '-$500.00', 'negative'],
    ['avg_loss', -1000.2, -1000, '¥', '¥0', 'neutral'],
  ];
  it.each(cases)('%s: %d against %d', (field, current, other, symbol, text, tone) => {
    expect(metricChange(field, current, other, symbol)).toEqual({ text, tone });
  });

  it('names percentage points in the page language', async () => {
    await i18n.changeLanguage('ja');
    expect(metricChange('total_return', 0.12, 0.1, '¥').text).toBe('+2.00pt');
  });

  it('turns round for a metric where lower is better', () => {
    expect(changeTone(-1, { better: 'lower' }, '-1.00')).toBe('positive');
    expect(changeTone(1, { better: 'lower' }, '+1.00')).toBe('negative');
  });
});

describe('the classes of the metrics', () => {
  it('gives every percentage a kind that says whether it is signed', () => {
    const kinds = Object.fromEntries(Object.entries(METRIC_CLASSES).map(([field, metric]) => [field, metric.kind]));
    expect(kinds).toEqual({
      total_return: 'gain', cagr: 'gain', max_drawdown: 'gain', win_rate: 'rate', sharpe_ratio: 'ratio', profit_factor: 'ratio',
      trade_count: 'count', avg_profit: 'money', avg_loss: 'money', benchmark_return: 'gain', excess_return: 'gain',
    });
  });

  // [metric, value, tone]: a value is coloured by its own sign only where the sign is news.
  const tones: [MetricField, number, string][] = [
    ['total_return', -0.0179, 'negative'],
    ['excess_return', 0.02, 'positive'],
    ['sharpe_ratio', -0.2, 'negative'],
    ['avg_profit', 0, 'neutral'],
    ['win_rate', 0.6, 'neutral'],
    ['profit_factor', 1.2, 'neutral'],
    ['trade_count', 12, 'neutral'],
  ];
  it.each(tones)('%s of %d', (field, value, tone) => {
    expect(valueTone(field, value)).toBe(tone);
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
