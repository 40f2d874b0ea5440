// The tags the history derives from a run's stored definition, in their fixed order: lot size, order
// carry-over, position sizing, initial cash, take-profit, stop-loss, short selling, order type. Each
// only when its condition holds (the carry-over only for the limit and stop orders it applies to);
// sizing and cash always.
import type { Backtest } from '../../api/types';
import { currencySymbol } from '../../format/labels';
import { formatMoney, formatShortPercent } from '../../format/numbers';
import { orderTypeTag, sizingTag, validityApplies } from '../../format/tags';
import { i18n } from '../../i18n';

export interface SystemTag {
  text: string;
  className: 'tag' | 'tag tag-green' | 'tag tag-red';
}

export function systemTags(row: Backtest, marketCode: string | null): SystemTag[] {
  const tags: SystemTag[] = [];
  const plain = (text: string) => tags.push({ text, className: 'tag' });
  if (row.lot_size > 1) plain(i18n.t('backtest.historyTagShares', { size: row.lot_size }));
  if (row.order_validity_days > 0 && validityApplies(row.order_type_json)) plain(i18n.t('backtest.historyTagCarryOver', { days: row.order_validity_days }));
  plain(sizingTag(row.position_sizing_json, marketCode));
  plain(formatMoney(row.initial_cash, currencySymbol(marketCode)));
  if (row.take_profit_pct !== null) {
    tags.push({ text: i18n.t('backtest.historyTagTP', { pct: formatShortPercent(row.take_profit_pct) }), className: 'tag tag-green' });
  }
  if (row.stop_loss_pct !== null) {
    tags.push({ text: i18n.t('backtest.historyTagSL', { pct: formatShortPercent(row.stop_loss_pct) }), className: 'tag tag-red' });
  }
  if (row.allow_short) plain(i18n.t('backtest.historyTagShort'));
  const order = orderTypeTag(row.order_type_json);
  if (order !== null) plain(order);
  return tags;
}
