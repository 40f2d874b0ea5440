import { beforeEach, describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import { csvField, equityCurveCsv, equityCurveFileName } from './csv';
import { annualReturns, drawdownSeries, equityPoints, roundHundredthsHalfUp } from './series';
import { dateAxisTicks, dateTickFormatter, equityAxis, equityAxisTick, niceStep, percentAxisTick, shortDateTick } from './ticks';

beforeEach(async () => {
  await i18n.changeLanguage('en');
});

describe('drawdownSeries', () => {
  // [equity, expected drawdowns]
  const cases: [string[], number[]][] = [
    [['100', '120', '90'], [0, 0, -25]],
    [['100', '110', '121'], [0, 0, 0]],
    [[], []],
    [['0', '0', '10', '5'], [0, 0, 0, -50]],
  ];
  it.each(cases)('%j', (equity, expected) => {
    expect(drawdownSeries(equity).map((point) => point.drawdown)).toEqual(expected);
  });

  it('dates each point, or numbers it when there are no dates', () => {
    expect(drawdownSeries(['1', '2'], ['2024-01-04', '2024-01-05']).map((p) => p.date)).toEqual(['2024-01-04', '2024-01-05']);
    expect(drawdownSeries(['1', '2']).map((p) => p.date)).toEqual(['0', '1']);
  });
});

describe('annualReturns', () => {
  // [equity, dates, expected]
  const cases: [string, string[], string[], { year: string; returnPct: number }[]][] = [
    ['each year from the last value of the one before', ['100', '110', '121'], ['2022-01-03', '2022-12-30', '2023-12-29'],
      [{ year: '2022', returnPct: 10 }, { year: '2023', returnPct: 10 }]],
    ['one year', ['100', '90'], ['2024-01-04', '2024-06-28'], [{ year: '2024', returnPct: -10 }]],
    ['no curve', [], ['2024-01-04'], []],
    ['no dates', ['100'], [], []],
    ['a base of 0', ['0', '50', '60'], ['2022-01-03', '2022-12-30', '2023-03-01'], [{ year: '2022', returnPct: 0 }, { year: '2023', returnPct: 20 }]],
    ['positions without a date are left out', ['100', '200', '300'], ['2022-01-03', '2022-06-01'], [{ year: '2022', returnPct: 100 }]],
    ['years in text order', ['100', '110'], ['2023-01-02', '2022-01-03'], [{ year: '2022', returnPct: 0 }, { year: '2023', returnPct: -9.09 }]],
  ];
  it.each(cases)('%s', (_name, equity, dates, expected) => {
    expect(annualReturns(equity, dates)).toEqual(expected);
  });

  // [value, rounded]: a half of a hundredth goes up, also where the binary value lies just below it.
  const rounding: [number, number][] = [
    [1.005, 1.01],
    [-1.005, -1],
    [2.675, 2.68],
    [10.004999, 10],
    [0.125, 0.13],
    [-0.001, 0],
    [123456.785, 123456.79],
  ];
  it.each(rounding)('rounds %d to %d', (value, expected) => {
    expect(roundHundredthsHalfUp(value)).toBe(expected);
  });
});

describe('equityPoints', () => {
  it('joins benchmark values by date text only and leaves other points without one', () => {
    const points = equityPoints(['100', '101', '102'], ['2024-01-04', '2024-01-05', '2024-01-09'], ['50', '51', '9'], ['2024-01-05', '2024-01-09']);
    expect(points).toEqual([
      { index: 0, date: '2024-01-04', value: 100 },
      { index: 1, date: '2024-01-05', value: 101, benchmark: 50 },
      { index: 2, date: '2024-01-09', value: 102, benchmark: 51 },
    ]);
  });

  it('has no benchmark without benchmark dates, and numbers points without dates', () => {
    expect(equityPoints(['1', '2'], undefined, ['3', '4'])).toEqual([
      { index: 0, date: '0', value: 1 },
      { index: 1, date: '1', value: 2 },
    ]);
  });
});

describe('equityAxisTick', () => {
  // [value, symbol, language, expected]: money as a trader writes it, the sign first.
  const cases: [number, string, string, string][] = [
    [15000000, '¥', 'en', '¥15M'],
    [5000000, '¥', 'en', '¥5M'],
    [15000000, '¥', 'ja', '¥1500万'],
    [500000, '¥', 'ja', '¥50万'],
    [500000000, '¥', 'ja', '¥5億'],
    [250000000, '¥', 'ja', '¥2.5億'],
    [100000000, '¥', 'en', '¥100M'],
    [2500000000, '¥', 'en', '¥2.5B'],
    [9999, '¥', 'ja', '¥9,999'],
    [9999, '¥', 'en', '¥10K'],
    [950, '¥', 'en', '¥950'],
    [10000, '¥', 'ja', '¥1万'],
    [0, '¥', 'ja', '¥0'],
    [2500000, '$', 'en', '$2.5M'],
    [1200000, '$', 'ja', '$1.2M'],
    [950, '$', 'en', '$950'],
    [1500, '$', 'en', '$1.5K'],
    [3200000000, '$', 'en', '$3.2B'],
    [-1500, '$', 'en', '-$1.5K'],
  ];
  it.each(cases)('%d with %s in %s', async (value, symbol, language, expected) => {
    await i18n.changeLanguage(language);
    expect(equityAxisTick(value, symbol)).toBe(expected);
  });

  // [value, symbol, step, language, expected]: the step gives every tick the decimals its neighbours need.
  const stepped: [number, string, number, string, string][] = [
    [10025000, '¥', 25000, 'ja', '¥1002.5万'],
    [10050000, '¥', 25000, 'ja', '¥1005.0万'],
    [10000000, '¥', 1000000, 'ja', '¥1000万'],
    [125000000, '¥', 2500000, 'ja', '¥1.250億'],
    [-15000000, '¥', 5000000, 'ja', '-¥1500万'],
    [10000000, '¥', 5000000, 'en', '¥10M'],
    [12500000, '¥', 2500000, 'en', '¥12.5M'],
    [10000000, '¥', 2500000, 'en', '¥10.0M'],
    [2520000, '$', 20000, 'en', '$2.52M'],
    [2500000, '$', 500000, 'en', '$2.5M'],
    [3000000, '$', 500000, 'en', '$3.0M'],
    [10001500, '$', 500, 'en', '$10.0015M'],
  ];
  it.each(stepped)('%d with %s every %d in %s', async (value, symbol, step, language, expected) => {
    await i18n.changeLanguage(language);
    expect(equityAxisTick(value, symbol, step)).toBe(expected);
  });
});

describe('percentAxisTick', () => {
  // A shallow drawdown's ticks stay apart; whole and half steps keep no trailing zeros.
  it.each([
    [-0.05, '-0.05%'],
    [-0.1, '-0.1%'],
    [-0.15000000000000002, '-0.15%'],
    [0, '0%'],
    [-0.001, '0%'],
    [-15, '-15%'],
    [60, '60%'],
    [0.30000000000000004, '0.3%'],
  ])('%d', (value, expected) => {
    expect(percentAxisTick(value)).toBe(expected);
  });
});

describe('niceStep', () => {
  const cases: [number, number][] = [[100, 25], [1, 0.25], [7, 2], [3e6, 1e6], [45, 20], [4, 1]];
  it.each(cases)('a span of %d', (span, expected) => {
    expect(niceStep(span)).toBe(expected);
  });
});

describe('equityAxis', () => {
  // [case, values (equity and benchmark together), ticks]; the domain runs from the first tick to the last.
  const cases: [string, number[], number[]][] = [
    ['a long curve high above zero fills the axis', [80e6, 100e6, 92e6], [75e6, 80e6, 85e6, 90e6, 95e6, 100e6, 105e6]],
    ['a small move fits its own range', [10_000_000, 10_080_000], [9_980_000, 10_000_000, 10_020_000, 10_040_000, 10_060_000, 10_080_000, 10_100_000]],
    ['a flat curve gets a band around it', [1_000_000, 1_000_000], [990_000, 995_000, 1_000_000, 1_005_000, 1_010_000]],
    ['a curve from near zero stays above zero', [100, 5000], [0, 2000, 4000, 6000]],
    ['a benchmark below the equity widens the range', [1000, 1200, 700], [600, 700, 800, 900, 1000, 1100, 1200, 1300]],
    ['unreadable values are passed over', [NaN, 1000, 2000, Infinity], [800, 1000, 1200, 1400, 1600, 1800, 2000, 2200]],
  ];
  it.each(cases)('%s', (_label, values, ticks) => {
    const axis = equityAxis(values)!;
    const finite = values.filter(Number.isFinite);
    expect(axis.ticks[0]).toBeLessThanOrEqual(Math.min(...finite));
    expect(axis.ticks.at(-1)).toBeGreaterThanOrEqual(Math.max(...finite));
    expect(axis.domain).toEqual([axis.ticks[0], axis.ticks.at(-1)]);
    expect(axis.ticks).toEqual(ticks);
  });
  it('has no axis without a finite value', () => {
    expect(equityAxis([NaN])).toBeUndefined();
    expect(equityAxis([])).toBeUndefined();
  });
});

describe('dateTickFormatter', () => {
  // [case, first date, last date, tick, expected]
  const cases: [string, string, string, string, string][] = [
    ['within a year, month and day', '2023-01-04', '2023-12-29', '2023-06-01', '06/01'],
    ['exactly a leap year', '2024-01-01', '2024-12-31', '2024-06-01', '06/01'],
    ['over a year, the year and the day', '2022-01-04', '2023-02-27', '2022-11-13', '2022/11/13'],
    ['three years, still the day', '2020-01-01', '2022-12-31', '2021-03-05', '2021/03/05'],
    ['twenty years, year and month', '2004-08-19', '2024-08-19', '2011-01-03', '2011/01'],
    ['no dates, the short form', 'x', 'y', '2024-03-15', '03/15'],
  ];
  it.each(cases)('%s', (_label, first, last, tick, expected) => {
    expect(dateTickFormatter([first, '2000-01-01', last])(tick)).toBe(expected);
  });
});

describe('shortDateTick', () => {
  const cases: [string, string][] = [
    ['2024-03-15', '03/15'],
    ['2024-03', '2024-03'],
    ['17', '17'],
    ['', ''],
  ];
  it.each(cases)('%j', (text, expected) => {
    expect(shortDateTick(text)).toBe(expected);
  });
});

describe('dateAxisTicks', () => {
  const days = (n: number) => Array.from({ length: n }, (_, i) => `d${i}`);
  it('offers every value of a short series', () => {
    expect(dateAxisTicks(days(24))).toBeUndefined();
  });
  it.each([
    [25, 5, ['d0', 'd6', 'd12', 'd18', 'd24']],
    [5000, 24, undefined],
  ])('thins %d values to at most %d, the first and the last among them', (n, count, expected) => {
    const ticks = dateAxisTicks(days(n), count)!;
    if (expected) expect(ticks).toEqual(expected);
    expect(ticks.length).toBeLessThanOrEqual(count);
    expect([ticks[0], ticks.at(-1)]).toEqual(['d0', `d${n - 1}`]);
  });
});

describe('csvField', () => {
  const cases: [string, string][] = [
    ['plain', 'plain'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['carriage\rreturn', '"carriage\rreturn"'],
    ['', ''],
  ];
  it.each(cases)('%j', (text, expected) => {
    expect(csvField(text)).toBe(expected);
  });
});

describe('the equity chart export', () => {
  it('writes a byte-order mark, the two headings and one line per point, without a final line break', () => {
    const points = [
      { date: '2024-01-04', value: 10000000 },
      { date: '2024-01-05', value: 10012345.5 },
      { date: 'a,b', value: 1e21 },
    ];
    expect(equityCurveCsv(points, { date: '日付', equity: '資産額' })).toBe(
      '\uFEFF日付,資産額\n2024-01-04,10000000\n2024-01-05,10012345.5\n"a,b",1e+21',
    );
  });

  it('is named by the date in UTC', () => {
    // 08:30 on 16 March in Tokyo is still 15 March in UTC.
    expect(equityCurveFileName(new Date('2024-03-16T08:30:00+09:00'))).toBe('equity_curve_2024-03-15.csv');
  });
});
