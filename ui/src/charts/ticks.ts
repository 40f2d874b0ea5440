// Axis ticks of the charts: money on the equity axis, shortened in the units a trader writes in the
// page's language (万 and 億 for yen on a Japanese page; K, M and B otherwise), the equity axis's range fitted to its values,
// dates as month and day (with the year once the axis spans more than a year), and the few dates a
// long date axis offers as labels.
import { i18n } from '../i18n';
import { numberLocale } from '../format/labels';

function grouped(value: number): string {
  return new Intl.NumberFormat(numberLocale()).format(value);
}

// The count of `unit`s a shortened tick shows. With `step`, the distance between the axis's ticks, it
// has the decimals that make ticks `step` apart read exactly (ticks 25,000 yen apart read 1002.5 and
// 1005 as 1002.5 and 1005.0 万), at most 4; without it, one decimal, dropped when it is 0 (1.5, 10).
function unitCount(size: number, unit: number, step: number | undefined): string {
  if (step === undefined || !(step > 0)) return (size / unit).toFixed(1).replace(/\.0$/, '');
  const units = step / unit;
  let digits = 0;
  while (digits < 4 && Math.abs(units * 10 ** digits - Math.round(units * 10 ** digits)) >= 1e-6 * Math.max(1, units * 10 ** digits)) digits += 1;
  return (size / unit).toFixed(digits);
}

// The money sign, then the value in `unit`s followed by the unit's name ("¥1.5M", "¥1500万"); the minus
// in front of the sign, as money is written.
function shortened(value: number, symbol: string, unit: number, step: number | undefined, name: (count: string) => string): string {
  return `${value < 0 ? '-' : ''}${symbol}${name(unitCount(Math.abs(value), unit, step))}`;
}

function plain(value: number, symbol: string): string {
  return `${value < 0 ? '-' : ''}${symbol}${grouped(Math.abs(value))}`;
}

// An equity axis tick as a trader writes money: the currency sign, then thousands (K), millions (M) and
// billions (B); yen on a Japanese page in 万 and 億 instead. equityAxisTick(15000000, '¥') reads
// "¥15M" in English and "¥1500万" in Japanese; equityAxisTick(2500000, '$') is "$2.5M".
// `step`, the distance between the axis's ticks, adds the decimals that the ticks need.
export function equityAxisTick(value: number, symbol = '¥', step?: number): string {
  const size = Math.abs(value);
  if ((symbol === '¥' || symbol === '') && numberLocale() === 'ja-JP') {
    if (size >= 1e8) return shortened(value, symbol, 1e8, step, (count) => i18n.t('chart.yAxisOku', { value: count }));
    if (size >= 1e4) return shortened(value, symbol, 1e4, step, (count) => i18n.t('chart.yAxisMan', { value: count }));
    return plain(value, symbol);
  }
  if (size >= 1e9) return shortened(value, symbol, 1e9, step, (count) => `${count}B`);
  if (size >= 1e6) return shortened(value, symbol, 1e6, step, (count) => `${count}M`);
  if (size >= 1e3) return shortened(value, symbol, 1e3, step, (count) => `${count}K`);
  return plain(value, symbol);
}

// A tick of an axis in percent (the value already times 100): up to two decimals, trailing zeros
// dropped, so that a shallow drawdown's ticks -0.05 and -0.1 read "-0.05%" and "-0.1%" rather than
// all "0%"; "-0" reads "0%".
export function percentAxisTick(value: number): string {
  const text = String(Number(value.toFixed(2)));
  return `${text === '-0' ? '0' : text}%`;
}

export interface EquityAxis {
  domain: [number, number];
  ticks: number[];
  step: number;
}

// The round distance (1, 2, 2.5 or 5 times a power of ten) that splits `span` into at most
// `intervals` parts.
export function niceStep(span: number, intervals = 4): number {
  const raw = span / intervals;
  const magnitude = 10 ** Math.floor(Math.log10(raw));
  for (const factor of [1, 2, 2.5, 5]) if (factor * magnitude >= raw * (1 - 1e-12)) return factor * magnitude;
  return 10 * magnitude;
}

// The equity axis fitted to the values it draws (the equity and the benchmark together): their lowest
// and highest with 5 % of the range as margin, widened to round ticks; never below zero for values that
// are not. A flat series gets 1 % of its value either side. undefined when no value is finite.
export function equityAxis(values: readonly number[]): EquityAxis | undefined {
  let low = Infinity;
  let high = -Infinity;
  for (const value of values) {
    if (!Number.isFinite(value)) continue;
    if (value < low) low = value;
    if (value > high) high = value;
  }
  if (low > high) return undefined;
  const margin = high > low ? (high - low) * 0.05 : Math.abs(low) * 0.01 || 1;
  let from = low - margin;
  const to = high + margin;
  if (low >= 0 && from < 0) from = 0;
  // The round step of four to six intervals whose ticks enclose the range most tightly.
  let best: { first: number; last: number; step: number } | undefined;
  for (const intervals of [4, 5, 6]) {
    const step = niceStep(to - from, intervals);
    const first = Math.floor(from / step + 1e-9);
    const last = Math.ceil(to / step - 1e-9);
    if (best === undefined || (last - first) * step < (best.last - best.first) * best.step) best = { first, last, step };
  }
  const { first, last, step } = best!;
  const ticks: number[] = [];
  // Multiples of the step, each rounded back to the digits the step has (0.1 * 3 reads 0.3).
  for (let i = first; i <= last; i += 1) ticks.push(Number((i * step).toPrecision(12)));
  return { domain: [ticks[0], ticks[ticks.length - 1]], ticks, step };
}

// "2024-03-15" reads "03/15"; a text without three "-"-separated parts stays as it is.
export function shortDateTick(text: string): string {
  const parts = String(text).split('-');
  return parts.length >= 3 ? `${parts[1]}/${parts[2]}` : text;
}

// "2024-03-15" reads "2024/03/15"; other texts stay as they are.
export function fullDateTick(text: string): string {
  const parts = String(text).split('-');
  return parts.length >= 3 ? `${parts[0]}/${parts[1]}/${parts[2]}` : text;
}

// "2024-03-15" reads "2024/03"; other texts stay as they are.
export function monthDateTick(text: string): string {
  const parts = String(text).split('-');
  return parts.length >= 3 ? `${parts[0]}/${parts[1]}` : text;
}

function dayNumber(text: string | undefined): number {
  return text === undefined ? NaN : Date.parse(`${text}T00:00:00Z`) / 86400000;
}

// The tick text of a date axis from its first to its last date: month and day within a year; over a
// year the year too, with the day while neighbouring ticks may share a month (up to three years), by
// month beyond. Dates that do not read keep the short form.
export function dateTickFormatter(dates: readonly string[]): (text: string) => string {
  const days = dayNumber(dates[dates.length - 1]) - dayNumber(dates[0]);
  if (!(days > 366)) return shortDateTick;
  return days > 3 * 366 ? monthDateTick : fullDateTick;
}

// The tick candidates of a date axis over a long series: at most `count` evenly spaced values, the
// first and the last among them; undefined (every value) for a short series. Every point is still
// drawn; only the labels the axis tries to place, and measures, are fewer. The grid takes the same
// values for its vertical lines (left to itself it would measure a label for every bar).
export function dateAxisTicks(values: readonly string[], count = 24): string[] | undefined {
  if (values.length <= count) return undefined;
  const step = Math.ceil((values.length - 1) / (count - 1));
  const ticks: string[] = [];
  for (let i = 0; i < values.length - 1; i += step) ticks.push(values[i]);
  ticks.push(values[values.length - 1]);
  return ticks;
}
