import { describe, expect, it } from 'vitest';
import { labelledYears, plottedSeries, YEAR_LABEL_SPACING } from './plotted';
import { drawdownSeries, equityPoints } from './series';
import { keptPositions, type CurveValues } from './thinning';
import { dateOfDay, dayOfDate, timeAxis, timeTicks } from './timeAxis';

const range = (count: number) => Array.from({ length: count }, (_, i) => i);
const flat = (count: number, value = 100) => range(count).map(() => value);
const withAt = (values: number[], at: number, value: number) => values.map((v, i) => (i === at ? value : v));
// A repeatable walk: the same numbers on every run.
function walk(count: number, seed = 7): number[] {
  let state = seed;
  let value = 1000;
  return range(count).map(() => {
    state = (state * 1103515245 + 12345) % 2147483648;
    value += (state / 2147483648 - 0.5) * 20;
    return value;
  });
}

describe('keptPositions', () => {
  const cases: [string, number[], CurveValues[], number, (kept: number[]) => void][] = [
    ['a lone spike in a flat curve survives', range(1000), [withAt(flat(1000), 537, 180)], 100, (kept) => expect(kept).toContain(537)],
    ['a lone dip survives beside the spike', range(1000), [withAt(withAt(flat(1000), 537, 180), 538, 20)], 100,
      (kept) => expect(kept).toEqual(expect.arrayContaining([537, 538]))],
    ['the first and the last point survive', range(5000), [walk(5000)], 300, (kept) => {
      expect(kept[0]).toBe(0);
      expect(kept.at(-1)).toBe(4999);
    }],
    ['a curve no longer than the columns is unchanged', range(300), [walk(300)], 300, (kept) => expect(kept).toEqual(range(300))],
    ['a flat curve keeps at most the first and last of each column', range(1000), [flat(1000)], 10, (kept) => expect(kept.length).toBeLessThanOrEqual(20)],
    ['no column keeps more than four points of one curve', range(20000), [walk(20000)], 1000, (kept) => expect(kept.length).toBeLessThanOrEqual(4000)],
    // Columns split the time, not the positions: the eight points before the long gap share the first
    // column, the two after it the second.
    ['columns follow x, not positions', [0, 1, 2, 3, 4, 5, 6, 7, 100, 101], [[5, 1, 9, 2, 5, 5, 7, 3, 8, 5]], 2,
      (kept) => expect(kept).toEqual([0, 1, 2, 7, 8, 9])],
    ['a point that is no number stays, so the line keeps its break', range(1000), [withAt(flat(1000), 400, NaN)], 10,
      (kept) => expect(kept).toContain(400)],
    ['a curve without values on some points needs nothing there', range(1000), [range(1000).map((i) => (i % 2 === 0 ? 50 : undefined))], 10,
      (kept) => expect(kept.every((i) => i % 2 === 0 || i === 999)).toBe(true)],
    ['a second curve keeps its own extremes on the shared columns', range(1000), [flat(1000), withAt(flat(1000), 250, 3)], 10,
      (kept) => expect(kept).toContain(250)],
  ];
  it.each(cases)('%s', (_name, xs, curves, columns, check) => {
    const kept = keptPositions(xs, curves, columns);
    expect([...kept].sort((a, b) => a - b)).toEqual(kept);
    expect(new Set(kept).size).toBe(kept.length);
    check(kept);
  });

  it('keeps in every column the lowest and highest value that all of its points hold', () => {
    const values = walk(20000, 11);
    const columns = 700;
    const kept = new Set(keptPositions(range(20000), [values], columns));
    const column = (i: number) => Math.min(columns - 1, Math.floor((i / 19999) * columns));
    const extremes = (positions: number[]) => {
      const byColumn = new Map<number, [number, number]>();
      for (const i of positions) {
        const [low, high] = byColumn.get(column(i)) ?? [Infinity, -Infinity];
        byColumn.set(column(i), [Math.min(low, values[i]), Math.max(high, values[i])]);
      }
      return byColumn;
    };
    expect(kept.size).toBeLessThan(20000 / 4);
    expect(extremes([...kept])).toEqual(extremes(range(20000)));
  });
});

describe('plottedSeries', () => {
  // 20,000 days: the equity climbs, falls by half over a long drawdown that bottoms on day 6,001,
  // then recovers; the benchmark peaks alone on another day.
  const count = 20000;
  const dates = range(count).map((i) => dateOfDay(10000 + i));
  const equityValues = range(count).map((i) => (i <= 3000 ? 100 + i / 30 : i <= 6001 ? 200 - ((i - 3000) / 3001) * 100 : 100 + (i - 6001) / 100));
  const equity = equityValues.map(String);
  const benchmark = withAt(flat(count, 150), 12345, 400).map(String);
  const points = equityPoints(equity, dates, benchmark, dates);
  const drawdown = drawdownSeries(equity, dates);
  const plotted = plottedSeries(points, drawdown, dates, 800);

  it('draws far fewer points than bars, each chart on the same columns', () => {
    expect(plotted.equity.length).toBeLessThan(count / 4);
    expect(plotted.drawdown.length).toBeLessThan(count / 4);
    const column = (x: number) => Math.min(799, Math.floor(((x - 10000) / (count - 1)) * 800));
    const columns = (points: { x: number }[]) => new Set(points.map((point) => column(point.x)));
    expect(columns(plotted.drawdown)).toEqual(columns(plotted.equity));
  });

  it('keeps the deepest drawdown, the benchmark peak and both ends with their stored dates and values', () => {
    const deepest = Math.min(...drawdown.map((point) => point.drawdown));
    expect(Math.min(...plotted.drawdown.map((point) => point.drawdown))).toBe(deepest);
    expect(plotted.drawdown.find((point) => point.drawdown === deepest)?.date).toBe(dates[6001]);
    expect(plotted.equity.find((point) => point.index === 12345)).toMatchObject({ date: dates[12345], value: equityValues[12345], benchmark: 400 });
    expect(plotted.equity[0]).toMatchObject({ index: 0, date: dates[0], x: 10000 });
    expect(plotted.equity.at(-1)).toMatchObject({ index: count - 1, date: dates[count - 1], x: 10000 + count - 1 });
  });

  it('labels an x with the date it stands for, one label per 90 pixels', () => {
    expect(plotted.ticks).toHaveLength(Math.floor(800 / 90) + 1);
    expect(plotted.ticks[0]).toBe(10000);
    expect(plotted.ticks.at(-1)).toBe(10000 + count - 1);
    expect(plotted.label(plotted.ticks[0])).toBe(dates[0]);
  });
});

