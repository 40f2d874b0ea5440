import { beforeEach, describe, expect, it } from 'vitest';
import type { Backtest, BacktestResult } from '../../api/types';
import { i18n } from '../../i18n';
import { COMPARE_METRICS, type MetricKey } from '../../runs/metrics';
import {
  choicesOfPage,
  compareChartData,
  compareRow,
  plottedComparison,
  relativeReturns,
  shownChoices,
  type ComparePoint,
  type RunChoice,
} from './compareData';

beforeEach(async () => {
  await i18n.changeLanguage('en');
});

const row = (key: MetricKey) => COMPARE_METRICS.find((entry) => entry.key === key)!;

function run(market: string | null, result: Partial<BacktestResult>) {
  return { market_code: market, result: result as BacktestResult };
}

describe('compareRow', () => {
  const a = run('JP', { total_return: '0.15', max_drawdown: '-0.25', trade_count: 12, avg_profit: '12000', sharpe_ratio: '1.5' });
  const b = run(null, { total_return: '0.10', max_drawdown: '-0.10', trade_count: 20, avg_profit: '10000.5', sharpe_ratio: '1' });
  const us = run('US', { avg_profit: '250.25' });

  const noLoss = run('JP', { profit_factor: '9999' });
  const someLoss = run('JP', { profit_factor: '1.25' });
  const NO_LOSS = 'No losing trade: with a gross loss of zero the profit factor has no value';

  // [metric, A, B, expected cells]: percentages differ in percentage points, rates show no sign.
  const cases: [MetricKey, ReturnType<typeof run>, ReturnType<typeof run>, ReturnType<typeof compareRow>][] = [
    ['total_return', a, b, { a: '+15.00%', b: '+10.00%', diff: '+5.00pp', diffClass: 'diff-positive' }],
    ['max_drawdown', a, b, { a: '-25.00%', b: '-10.00%', diff: '-15.00pp', diffClass: 'diff-negative' }],
    // The engine stores the drawdown as a depth: the deeper one is still the worse.
    ['max_drawdown', run('JP', { max_drawdown: '0.25' }), run('JP', { max_drawdown: '0.1' }), { a: '-25.00%', b: '-10.00%', diff: '-15.00pp', diffClass: 'diff-negative' }],
    // A difference too small to show is no difference: no sign, no colour.
    ['max_drawdown', run('JP', { max_drawdown: '0.100000015' }), run('JP', { max_drawdown: '0.1' }), { a: '-10.00%', b: '-10.00%', diff: '0.00pp', diffClass: 'diff-neutral' }],
    ['win_rate', run('JP', { win_rate: '0.4' }), run('JP', { win_rate: '0.55' }), { a: '40.00%', b: '55.00%', diff: '-15.00pp', diffClass: 'diff-negative' }],
    ['trade_count', a, b, { a: '12', b: '20', diff: '-8', diffClass: 'diff-neutral' }],
    ['sharpe_ratio', a, b, { a: '1.50', b: '1.00', diff: '+0.50', diffClass: 'diff-positive' }],
    ['profit_factor', noLoss, someLoss, { a: '—', b: '1.25', diff: '-', diffClass: 'diff-neutral', noteA: NO_LOSS }],
    ['profit_factor', someLoss, noLoss, { a: '1.25', b: '—', diff: '-', diffClass: 'diff-neutral', noteB: NO_LOSS }],
    // Two yen runs (a missing market code reads as yen) subtract as yen.
    ['avg_profit', a, b, { a: '¥12,000', b: '¥10,001', diff: '+¥2,000', diffClass: 'diff-positive' }],
    // Each run's money in its own currency; yen minus dollars is no figure.
    ['avg_profit', a, us, { a: '¥12,000', b: '$250.25', diff: '-', diffClass: 'diff-neutral' }],
    ['avg_profit', us, us, { a: '$250.25', b: '$250.25', diff: '$0.00', diffClass: 'diff-neutral' }],
  ];
  it.each(cases)('%s', (key, first, second, expected) => {
    expect(compareRow(row(key), first, second)).toEqual(expected);
  });
});

describe('relativeReturns', () => {
  const cases: [string[], number[]][] = [
    [['100', '110', '90'], [0, 10, -10]],
    [['0', '1', '3'], [-100, 0, 200]],
    [['x', '2'], [NaN, 100]],
    [[], []],
  ];
  it.each(cases)('%j', (curve, expected) => {
    expect(relativeReturns(curve)).toEqual(expected);
  });
});

