// Axis ticks of the charts: money on the equity axis, shortened in the units its currency reads
// naturally (万 and 億 for yen; K, M and B otherwise), the equity axis's range fitted to its values,
// dates as month and day (with the year once the axis spans more than a year), and the few dates a
// long date axis offers as labels.
import { i18n } from '../i18n';
import { numberLocale } from '../format/labels';

function grouped(value: number): string {
  return new Intl.NumberFormat(numberLocale()).format(value);
}

// The decimals a shortened tick needs so that ticks `step` apart read exactly in units of `unit` (ticks
// 25,000 yen apart read 1002.5 and 1005 as 1002.5 and 1005.0 万): `least` at the coarsest, at most 4.
function unitDigits(unit: number, step: number | undefined, least: number): number {
  if (step === undefined || !(step > 0)) return least;
  const units = step / unit;
  for (let digits = least; digits < 4; digits += 1) {
    const scaled = units * 10 ** digits;
    if (Math.abs(scaled - Math.round(scaled)) < 1e-6 * Math.max(1, scaled)) return digits;
  }
  return 4;
}

function shortened(value: number, unit: number, step: number | undefined, least: number): string {
  return (value / unit).toFixed(unitDigits(unit, step, least));
}

// equityAxisTick(15000000, '¥') is `chart.yAxisMan` with 1500; equityAxisTick(2500000, '$') is "$2.5M".
// `step`, the distance between the axis's ticks, adds the decimals that the ticks need.
export function equityAxisTick(value: number, symbol = '¥', step?: number): string {
  const size = Math.abs(value);
  if (symbol !== '¥' && symbol !== '') {
    if (size >= 1e9) return `${symbol}${shortened(value, 1e9, step, 1)}B`;
    if (size >= 1e6) return `${symbol}${shortened(value, 1e6, step, 1)}M`;
    if (size >= 1e3) return `${symbol}${shortened(value, 1e3, step, 1)}K`;
    return symbol + grouped(value);
  }
  if (size >= 1e8) return i18n.t('chart.yAxisOku', { value: shortened(value, 1e8, step, 1) });
  if (size >= 1e4) return i18n.t('chart.yAxisMan', { value: shortened(value, 1e4, step, 0) });
  return grouped(value);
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
