// Axis ticks of the charts: money on the equity axis, shortened in the units its currency reads
// naturally (万 and 億 for yen; K, M and B otherwise), dates as month and day, and the few dates a
// long date axis offers as labels.
import { i18n } from '../i18n';
import { numberLocale } from '../format/labels';

function grouped(value: number): string {
  return new Intl.NumberFormat(numberLocale()).format(value);
}

// equityAxisTick(15000000, '¥') is `chart.yAxisMan` with 1500; equityAxisTick(2500000, '$') is "$2.5M".
export function equityAxisTick(value: number, symbol = '¥'): string {
  if (symbol !== '¥' && symbol !== '') {
    if (value >= 1e9) return `${symbol}${(value / 1e9).toFixed(1)}B`;
    if (value >= 1e6) return `${symbol}${(value / 1e6).toFixed(1)}M`;
    if (value >= 1e3) return `${symbol}${(value / 1e3).toFixed(1)}K`;
    return symbol + grouped(value);
  }
  if (value >= 1e8) return i18n.t('chart.yAxisOku', { value: (value / 1e8).toFixed(1) });
  if (value >= 1e4) return i18n.t('chart.yAxisMan', { value: String(Math.round(value / 1e4)) });
  return grouped(value);
}

// "2024-03-15" reads "03/15"; a text without three "-"-separated parts stays as it is.
export function shortDateTick(text: string): string {
  const parts = String(text).split('-');
  return parts.length >= 3 ? `${parts[1]}/${parts[2]}` : text;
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
