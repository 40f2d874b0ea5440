// The metrics of a finished run as every screen shows them: what kind of figure each one is (a gain, a
// rate, a ratio, money or a count) and which way is better, the metric table of the comparisons, the
// number of a field, its display text, the text and colour of a change between two runs, and the
// labels of a run in a list of choices. Every screen takes signs, units and colours from here.
import type { Backtest, BacktestDetail, BacktestResult } from '../api/types';
import { compositionLabel } from '../format/labels';
import {
  formatDecimal,
  formatDecimalChange,
  formatMoney,
  formatMoneyChange,
  formatPercent,
  formatPointChange,
  formatRate,
  readsAsZero,
} from '../format/numbers';
import { storedDateTimeText } from '../format/storedDateTime';
import { i18n } from '../i18n';

// gain: a return or a fall, signed ("+12.34%"); rate: a share of a whole, unsigned ("40.00%"); ratio:
// a plain number with two decimals; money: an amount in the run's currency; count: a whole number.
export type MetricKind = 'gain' | 'rate' | 'ratio' | 'money' | 'count';

export type MetricKey =
  | 'total_return'
  | 'cagr'
  | 'max_drawdown'
  | 'win_rate'
  | 'sharpe_ratio'
  | 'profit_factor'
  | 'trade_count'
  | 'avg_profit'
  | 'avg_loss';

export type MetricField = MetricKey | 'benchmark_return' | 'excess_return';

export interface MetricClass {
  kind: MetricKind;
  // Which way a change is good news; 'neither' for a figure whose change is no verdict (a trade count).
  better: 'higher' | 'lower' | 'neither';
  // Whether the value's own sign is news (a loss, a negative Sharpe ratio), so that the value is
  // coloured by it; a rate, a profit factor or a count is never below zero and stays plain.
  signed: boolean;
}

const GAIN: MetricClass = { kind: 'gain', better: 'higher', signed: true };
const MONEY: MetricClass = { kind: 'money', better: 'higher', signed: true };

// The drawdown is read as a fall (zero or negative, `drawdownValue`), so a shallower drawdown is the
// higher value and a deeper one a change for the worse; the average loss is negative too, and a
// smaller loss the higher value.
export const METRIC_CLASSES: Readonly<Record<MetricField, MetricClass>> = {
  total_return: GAIN,
  cagr: GAIN,
  max_drawdown: GAIN,
  win_rate: { kind: 'rate', better: 'higher', signed: false },
  sharpe_ratio: { kind: 'ratio', better: 'higher', signed: true },
  profit_factor: { kind: 'ratio', better: 'higher', signed: false },
  trade_count: { kind: 'count', better: 'neither', signed: false },
  avg_profit: MONEY,
  avg_loss: MONEY,
  benchmark_return: GAIN,
  excess_return: GAIN,
};

export interface MetricRow {
  labelKey: string;
  key: MetricKey;
}

export const COMPARE_METRICS: readonly MetricRow[] = [
  { labelKey: 'metrics.totalReturn', key: 'total_return' },
  { labelKey: 'metrics.cagr', key: 'cagr' },
  { labelKey: 'metrics.maxDrawdown', key: 'max_drawdown' },
  { labelKey: 'metrics.winRate', key: 'win_rate' },
  { labelKey: 'metrics.sharpeRatio', key: 'sharpe_ratio' },
  { labelKey: 'metrics.profitFactor', key: 'profit_factor' },
  { labelKey: 'metrics.tradeCount', key: 'trade_count' },
  { labelKey: 'metrics.avgProfit', key: 'avg_profit' },
  { labelKey: 'metrics.avgLoss', key: 'avg_loss' },
];

// The rows the result screen's comparison header shows, in table order.
export const COMPARISON_HEADER_KEYS: readonly MetricKey[] = ['total_return', 'cagr', 'max_drawdown', 'sharpe_ratio'];

const METRIC_KEYS = new Set<string>(COMPARE_METRICS.map((row) => row.key));

// What the engine stores as the profit factor of a run whose trades gained something and lost nothing:
// gross profit over a gross loss of zero has no value, so the figure stands for "no losing trade".
export const PROFIT_FACTOR_WITHOUT_LOSSES = 9999;

// The engine stores the maximum drawdown as the depth of the fall, a positive fraction. The screens
// show and compare it as the fall itself, zero or negative, beside the drawdown chart, so that the
// deeper drawdown is the lower (worse) value; a value stored negative reads the same.
export function drawdownValue(value: string | number): number {
  return 0 - Math.abs(Number(value));
}

