// The rules of the trade table: the order of a sorted column (numbers by value, dates and other texts
// by locale order, trades without a value at the end of an ascending sort), the cumulative profit in
// entry order, the entry legs worth showing, and the pages.
import type { BacktestTrade } from '../../api/types';
import type { SortDirection } from '../../components/SortableHeader';
import { APP_DEFAULTS } from '../../format/defaults';

export type TradeSortKey = 'entry_date' | 'exit_date' | 'entry_price' | 'exit_price' | 'net_profit';

export interface TradeSort {
  key: TradeSortKey;
  direction: SortDirection;
}

export const DEFAULT_TRADE_SORT: TradeSort = { key: 'entry_date', direction: 'asc' };

function numberOf(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isNaN(n) ? null : n;
}

// The order of two field values. Nulls are equal to each other and come after every value when
// ascending, before every value when descending.
export function compareTradeValues(a: string | null, b: string | null, direction: SortDirection): number {
  if (a === null && b === null) return 0;
  if (a === null) return direction === 'asc' ? 1 : -1;
  if (b === null) return direction === 'asc' ? -1 : 1;
  const x = numberOf(a);
  const y = numberOf(b);
  const order = x !== null && y !== null ? x - y : a.localeCompare(b);
  return direction === 'asc' ? order : -order;
}

// A new list in the order of `sort`; trades with equal values keep their order.
export function sortTrades(trades: readonly BacktestTrade[], sort: TradeSort): BacktestTrade[] {
  return [...trades].sort((a, b) => compareTradeValues(a[sort.key], b[sort.key], sort.direction));
}

// The running sum of net profit in entry-date order, by trade id; an open trade adds 0.
export function cumulativePnl(trades: readonly BacktestTrade[]): Map<number, number> {
  const byEntry = [...trades].sort((a, b) => (a.entry_date ?? '').localeCompare(b.entry_date ?? ''));
  const sums = new Map<number, number>();
  let sum = 0;
  for (const trade of byEntry) {
    sum += trade.net_profit === null ? 0 : Number(trade.net_profit);
    sums.set(trade.id, sum);
  }
  return sums;
}

export interface TradeLeg {
  date: string;
  price: string;
  quantity: number;
}

function isLeg(value: unknown): value is TradeLeg {
  if (value === null || typeof value !== 'object') return false;
  const leg = value as Record<string, unknown>;
  return typeof leg.date === 'string' && typeof leg.price === 'string' && typeof leg.quantity === 'number';
}

// The entry legs of a pyramided trade: a JSON list of two or more well-formed legs, else null.
export function tradeLegs(legsJson: string | null): TradeLeg[] | null {
  if (legsJson === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(legsJson);
  } catch {
    return null;
  }
  if (!Array.isArray(parsed) || parsed.length <= 1 || !parsed.every(isLeg)) return null;
  return parsed;
}

export function pageCount(rows: number, pageSize: number = APP_DEFAULTS.TABLE_PAGE_SIZE): number {
  return Math.max(1, Math.ceil(rows / pageSize));
}