describe('compareChartData', () => {
  it('spans the union of both periods in date order, each run only on its own dates', () => {
    const a = { equity_curve: ['100', '110', '120'], equity_curve_dates: ['2023-01-04', '2023-01-05', '2023-01-10'] };
    const b = { equity_curve: ['50', '25', '75'], equity_curve_dates: ['2023-01-02', '2023-01-05', '2023-01-06'] };
    expect(compareChartData(a, b)).toEqual([
      { index: 0, date: '2023-01-02', b: 0 },
      { index: 1, date: '2023-01-04', a: 0 },
      { index: 2, date: '2023-01-05', a: 10, b: -50 },
      { index: 3, date: '2023-01-06', b: 50 },
      { index: 4, date: '2023-01-10', a: 20 },
    ]);
  });

  it('leaves out a date without a value', () => {
    const a = { equity_curve: ['100'], equity_curve_dates: ['2023-01-04', '2023-01-05'] };
    const b = { equity_curve: [], equity_curve_dates: [] };
    expect(compareChartData(a, b)).toEqual([
      { index: 0, date: '2023-01-04', a: 0 },
      { index: 1, date: '2023-01-05' },
    ]);
  });
});

describe('plottedComparison', () => {
  // Two long runs over the same 4,000 days, B only on every other day; A has a one-day spike, B a
  // one-day dip, each where the other run is flat.
  const day = (i: number) => new Date(Date.UTC(2000, 0, 1 + i)).toISOString().slice(0, 10);
  const long: ComparePoint[] = Array.from({ length: 4000 }, (_, index) => {
    const point: ComparePoint = { index, date: day(index), a: index === 1233 ? 90 : 10 };
    if (index % 2 === 0) point.b = index === 2500 ? -70 : -5;
    return point;
  });
  const plotted = plottedComparison(long, 400);
  const drawn = (date: string) => plotted.points.find((point) => point.date === date);

  // [what, check]
  const cases: [string, () => void][] = [
    ['draws at most a few points per column', () => expect(plotted.points.length).toBeLessThanOrEqual(400 * 8)],
    ["keeps A's spike, with B's value of that date (none)", () => expect(drawn(day(1233))).toEqual({ index: 1233, date: day(1233), a: 90, x: expect.any(Number) })],
    ["keeps B's dip, with A's value of that date", () => expect(drawn(day(2500))).toMatchObject({ a: 10, b: -70 })],
    ['keeps the first and the last date', () => expect([plotted.points[0].date, plotted.points.at(-1)!.date]).toEqual([day(0), day(3999)])],
    ['places each point at its day and reads the day back as its date', () =>
      expect(plotted.points.every((point) => plotted.label(point.x) === point.date)).toBe(true)],
    ['labels a tick every 90 pixels or more, at the ends among them', () => {
      expect(plotted.ticks.length).toBeLessThanOrEqual(Math.floor(400 / 90) + 1);
      expect([plotted.label(plotted.ticks[0]), plotted.label(plotted.ticks.at(-1)!)]).toEqual([day(0), day(3999)]);
    }],
  ];
  it.each(cases)('%s', (_, check) => check());

  it('draws every point of a comparison shorter than the columns', () => {
    const short = compareChartData(
      { equity_curve: ['100', '110', '120'], equity_curve_dates: ['2023-01-04', '2023-01-05', '2023-01-10'] },
      { equity_curve: ['50', '25'], equity_curve_dates: ['2023-01-02', '2023-01-05'] },
    );
    expect(plottedComparison(short, 400).points).toEqual(short.map((point) => ({ ...point, x: expect.any(Number) })));
  });
});

describe('the runs a side offers', () => {
  const run = (id: number) => ({ id, name: `Run ${id}` }) as Backtest;
  it('pairs each run of a page with its total return', () => {
    expect(choicesOfPage({ rows: [run(3), run(1)], total_returns: ['0.15', null] })).toEqual([
      { run: run(3), totalReturn: '0.15' },
      { run: run(1), totalReturn: null },
    ]);
  });

  const choice = (id: number): RunChoice => ({ run: run(id), totalReturn: null });
  const ids = (choices: RunChoice[]) => choices.map((shown) => shown.run.id);
  // [case, found ids, chosen id, listed ids]
  const cases: [string, number[], number | null, number[]][] = [
    ['nothing chosen', [5, 4], null, [5, 4]],
    ['the chosen run among those found stays in its place', [5, 4, 2], 4, [5, 4, 2]],
    ['a chosen run the search no longer finds comes first', [5, 4], 9, [9, 5, 4]],
    ['a search finding nothing keeps the chosen run alone', [], 9, [9]],
    ['nothing found, nothing chosen', [], null, []],
  ];
  it.each(cases)('%s', (_label, found, chosen, expected) => {
    expect(ids(shownChoices(found.map(choice), chosen === null ? null : choice(chosen)))).toEqual(expected);
  });
});
