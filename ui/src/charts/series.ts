// The series the result charts draw, computed from a run's stored lists: the equity points with the
// benchmark matched by date, the drawdown against the running peak, and the return of each calendar
// year. Decimal texts become numbers here, for display only; a text that is no number stays NaN and
// the chart draws no point for it.

export interface EquityPoint {
  index: number;
  date: string;
  value: number;
  benchmark?: number;
}

export interface DrawdownPoint {
  index: number;
  date: string;
  drawdown: number;
}

export interface AnnualPoint {
  year: string;
  returnPct: number;
}

function pointDate(dates: readonly string[] | undefined, index: number): string {
  return dates?.[index] ?? String(index);
}

// True when both lists hold the same `count` distinct date texts in the same order (a date given twice
// would make the match by date take its last benchmark value).
function sameDates(dates: readonly string[], benchmarkDates: readonly string[], count: number): boolean {
  if (dates.length < count || benchmarkDates.length !== count) return false;
  for (let i = 0; i < count; i += 1) {
    if (dates[i] !== benchmarkDates[i] || (i > 0 && !(dates[i] > dates[i - 1]))) return false;
  }
  return true;
}

// One point per equity value. A benchmark value joins the equity point of the same date text; equity
// points on other dates (or without dates) get none.
export function equityPoints(
  equity: readonly string[],
  dates?: readonly string[],
  benchmark?: readonly string[],
  benchmarkDates?: readonly string[],
): EquityPoint[] {
  // The usual run: the benchmark on the very dates of the equity, position by position; each point
  // then takes the benchmark value at its own position, as the match by date would give it.
  if (benchmark && benchmarkDates && dates && sameDates(dates, benchmarkDates, equity.length)) {
    return equity.map((value, index) => {
      const point: EquityPoint = { index, date: dates[index], value: Number(value) };
      if (index < benchmark.length) point.benchmark = Number(benchmark[index]);
      return point;
    });
  }
  const byDate = new Map<string, number>();
  if (benchmark && benchmarkDates) {
    benchmark.forEach((value, i) => {
      const date = benchmarkDates[i];
      if (date !== undefined) byDate.set(date, Number(value));
    });
  }
  return equity.map((value, index) => {
    const point: EquityPoint = { index, date: pointDate(dates, index), value: Number(value) };
    if (byDate.size > 0) {
      const matched = byDate.get(point.date);
      if (matched !== undefined) point.benchmark = matched;
    }
    return point;
  });
}

// The percent below the highest value so far at each point (zero or negative). The peak starts at the
// first value; while it is 0 the drawdown is 0.
export function drawdownSeries(equity: readonly string[], dates?: readonly string[]): DrawdownPoint[] {
  if (equity.length === 0) return [];
  const values = equity.map(Number);
  let peak = values[0] ?? 0;
  return values.map((value, index) => {
    peak = Math.max(peak, value);
    return { index, date: pointDate(dates, index), drawdown: peak === 0 ? 0 : ((value - peak) / peak) * 100 };
  });
}

// Rounds to hundredths, a half upwards, after cutting the binary number to 15 significant digits:
// 1.005 (stored as 1.00499999999999989...) counts as 1.005 and gives 1.01; -1.005 gives -1.00.
export function roundHundredthsHalfUp(value: number): number {
  if (!Number.isFinite(value)) return value;
  const [mantissa, exponent = '0'] = value.toPrecision(15).split('e');
  // Moving the decimal point in the text keeps the cut value exact; a half is then exact in binary.
  const hundredths = Number(`${mantissa}e${Number(exponent) + 2}`);
  return Math.round(hundredths) / 100 + 0;
}

// The return of every calendar year in percent, years ascending. A year is measured from the last
// value of the year before it (the first year from its own first value) to its own last value.
export function annualReturns(equity: readonly string[], dates: readonly string[]): AnnualPoint[] {
  if (equity.length === 0 || dates.length === 0) return [];
  const years = new Map<string, { first: number; last: number }>();
  equity.forEach((text, i) => {
    const date = dates[i];
    if (date === undefined) return;
    const year = date.slice(0, 4);
    const value = Number(text);
    const seen = years.get(year);
    if (seen) seen.last = value;
    else years.set(year, { first: value, last: value });
  });
  const ordered = [...years.keys()].sort();
  let previousLast: number | undefined;
  return ordered.map((year) => {
    const { first, last } = years.get(year)!;
    const base = previousLast ?? first;
    previousLast = last;
    return { year, returnPct: base === 0 ? 0 : roundHundredthsHalfUp(((last - base) / base) * 100) };
  });
}
