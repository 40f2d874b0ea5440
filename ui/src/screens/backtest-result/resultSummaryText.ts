// The run's metrics as plain text for the clipboard, in the current language: percentages as numbers
// with two decimals and no plus sign (the drawdown as a fall), the profit factor as the result page
// reads it ("—" without a losing trade), amounts grouped and rounded to the run's currency (whole yen,
// cents) without a currency sign.
import type { BacktestDetail } from '../../api/types';
import { compositionLabel, currencySymbol, numberLocale } from '../../format/labels';
import { formatAmount } from '../../format/numbers';
import { sizingTag } from '../../format/tags';
import { i18n } from '../../i18n';
import { drawdownValue, formatMetric } from '../../runs/metrics';
import { tradedSharesText } from './sizingNote';

function percentText(fraction: string | number): string {
  const text = (Number(fraction) * 100).toFixed(2);
  return text === '-0.00' ? '0.00' : text;
}

function decimalText(value: string): string {
  const text = Number(value).toFixed(2);
  return text === '-0.00' ? '0.00' : text;
}

// `locale` is the page language's number locale when left out (the platform's own may group nothing).
// A fixed-shares run that traded another count than it asked ends with a line saying both.
export function resultSummaryText(
  detail: Pick<BacktestDetail, 'backtest' | 'result'> & Partial<Pick<BacktestDetail, 'market_code'>>,
  locale = numberLocale(),
): string {
  const { backtest, result } = detail;
  const symbol = currencySymbol(detail.market_code);
  const amount = (value: string) => formatAmount(value, symbol, locale);
  const metrics = i18n.t('backtest.metricsText', {
    name: backtest.name,
    strategy: compositionLabel(backtest.strategy_type, backtest.params_json),
    from: backtest.from_date,
    to: backtest.to_date,
    tradeCount: String(result.trade_count),
    totalReturn: percentText(result.total_return),
    cagr: percentText(result.cagr),
    maxDrawdown: percentText(drawdownValue(result.max_drawdown)),
    winRate: percentText(result.win_rate),
    sharpe: decimalText(result.sharpe_ratio),
    profitFactor: formatMetric(Number(result.profit_factor), 'profit_factor', symbol),
    avgProfit: amount(result.avg_profit),
    avgLoss: amount(result.avg_loss),
  });
  const traded = tradedSharesText(backtest.position_sizing_json, backtest.lot_size);
  if (traded === null) return metrics;
  const sizing = sizingTag(backtest.position_sizing_json, detail.market_code ?? null);
  return `${metrics}\n${i18n.t('backtest.sizingSummaryLine', { sizing, note: traded })}`;
}