// The number of one result field of a run (the trade count as it is, the drawdown as a fall); 0 for
// a key outside the table.
export function metricValue(detail: Pick<BacktestDetail, 'result'>, key: string): number {
  if (!METRIC_KEYS.has(key)) return 0;
  const value = detail.result[key as keyof BacktestResult];
  if (key === 'trade_count') return value as number;
  return key === 'max_drawdown' ? drawdownValue(value as string) : Number(value);
}

// Whether a value is no figure at all but the engine's mark of a profit factor without a losing trade.
function withoutFigure(field: MetricField, value: number): boolean {
  return field === 'profit_factor' && value === PROFIT_FACTOR_WITHOUT_LOSSES;
}

// Why a value reads "—" (the text of the current language), or null for a value that reads as a number.
export function metricNote(field: MetricField, value: number): string | null {
  return withoutFigure(field, value) ? i18n.t('metrics.profitFactorWithoutLosses') : null;
}

// The display text of a metric value; `symbol` is the currency sign of the run's money (always the
// run's own: there is no default that could put one run's money in the other currency).
export function formatMetric(value: number, field: MetricField, symbol: string): string {
  if (withoutFigure(field, value)) return '—';
  switch (METRIC_CLASSES[field].kind) {
    case 'gain':
      return formatPercent(value);
    case 'rate':
      return formatRate(value);
    case 'ratio':
      return formatDecimal(value, 2);
    case 'count':
      return String(Math.round(value));
    case 'money':
      return formatMoney(value, symbol);
  }
}

export type Tone = 'positive' | 'negative' | 'neutral';

// The colour of a value of its own: a signed metric's value by its sign, every other value plain.
export function valueTone(field: MetricField, value: number): Tone {
  if (!METRIC_CLASSES[field].signed || Number.isNaN(value)) return 'neutral';
  return value > 0 ? 'positive' : value < 0 ? 'negative' : 'neutral';
}

// The colour of a change (this run minus the other) shown as `text`: good or bad news by which way
// is better for the metric; neither for a change that reads as zero or a metric without a verdict.
export function changeTone(diff: number, metric: Pick<MetricClass, 'better'>, text: string): Tone {
  if (metric.better === 'neither' || readsAsZero(text) || Number.isNaN(diff)) return 'neutral';
  const better = metric.better === 'higher' ? diff > 0 : diff < 0;
  return better ? 'positive' : 'negative';
}

// A change of a metric as shown: percentages (gains and rates alike) in percentage points, the other
// kinds in their own form, every one with its sign ("+2.00pp", "-0.40", "+¥2,000", "+3").
export function formatMetricChange(diff: number, field: MetricField, symbol: string): string {
  switch (METRIC_CLASSES[field].kind) {
    case 'gain':
    case 'rate':
      return i18n.t('metrics.pointChange', { value: formatPointChange(diff) });
    case 'ratio':
      return formatDecimalChange(diff, 2);
    case 'count':
      return formatDecimalChange(Math.round(diff), 0);
    case 'money':
      return formatMoneyChange(diff, symbol);
  }
}

export interface MetricChange {
  text: string;
  tone: Tone;
}

// The change from `other` to `current` of one metric: its text and colour. When either side has no
// figure (a profit factor without losses) there is no change to tell: "-", uncoloured.
export function metricChange(field: MetricField, current: number, other: number, symbol: string): MetricChange {
  if (withoutFigure(field, current) || withoutFigure(field, other)) return { text: '-', tone: 'neutral' };
  const diff = current - other;
  const text = formatMetricChange(diff, field, symbol);
  return { text, tone: changeTone(diff, METRIC_CLASSES[field], text) };
}

// "Name (MACD + Buy & Hold)": a run as one option of a list of runs.
export function runOptionLabel(run: Pick<Backtest, 'name' | 'strategy_type' | 'params_json'>): string {
  return `${run.name} (${compositionLabel(run.strategy_type, run.params_json)})`;
}

// "Name (MACD) · 2024/5/1 19:00:00 · +15.00%": a choice among many runs, where runs of the same name
// are told apart by when they were made and what they returned (left out when there is no result).
export function runChoiceLabel(
  run: Pick<Backtest, 'name' | 'strategy_type' | 'params_json' | 'created_at'>,
  totalReturn: string | null,
): string {
  const parts = [runOptionLabel(run), storedDateTimeText(run.created_at)];
  if (totalReturn !== null) parts.push(formatPercent(totalReturn));
  return parts.join(' · ');
}
