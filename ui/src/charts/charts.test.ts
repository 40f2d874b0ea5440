import { beforeEach, describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import { csvField, equityCurveCsv, equityCurveFileName } from './csv';
import { annualReturns, drawdownSeries, equityPoints, roundHundredthsHalfUp } from './series';
import { dateAxisTicks, equityAxisTick, shortDateTick } from './ticks';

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
  // [value, symbol, language, expected]
  const cases: [number, string, string, string][] = [
    [15000000, '¥', 'en', '1500×10K'],
    [15000000, '¥', 'ja', '1500万'],
    [250000000, '¥', 'ja', '2.5億'],
    [100000000, '¥', 'en', '1.0×100M'],
    [9999, '¥', 'ja', '9,999'],
    [10000, '¥', 'ja', '1万'],
    [2500000, '$', 'en', '$2.5M'],
    [950, '$', 'en', '$950'],
    [1500, '$', 'en', '$1.5K'],
    [3200000000, '$', 'en', '$3.2B'],
  ];
  it.each(cases)('%d with %s in %s', async (value, symbol, language, expected) => {
    await i18n.changeLanguage(language);
    expect(equityAxisTick(value, symbol)).toBe(expected);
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
