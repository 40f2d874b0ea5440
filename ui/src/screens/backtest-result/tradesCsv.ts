// The trade list as a CSV file in the current language: a byte-order mark, the unquoted heading line,
// then one line per trade in the run's order with the decimal texts as the run stored them; open
// trades leave their exit fields empty. No line break after the last line.
import type { BacktestTrade } from '../../api/types';
import { csvField } from '../../charts/csv';
import { i18n } from '../../i18n';

const HEADINGS = [
  'backtest.csvHeaderNo',
  'backtest.csvHeaderDirection',
  'backtest.csvHeaderEntryDate',
  'backtest.csvHeaderExitDate',
  'backtest.csvHeaderEntryPrice',
  'backtest.csvHeaderExitPrice',
  'backtest.csvHeaderQuantity',
  'backtest.csvHeaderPnl',
];

export function directionText(direction: string): string {
  return i18n.t(direction === 'short' ? 'trade.directionShort' : 'trade.directionLong');
}

export function tradesCsv(trades: readonly BacktestTrade[]): string {
  const header = HEADINGS.map((key) => i18n.t(key)).join(',');
  const lines = trades.map((trade, i) =>
    [
      String(i + 1),
      directionText(trade.direction),
      trade.entry_date,
      trade.exit_date ?? '',
      trade.entry_price,
      trade.exit_price ?? '',
      String(trade.quantity),
      trade.net_profit ?? '',
    ]
      .map(csvField)
      .join(','),
  );
  return `\uFEFF${header}\n${lines.join('\n')}`;
}