describe('dayOfDate', () => {
  const cases: [string | undefined, number][] = [
    ['1970-01-01', 0],
    ['1970-01-02', 1],
    ['2024-02-29', 19782],
    ['1969-12-31', -1],
    ['2023-02-29', NaN],
    ['2024-13-01', NaN],
    ['2024-3-15', NaN],
    ['2024/03/15', NaN],
    ['', NaN],
    [undefined, NaN],
  ];
  it.each(cases)('%j', (text, day) => {
    expect(dayOfDate(text)).toBe(day);
    if (!Number.isNaN(day)) expect(dateOfDay(day)).toBe(text);
  });
});

describe('timeAxis', () => {
  const cases: [string, string[] | undefined, number, number[], string[]][] = [
    ['dates ascending: their days', ['2024-03-14', '2024-03-15', '2024-03-18'], 3, [19796, 19797, 19800], ['2024-03-14', '2024-03-15', '2024-03-18']],
    ['a date twice: positions, labelled by the stored texts', ['2024-03-15', '2024-03-15'], 2, [0, 1], ['2024-03-15', '2024-03-15']],
    ['dates out of order: positions', ['2024-03-15', '2024-03-14'], 2, [0, 1], ['2024-03-15', '2024-03-14']],
    ['an unreadable date: positions', ['2024-03-15', 'later'], 2, [0, 1], ['2024-03-15', 'later']],
    ['fewer dates than points: positions, the rest by number', ['2024-03-15'], 2, [0, 1], ['2024-03-15', '1']],
    ['no dates: positions by number', undefined, 3, [0, 1, 2], ['0', '1', '2']],
  ];
  it.each(cases)('%s', (_name, dates, count, xs, labels) => {
    const axis = timeAxis(dates, count);
    expect(axis.xs).toEqual(xs);
    expect(axis.xs.map(axis.label)).toEqual(labels);
  });
});

describe('timeTicks', () => {
  const cases: [string, number[], number, number[]][] = [
    ['a series of no more points: every x', [5, 6, 9], 3, [5, 6, 9]],
    ['evenly over positions that are evenly spaced', range(10), 4, [0, 3, 6, 9]],
    ['evenly over the span, the last interval as wide as the others', range(11), 3, [0, 5, 10]],
    ['evenly over time, not positions: a gap in the dates', [0, 1, 2, 3, 4, 5, 6, 7, 100], 3, [0, 7, 100]],
    ['places nearer to one point than the next take it once', [0, 1, 100], 2, [0, 100]],
  ];
  it.each(cases)('%s', (_name, xs, count, ticks) => expect(timeTicks(xs, count)).toEqual(ticks));
});

describe('equityPoints, the benchmark on the equity\'s own dates', () => {
  const [d1, d2, d3, d4] = ['2024-03-14', '2024-03-15', '2024-03-18', '2024-03-19'];
  const cases: [string, string[], string[], string[], (number | undefined)[]][] = [
    ['the same dates: each position its own value', [d1, d2, d3], ['1', '2', '3'], [d1, d2, d3], [1, 2, 3]],
    ['fewer benchmark values than dates', [d1, d2, d3], ['1', '2'], [d1, d2, d3], [1, 2, undefined]],
    ['a date given twice takes its last benchmark value', [d1, d1, d2], ['1', '2', '3'], [d1, d1, d2], [2, 2, 3]],
    ['benchmark dates a day later match by date', [d1, d2, d3], ['1', '2', '3'], [d2, d3, d4], [undefined, 1, 2]],
  ];
  it.each(cases)('%s', (_name, dates, benchmark, benchmarkDates, expected) => {
    const points = equityPoints(['10', '11', '12'], dates, benchmark, benchmarkDates);
    expect(points.map((point) => point.benchmark)).toEqual(expected);
    expect(points.map((point) => point.date)).toEqual(dates);
  });
});

describe('labelledYears', () => {
  const years = (count: number) => range(count).map((i) => String(1970 + i));
  // [years, width, expected]
  const cases: [string[], number, string[]][] = [
    [years(3), 1000, ['1970', '1971', '1972']],
    [[], 1000, []],
    // 25 labels of 40 pixels fill 1,000 exactly.
    [years(25), 1000, years(25)],
    // 26 do not: every second, back from the last.
    [years(26), 1000, years(26).filter((_, i) => i % 2 === 1)],
    // 80 over 400 pixels: every eighth.
    [years(80), 400, ['1977', '1985', '1993', '2001', '2009', '2017', '2025', '2033', '2041', '2049']],
  ];
  it.each(cases)('%j over %d pixels', (all, width, expected) => {
    const labelled = labelledYears(all, width);
    expect(labelled).toEqual(expected);
    if (all.length > 0) expect(labelled.at(-1)).toBe(all.at(-1));
    expect(labelled.length * YEAR_LABEL_SPACING).toBeLessThanOrEqual(Math.max(width, YEAR_LABEL_SPACING));
  });
});
