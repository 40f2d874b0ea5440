// The metrics of a finished run as the result, history and comparison screens show them: the metric
// table (label, result field, format, which way is better), the number of a field, its display text,
// the colour class of a difference, and the labels of a run in a list of choices.
import type { Backtest, BacktestDetail, BacktestResult } from '../api/types';
import { compositionLabel } from '../format/labels';
import { formatDecimal, formatMoney, formatPercent } from '../format/numbers';
import { storedDateTimeText } from '../format/storedDateTime';

export type MetricFormat = 'percent' | 'decimal' | 'integer' | 'currency';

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

export interface MetricRow {
  labelKey: string;
  key: MetricKey;
  format: MetricFormat;
  higherIsBetter: boolean;
  // A neutral row's difference is never good or bad (a trade count).
  neutral?: boolean;
}

// The drawdown is read as a fall (zero or negative, `drawdownValue`), so a shallower drawdown is the
// higher value.
export const COMPARE_METRICS: readonly MetricRow[] = [
  { labelKey: 'metrics.totalReturn', key: 'total_return', format: 'percent', higherIsBetter: true },
  { labelKey: 'metrics.cagr', key: 'cagr', format: 'percent', higherIsBetter: true },
  { labelKey: 'metrics.maxDrawdown', key: 'max_drawdown', format: 'percent', higherIsBetter: true },
  { labelKey: 'metrics.winRate', key: 'win_rate', format: 'percent', higherIsBetter: true },
  { labelKey: 'metrics.sharpeRatio', key: 'sharpe_ratio', format: 'decimal', higherIsBetter: true },
  { labelKey: 'metrics.profitFactor', key: 'profit_factor', format: 'decimal', higherIsBetter: true },
  { labelKey: 'metrics.tradeCount', key: 'trade_count', format: 'integer', higherIsBetter: false, neutral: true },
  { labelKey: 'metrics.avgProfit', key: 'avg_profit', format: 'currency', higherIsBetter: true },
  { labelKey: 'metrics.avgLoss', key: 'avg_loss', format: 'currency', higherIsBetter: true },
];

// The rows the result screen's comparison header shows, in table order.
export const COMPARISON_HEADER_KEYS: readonly MetricKey[] = ['total_return', 'cagr', 'max_drawdown', 'sharpe_ratio'];

const METRIC_KEYS = new Set<string>(COMPARE_METRICS.map((row) => row.key));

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

// The display text of a metric value; `symbol` is the currency sign of money rows.
export function formatMetric(value: number, format: MetricFormat, symbol = '¥'): string {
  switch (format) {
    case 'percent':
      return formatPercent(value);
    case 'decimal':
      return formatDecimal(value, 2);
    case 'integer':
      return String(value);
    case 'currency':
      return formatMoney(value, symbol);
  }
}

export type DiffClass = 'diff-positive' | 'diff-negative' | 'diff-neutral';

// Whether a difference (this run minus the other) is good, bad or neither for the row.
export function diffClass(diff: number, row: Pick<MetricRow, 'higherIsBetter' | 'neutral'>): DiffClass {
  if (diff === 0 || row.neutral) return 'diff-neutral';
  const better = row.higherIsBetter ? diff > 0 : diff < 0;
  return better ? 'diff-positive' : 'diff-negative';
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
