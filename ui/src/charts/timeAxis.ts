// The numeric time axis of the result charts: each point's x is the day of its date (days since
// 1970-01-01), so the axis scales numbers instead of laying out one category per date. A series whose
// dates are missing, unreadable or out of order is laid out by position instead, and reads its stored
// date texts (or the position) back for its labels.

const MS_PER_DAY = 86_400_000;

// The digits of `text` from `from` to `to` as a number; NaN when any is no digit.
function digits(text: string, from: number, to: number): number {
  let value = 0;
  for (let i = from; i < to; i += 1) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return NaN;
    value = value * 10 + digit;
  }
  return value;
}

const DAYS_IN_MONTH = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

// The day number of a "YYYY-MM-DD" text; NaN for any other text (2023-02-29 included). Read digit by
// digit: a long curve's every date passes here.
export function dayOfDate(text: string | undefined): number {
  if (text === undefined || text.length !== 10 || text[4] !== '-' || text[7] !== '-') return NaN;
  const year = digits(text, 0, 4);
  const month = digits(text, 5, 7);
  const day = digits(text, 8, 10);
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= DAYS_IN_MONTH[month - 1])) return NaN;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  if (month === 2 && day === 29 && !leap) return NaN;
  return Date.UTC(year, month - 1, day) / MS_PER_DAY;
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

// The x values an axis labels (and lines in the grid): `count` spread evenly over the axis's span, each
// on the point nearest to its place, the first and the last point among them; every x of a series of
// no more points.
export function timeTicks(xs: readonly number[], count: number): number[] {
  if (xs.length <= count) return [...xs];
  const intervals = Math.max(1, count - 1);
  const from = xs[0];
  const span = xs[xs.length - 1] - from;
  const ticks: number[] = [];
  let at = 0;
  for (let k = 0; k <= intervals; k += 1) {
    const place = from + (span * k) / intervals;
    while (at + 1 < xs.length && Math.abs(xs[at + 1] - place) <= Math.abs(xs[at] - place)) at += 1;
    if (ticks[ticks.length - 1] !== xs[at]) ticks.push(xs[at]);
  }
  return ticks;
}
