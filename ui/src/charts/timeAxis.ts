// The numeric time axis of the result charts: each point's x is the day of its date (days since
// 1970-01-01), so the axis scales numbers instead of laying out one category per date. A series whose
// dates are missing, unreadable or out of order is laid out by position instead, and reads its stored
// date texts (or the position) back for its labels.

const MS_PER_DAY = 86_400_000;

// The day number of a "YYYY-MM-DD" text; NaN for any other text.
export function dayOfDate(text: string | undefined): number {
  if (text === undefined || text.length !== 10 || text[4] !== '-' || text[7] !== '-') return NaN;
  const year = Number(text.slice(0, 4));
  const month = Number(text.slice(5, 7));
  const day = Number(text.slice(8, 10));
  if (!Number.isInteger(year) || !Number.isInteger(month) || !Number.isInteger(day)) return NaN;
  if (month < 1 || month > 12 || day < 1 || day > 31) return NaN;
  const time = Date.UTC(year, month - 1, day);
  // Date.UTC rolls 2023-02-30 over into March: such a text is no date.
  if (new Date(time).getUTCDate() !== day) return NaN;
  return time / MS_PER_DAY;
}

// "YYYY-MM-DD" of a day number.
export function dateOfDay(day: number): string {
  return new Date(day * MS_PER_DAY).toISOString().slice(0, 10);
}

export interface TimeAxis {
  // The x of each point, ascending.
  xs: number[];
  // The date text an x stands for (the position's text when there is no date).
  label: (x: number) => string;
}

export function timeAxis(dates: readonly string[] | undefined, count: number): TimeAxis {
  const days: number[] = [];
  let byDay = dates !== undefined && dates.length >= count;
  for (let i = 0; byDay && i < count; i += 1) {
    const day = dayOfDate(dates![i]);
    if (!(day > (days[i - 1] ?? -Infinity))) byDay = false;
    days.push(day);
  }
  if (byDay) return { xs: days, label: dateOfDay };
  return {
    xs: Array.from({ length: count }, (_, i) => i),
    label: (x) => dates?.[x] ?? String(x),
  };
}

// The x values a long axis offers as labels (and grid lines): at most `count`, evenly spaced among the
// points, the first and the last among them; every point's x for a short series.
export function timeTicks(xs: readonly number[], count = 24): number[] {
  if (xs.length <= count) return [...xs];
  const step = Math.ceil((xs.length - 1) / (count - 1));
  const ticks: number[] = [];
  for (let i = 0; i < xs.length - 1; i += step) ticks.push(xs[i]);
  ticks.push(xs[xs.length - 1]);
  return ticks;
}
