// The metric cards of a run: which field each card shows, and the value line it gets. The text, the
// colour and the arrow follow the metric's kind (runs/metrics.ts); a coloured card takes its colour
// and arrow from the sign of the stored value, not of the rounded text.
import type { BacktestResult } from '../../api/types';
import { drawdownValue, formatMetric, METRIC_CLASSES, metricNote, valueTone, type MetricField } from '../../runs/metrics';

export type MetricTier = 'amount' | 'ratio';

export interface MetricCard {
  labelKey: string;
  tooltipKey: string;
  field: MetricField;
}

const card = (field: MetricField, label: string): MetricCard => ({ labelKey: `metrics.${label}`, tooltipKey: `metrics.${label}Tooltip`, field });

export const METRIC_CARDS: readonly MetricCard[] = [
  card('total_return', 'totalReturn'),
  card('cagr', 'cagr'),
  card('max_drawdown', 'maxDrawdown'),
  card('win_rate', 'winRate'),
  card('sharpe_ratio', 'sharpeRatio'),
  card('profit_factor', 'profitFactor'),
  card('trade_count', 'tradeCount'),
  card('avg_profit', 'avgProfit'),
  card('avg_loss', 'avgLoss'),
];

// Shown after the nine only when the run had a benchmark.
export const BENCHMARK_CARDS: readonly MetricCard[] = [card('benchmark_return', 'benchmarkReturn'), card('excess_return', 'excessReturn')];

// Returns and money are amounts; rates, ratios and counts the smaller figures beside them.
export function cardTier(field: MetricField): MetricTier {
  const { kind } = METRIC_CLASSES[field];
  return kind === 'gain' || kind === 'money' ? 'amount' : 'ratio';
}

export interface MetricCardValue {
  text: string;
  className: string;
  // Why the value reads "—", when it does.
  note?: string;
}

// The number a card reads of a stored field (the drawdown as a fall).
function cardNumber(field: MetricField, result: BacktestResult): number {
  const stored = result[field] as string | number;
  return field === 'max_drawdown' ? drawdownValue(String(stored)) : Number(stored);
}

// The value line of `card` for `result`: "▲ +12.34%" in the gain colour, "▼ -5.00%" in the loss
// colour, no arrow at 0 or on a metric whose sign is no news; "—" with its reason for a profit factor
// without a losing trade.
export function metricCardValue(card: MetricCard, result: BacktestResult, currency: string): MetricCardValue {
  const value = cardNumber(card.field, result);
  const text = formatMetric(value, card.field, currency);
  const tier = cardTier(card.field) === 'amount' ? 'text-amount' : 'text-ratio';
  const note = metricNote(card.field, value);
  if (note !== null) return { text, className: tier, note };
  const tone = valueTone(card.field, value);
  if (tone === 'positive') return { text: `▲ ${text}`, className: `${tier} text-pnl-positive` };
  if (tone === 'negative') return { text: `▼ ${text}`, className: `${tier} text-pnl-negative` };
  return { text, className: tier };
}

// The cards a run shows: the nine, then the benchmark and excess cards whose value is not null.
export function visibleMetricCards(result: BacktestResult): MetricCard[] {
  return [...METRIC_CARDS, ...BENCHMARK_CARDS.filter((card) => result[card.field] !== null)];
}
