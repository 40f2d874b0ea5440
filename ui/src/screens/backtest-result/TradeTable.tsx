// The run's trades, 50 a page: sortable by dates, prices and profit, with the cumulative profit in entry
// order beside each trade whatever the sort, and the entry legs of a pyramided trade shown under it
// when its row is opened (one at a time).
import { Fragment, useMemo, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { BacktestTrade } from '../../api/types';
import { nextSort, SortableHeader } from '../../components/SortableHeader';
import { APP_DEFAULTS } from '../../format/defaults';
import { numberLocale } from '../../format/labels';
import { formatAmount, groupedFormat } from '../../format/numbers';
import { directionText } from './tradesCsv';
import { cumulativePnl, DEFAULT_TRADE_SORT, pageCount, sortTrades, tradeLegs, type TradeSort, type TradeSortKey } from './trades';

interface TradeTableProps {
  trades: readonly BacktestTrade[];
  locale?: string;
  // The run's currency sign: profits are rounded to its decimals (whole yen, cents).
  currency?: string;
}

const PAGE_SIZE = APP_DEFAULTS.TABLE_PAGE_SIZE;
// An amount keeps its arrow on its own line.
const NO_WRAP = { whiteSpace: 'nowrap' } as const;

function pnlCell(value: number | null, format: (n: number) => string) {
  if (value === null || Number.isNaN(value)) return { className: 'text-right', text: '-' };
  if (value > 0) return { className: 'text-right text-pnl-positive', text: `↑ ${format(value)}` };
  if (value < 0) return { className: 'text-right text-pnl-negative', text: `↓ ${format(value)}` };
  return { className: 'text-right', text: format(value) };
}

export function TradeTable({ trades, locale, currency = '¥' }: TradeTableProps) {
  const { t } = useTranslation();
  const [sort, setSort] = useState<TradeSort>(DEFAULT_TRADE_SORT);
  const [page, setPage] = useState(0);
  const [expandedId, setExpandedId] = useState<number | null>(null);
  const sorted = useMemo(() => sortTrades(trades, sort), [trades, sort]);
  const cumulative = useMemo(() => cumulativePnl(trades), [trades]);

  if (trades.length === 0) return <div className="loading">{t('trade.noTrades')}</div>;

  const numbers = groupedFormat(locale ?? numberLocale());
  const grouped = (text: string | null) => (text === null ? '-' : numbers.format(Number(text)));
  const money = (value: number) => formatAmount(value, currency, locale ?? numberLocale());
  const pages = pageCount(sorted.length);
  const rows = sorted.slice(page * PAGE_SIZE, (page + 1) * PAGE_SIZE);

  const chooseSort = (key: TradeSortKey) => {
    setSort((current) => nextSort(current, key));
    setPage(0);
  };
  const header = (key: TradeSortKey, labelKey: string, right = false) => (
    <SortableHeader
      label={t(labelKey)}
      active={sort.key === key}
      direction={sort.direction}
      onSort={() => chooseSort(key)}
      className={right ? 'text-right' : undefined}
    />
  );
  const toggle = (id: number) => setExpandedId((current) => (current === id ? null : id));
  const onRowKey = (event: KeyboardEvent, id: number) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      toggle(id);
    }
  };

  return (
    <div className="card mb-16">
      <h3 className="section-title">{t('trade.title')}</h3>
      <div className="table-container">
        <table className="data-table">
          <thead>
            <tr>
              <th>{t('trade.number')}</th>
              <th>{t('trade.direction')}</th>
              {header('entry_date', 'trade.entryDate')}
              {header('exit_date', 'trade.exitDate')}
              {header('entry_price', 'trade.entryPrice', true)}
              {header('exit_price', 'trade.exitPrice', true)}
              <th className="text-right">{t('trade.quantity')}</th>
              {header('net_profit', 'trade.pnl', true)}
              <th className="text-right">{t('trade.cumulativePnl')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((trade, i) => {
              const legs = tradeLegs(trade.legs_json);
              const expanded = legs !== null && expandedId === trade.id;
              const profit = pnlCell(trade.net_profit === null ? null : Number(trade.net_profit), money);
              const running = pnlCell(cumulative.get(trade.id) ?? null, money);
              const rowProps = legs
                ? {
                    className: 'clickable-row',
                    tabIndex: 0,
                    'aria-expanded': expanded,
                    onClick: () => toggle(trade.id),
                    onKeyDown: (event: KeyboardEvent) => onRowKey(event, trade.id),
                  }
                : {};
              return (
                <Fragment key={trade.id}>
                  <tr {...rowProps}>
                    <td>
                      {page * PAGE_SIZE + i + 1}
                      {legs && (
                        <span className="tag leg-tag">
                          {legs.length}
                          {t('trade.legCount', { context: trade.direction })}
                        </span>
                      )}
                    </td>
                    <td>{directionText(trade.direction)}</td>
                    <td>{trade.entry_date}</td>
                    <td>{trade.exit_date ?? '-'}</td>
                    <td className="text-right">{grouped(trade.entry_price)}</td>
                    <td className="text-right">{grouped(trade.exit_price)}</td>
                    <td className="text-right">{numbers.format(trade.quantity)}</td>
                    <td className={profit.className} style={NO_WRAP}>
                      {profit.text}
                    </td>
                    <td className={running.className} style={NO_WRAP}>
                      {running.text}
                    </td>
                  </tr>
                  {expanded &&
                    legs.map((leg, n) => (
                      <tr key={n} className="leg-row">
                        <td />
                        <td className="text-muted">{t('trade.legLabel', { n: n + 1, context: trade.direction })}</td>
                        <td>{leg.date}</td>
                        <td />
                        <td className="text-right">{grouped(leg.price)}</td>
                        <td />
                        <td className="text-right">{numbers.format(leg.quantity)}</td>
                        <td />
                        <td />
                      </tr>
                    ))}
                </Fragment>
              );
            })}
          </tbody>
        </table>
      </div>
      {pages > 1 && (
        <div className="pagination">
          <button type="button" disabled={page === 0} onClick={() => setPage(page - 1)}>
            {t('common.prev')}
          </button>
          <span className="pagination-info">{t('common.paginationInfo', { current: page + 1, total: pages })}</span>
          <button type="button" disabled={page >= pages - 1} onClick={() => setPage(page + 1)}>
            {t('common.next')}
          </button>
        </div>
      )}
    </div>
  );
}
