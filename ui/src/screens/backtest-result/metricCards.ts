// The metric cards of a run: which field each card shows and how, and the value line it gets. A
// coloured card takes its colour and arrow from the sign of the stored value, not of the rounded text.
import type { BacktestResult } from '../../api/types';
import { formatDecimal, formatMoney, formatPercent } from '../../format/numbers';
import { drawdownValue } from '../../runs/metrics';

export type MetricTier = 'amount' | 'ratio';

export interface MetricCard {
  labelKey: string;
  tooltipKey: string;
  field: keyof BacktestResult;
  format: (value: string | number, currency: string) => string;
  // The stored value as the card reads it, when it differs (the drawdown as a fall).
  read?: (value: string) => number;
  colorize: boolean;
  tier: MetricTier;
}

const percent = (value: string | number) => formatPercent(value);
const decimal = (value: string | number) => formatDecimal(value, 2);
const money = (value: string | number, currency: string) => formatMoney(value, currency);

export const METRIC_CARDS: readonly MetricCard[] = [
  { labelKey: 'metrics.totalReturn', tooltipKey: 'metrics.totalReturnTooltip', field: 'total_return', format: percent, colorize: true, tier: 'amount' },
  { labelKey: 'metrics.cagr', tooltipKey: 'metrics.cagrTooltip', field: 'cagr', format: percent, colorize: true, tier: 'amount' },
  { labelKey: 'metrics.maxDrawdown', tooltipKey: 'metrics.maxDrawdownTooltip', field: 'max_drawdown', format: percent, read: drawdownValue, colorize: true, tier: 'amount' },
  { labelKey: 'metrics.winRate', tooltipKey: 'metrics.winRateTooltip', field: 'win_rate', format: percent, colorize: false, tier: 'ratio' },
  { labelKey: 'metrics.sharpeRatio', tooltipKey: 'metrics.sharpeRatioTooltip', field: 'sharpe_ratio', format: decimal, colorize: true, tier: 'ratio' },
  { labelKey: 'metrics.profitFactor', tooltipKey: 'metrics.profitFactorTooltip', field: 'profit_factor', format: decimal, colorize: false, tier: 'ratio' },
  { labelKey: 'metrics.tradeCount', tooltipKey: 'metrics.tradeCountTooltip', field: 'trade_count', format: (value) => String(Math.round(Number(value))), colorize: false, tier: 'ratio' },
  { labelKey: 'metrics.avgProfit', tooltipKey: 'metrics.avgProfitTooltip', field: 'avg_profit', format: money, colorize: true, tier: 'amount' },
  { labelKey: 'metrics.avgLoss', tooltipKey: 'metrics.avgLossTooltip', field: 'avg_loss', format: money, colorize: true, tier: 'amount' },
];

// Shown after the nine only when the run had a benchmark.
export const BENCHMARK_CARDS: readonly MetricCard[] = [
  { labelKey: 'metrics.benchmarkReturn', tooltipKey: 'metrics.benchmarkReturnTooltip', field: 'benchmark_return', format: percent, colorize: true, tier: 'amount' },
  { labelKey: 'metrics.excessReturn', tooltipKey: 'metrics.excessReturnTooltip', field: 'excess_return', format: percent, colorize: true, tier: 'amount' },
];

export interface MetricCardValue {
  text: string;
  className: string;
}

// The value line of `card` for `result`: "▲ +12.34%" in the gain colour, "▼ -5.00%" in the loss
// colour, no arrow at 0 or on a card without colour.
export function metricCardValue(card: MetricCard, result: BacktestResult, currency: string): MetricCardValue {
  const stored = result[card.field] as string | number;
  const value = card.read ? card.read(String(stored)) : stored;
  const text = card.format(value, currency);
  const tier = card.tier === 'amount' ? 'text-amount' : 'text-ratio';
  const n = Number(value);
  if (!card.colorize || n === 0 || Number.isNaN(n)) return { text, className: tier };
  return n > 0 ? { text: `▲ ${text}`, className: `${tier} text-pnl-positive` } : { text: `▼ ${text}`, className: `${tier} text-pnl-negative` };
}

// The cards a run shows: the nine, then the benchmark and excess cards whose value is not null.
export function visibleMetricCards(result: BacktestResult): MetricCard[] {
  return [...METRIC_CARDS, ...BENCHMARK_CARDS.filter((card) => result[card.field] !== null)];
}
