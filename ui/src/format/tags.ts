// Short tags that describe a stored run, read from its JSON columns (position sizing and order type).
// An unreadable column falls back as stated; nothing throws.
import { i18n } from '../i18n';
import { currencySymbol } from './labels';
import { formatMoney, formatShortPercent } from './numbers';

function parseObject(text: string | null | undefined): Record<string, unknown> | null {
  if (text === null || text === undefined) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

// "Fixed 150 shares", "Fixed ¥1,000,000" (the run's currency) or "All-In" for everything else.
export function sizingTag(positionSizingJson: string | null | undefined, marketCode: string | null = null): string {
  const sizing = parseObject(positionSizingJson);
  if (sizing?.sizing_type === 'FixedShares' && present(sizing.fixed_shares)) {
    return i18n.t('backtest.historyTagSizingShares', { shares: String(sizing.fixed_shares) });
  }
  if (sizing?.sizing_type === 'FixedAmount' && present(sizing.fixed_amount)) {
    return i18n.t('backtest.historyTagSizingAmount', {
      amount: formatMoney(sizing.fixed_amount as string | number, currencySymbol(marketCode)),
    });
  }
  return i18n.t('backtest.historyTagSizingAllIn');
}

// "Limit 0.5%" or "Stop 2%" for limit and stop orders with an offset; null for market orders, a null
// column and anything unreadable.
export function orderTypeTag(orderTypeJson: string | null | undefined): string | null {
  const order = parseObject(orderTypeJson);
  if (!order || !present(order.offset_pct)) return null;
  const pct = formatShortPercent(order.offset_pct as string | number);
  if (order.type === 'Limit') return i18n.t('backtest.historyTagLimit', { pct });
  if (order.type === 'Stop') return i18n.t('backtest.historyTagStop', { pct });
  return null;
}

// Whether a stored order waits for its price and so carries over by the run's validity days: limit and
// stop orders do; a market order fills at the next open, and a null or unreadable column is a market
// order, as the native side reads one.
export function validityApplies(orderTypeJson: string | null | undefined): boolean {
  const order = parseObject(orderTypeJson);
  return order?.type === 'Limit' || order?.type === 'Stop';
}
