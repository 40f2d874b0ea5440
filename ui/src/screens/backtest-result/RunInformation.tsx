// The definition of a run as a two-column table: strategies, period, trades, status, the price series
// it used (with a note when the run read raw prices for want of a whole adjusted series), capital and
// sizing, the exit levels and order type when set, and the cost rates.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { BacktestDetail } from '../../api/types';
import { compositionLabel } from '../../format/labels';
import { formatMoney, formatShortPercent } from '../../format/numbers';
import { orderTypeTag, sizingTag } from '../../format/tags';
import { parseCommissionJson, parseSlippageJson } from '../../runs/readers';
import { StatusBadge } from '../../runs/StatusBadge';
import { tradedSharesText } from './sizingNote';

export function RunInformation({ detail, currency }: { detail: BacktestDetail; currency: string }) {
  const { t } = useTranslation();
  const { backtest, result } = detail;
  const orderTag = orderTypeTag(backtest.order_type_json);
  const mono = (text: string) => <span className="text-mono">{text}</span>;
  const percent = (fraction: string) => mono(`${formatShortPercent(fraction)}%`);
  // The series the bars came from; a run that had to fall back to raw prices says why beneath it.
  const adjustment = (
    <>
      {t(`backtest.adjustment_${backtest.adjustment_method}`)}
      {detail.price_warning !== undefined && (
        <div className="text-warning-ochre" role="note" title={detail.price_warning}>
          {t('backtest.unadjustedPricesWarning')}
        </div>
      )}
    </>
  );
  // A fixed count that is not a whole number of lots traded fewer shares than it asked; said beneath it.
  const traded = tradedSharesText(backtest.position_sizing_json, backtest.lot_size);
  const sizing = (
    <>
      {sizingTag(backtest.position_sizing_json, detail.market_code)}
      {traded !== null && (
        <div className="text-warning-ochre" role="note">
          {traded}
        </div>
      )}
    </>
  );
  const rows: [string, ReactNode][] = [
    ['backtest.strategyLabel', compositionLabel(backtest.strategy_type, backtest.params_json)],
    ['backtest.periodLabel', mono(`${backtest.from_date} ~ ${backtest.to_date}`)],
    ['backtest.tradeCount', mono(String(result.trade_count))],
    ['backtest.statusLabel', <StatusBadge status={backtest.status} />],
    ['backtest.adjustmentMethod', adjustment],
    ['backtest.initialCash', mono(formatMoney(backtest.initial_cash, currency))],
    ['backtest.positionSizing', sizing],
  ];
  if (backtest.take_profit_pct !== null) rows.push(['backtest.takeProfit', percent(backtest.take_profit_pct)]);
  if (backtest.stop_loss_pct !== null) rows.push(['backtest.stopLoss', percent(backtest.stop_loss_pct)]);
  if (orderTag !== null) rows.push(['backtest.orderType', orderTag]);
  rows.push(['backtest.commissionRate', percent(parseCommissionJson(backtest.commission_json).rate)]);
  rows.push(['backtest.slippageRate', percent(parseSlippageJson(backtest.slippage_json).rate)]);

  return (
    <div className="card mb-16">
      <table className="data-table">
        <tbody>
          {rows.map(([labelKey, value]) => (
            <tr key={labelKey}>
              <td>{t(labelKey)}</td>
              <td>{value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
