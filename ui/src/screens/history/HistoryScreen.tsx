// The history page (route "/history"): the stored runs a page at a time, filtered, sorted and counted
// by the native side, with the per-run operations: favourite, inline rename, tags, memo, clone into the
// setup screen, delete after a confirmation, and a click through to the run's result page. The filters,
// the sort and the page are kept for the session when the user leaves.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { api } from '../../api/client';
import type { Backtest } from '../../api/types';
import { clampPage } from '../../components/pages';
import { Pager } from '../../components/Pager';
import { nextSort, SortableHeader } from '../../components/SortableHeader';
import { failureText } from '../../format/nativeText';
import { HistoryRow, type NameEditing, type RowActions } from './HistoryRow';
import { keepHistoryView, keptHistoryView } from './sessionView';
import { useHistoryData } from './useHistoryData';
import {
  historyPageQuery, instrumentOptions, pageCount, STATUS_FILTERS,
  type HistoryFilters, type HistorySort, type HistorySortKey, type HistoryStatusFilter,
} from './visibleRows';

const STATUS_LABEL_KEYS: Record<HistoryStatusFilter, string> = {
  all: 'backtest.historyStatusAll',
  completed: 'backtest.historyStatusCompleted',
  failed: 'backtest.historyStatusFailed',
  running: 'backtest.historyStatusRunning',
};

const COLUMN_COUNT = 8;
const CENTRED = { textAlign: 'center' } as const;

export function HistoryScreen() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const [filters, setFilters] = useState<HistoryFilters>(() => keptHistoryView().filters);
  const [sort, setSort] = useState<HistorySort>(() => keptHistoryView().sort);
  const [page, setPage] = useState(() => keptHistoryView().page);
  const query = useMemo(() => historyPageQuery(filters, sort, page), [filters, sort, page]);
  const { rows, total, instrumentIds, instruments, loading, error, setError, updateRow, removeRow, refresh } =
    useHistoryData(query);
  const [confirmingId, setConfirmingId] = useState<number | null>(null);
  const [deletingId, setDeletingId] = useState<number | null>(null);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [editedName, setEditedName] = useState('');
  const escaped = useRef(false);
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  const tableTop = useRef<HTMLDivElement>(null);
  // Set by the pager: the new page opens at its top once its rows have come.
  const scrollToTop = useRef(false);

  useEffect(() => keepHistoryView({ filters, sort, page }), [filters, sort, page]);

  const options = useMemo(() => instrumentOptions(instrumentIds, instruments), [instrumentIds, instruments]);
  const pages = pageCount(total);
  // A removal, an unstar under the favourites filter or runs deleted elsewhere may leave the page past
  // the last one; the last page with rows is asked for instead, and kept as the page.
  const current = loading ? page : clampPage(page, pages);
  useEffect(() => {
    if (current !== page) setPage(current);
  }, [current, page]);
  useEffect(() => {
    if (!scrollToTop.current) return;
    scrollToTop.current = false;
    tableTop.current?.scrollIntoView({ block: 'start' });
  }, [rows]);
  const choosePage = (chosen: number) => {
    scrollToTop.current = true;
    setPage(chosen);
  };

  const changeFilter = (change: Partial<HistoryFilters>) => {
    setFilters((current) => ({ ...current, ...change }));
    setPage(0);
  };
  const chooseSort = (key: HistorySortKey) => {
    setSort((current) => nextSort(current, key));
    setPage(0);
  };

  // Built once: the rows are memoised and must not see new callbacks on every render. Each change is
  // applied when its command succeeds, to the row with its id.
  const actions = useMemo<RowActions>(() => {
    const failed = (failure: unknown) => setError(failureText(failure, 'save'));
    const succeeded = (id: number, change: Partial<Backtest>) => {
      updateRow(id, change);
      setError('');
    };
    return {
      open: (row) => navigateRef.current(`/backtest/${row.id}`),
      toggleFavorite: (row) => {
        api.toggleBacktestFavorite(row.id).then((flag) => {
          succeeded(row.id, { is_favorite: flag });
          refresh();
        }, failed);
      },
      startRename: (row) => {
        escaped.current = false;
        setEditingId(row.id);
        setEditedName(row.name);
      },
      saveTags: (row, tags) => {
        api.updateBacktestTags(row.id, tags).then(() => succeeded(row.id, { tags }), failed);
      },
      saveMemo: (row, memo) => {
        api.updateBacktestMemo(row.id, memo).then(() => succeeded(row.id, { memo }), failed);
      },
      clone: (row) => navigateRef.current('/backtest/new', { state: { cloneFrom: row } }),
      askDelete: (row) => setConfirmingId(row.id),
      confirmDelete: (row) => {
        setConfirmingId(null);
        setDeletingId(row.id);
        api.deleteBacktest(row.id).then(
          () => {
            removeRow(row.id);
            setError('');
            setDeletingId(null);
            refresh();
          },
          (failure: unknown) => {
            setError(t('backtest.historyDeleteError', { error: failureText(failure, 'save') }));
            setDeletingId(null);
          },
        );
      },
      cancelDelete: () => setConfirmingId(null),
    };
  }, [refresh, removeRow, setError, t, updateRow]);

  const nameEditing: NameEditing = {
    text: editedName,
    onChange: setEditedName,
    onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        event.currentTarget.blur();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        escaped.current = true;
        event.currentTarget.blur();
      }
    },
    onBlur: () => {
      const id = editingId;
      setEditingId(null);
      if (escaped.current) {
        escaped.current = false;
        return;
      }
      const name = editedName.trim();
      if (id === null || name === '') return;
      api.updateBacktestName(id, name).then(() => {
        updateRow(id, { name });
        setError('');
        refresh();
      }, (failure: unknown) => setError(failureText(failure, 'save')));
    },
  };

  const header = (key: HistorySortKey, labelKey: string) => (
    <SortableHeader label={t(labelKey)} active={sort.key === key} direction={sort.direction} onSort={() => chooseSort(key)} />
  );

  return (
    <div>
      <h2 className="page-title">{t('backtest.historyTitle')}</h2>
      {error !== '' && (
        <div className="alert alert-error mb-16" role="alert">
          {error}
        </div>
      )}

      <div className="card history-filters mb-16">
        <div className="form-group">
          <label htmlFor="history-filter-name">{t('backtest.historyFilterName')}</label>
          <input
            id="history-filter-name"
            type="text"
            value={filters.name}
            placeholder={t('backtest.historyFilterNamePlaceholder')}
            onChange={(event) => changeFilter({ name: event.target.value })}
          />
        </div>
        <div className="form-group">
          <label htmlFor="history-filter-status">{t('backtest.historyFilterStatus')}</label>
          <select
            id="history-filter-status"
            value={filters.status}
            onChange={(event) => changeFilter({ status: event.target.value as HistoryStatusFilter })}
          >
            {STATUS_FILTERS.map((status) => (
              <option key={status} value={status}>
                {t(STATUS_LABEL_KEYS[status])}
              </option>
            ))}
          </select>
        </div>
        <div className="form-group">
          <label htmlFor="history-filter-instrument">{t('backtest.historyFilterInstrument')}</label>
          <select
            id="history-filter-instrument"
            value={filters.instrument}
            onChange={(event) => changeFilter({ instrument: event.target.value })}
          >
            <option value="all">{t('backtest.historyFilterInstrumentAll')}</option>
            {options.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </div>
        <div className="form-group">
          <label aria-hidden="true">{'\u00a0'}</label>
          <button
            type="button"
            className={filters.favoritesOnly ? 'btn btn-primary' : 'btn'}
            aria-pressed={filters.favoritesOnly}
            onClick={() => changeFilter({ favoritesOnly: !filters.favoritesOnly })}
          >
            {filters.favoritesOnly ? '★' : '☆'} {t('backtest.historyFilterFavorite')}
          </button>
        </div>
      </div>

      {loading ? (
        <div className="loading">{t('common.loading')}</div>
      ) : (
        <div className="card" ref={tableTop}>
          <div className="table-container">
            <table className="data-table history-table">
              <thead>
                <tr>
                  {header('name', 'backtest.historyHeaderName')}
                  <th className="history-instrument">{t('backtest.historyHeaderInstrument')}</th>
                  {header('strategy_type', 'backtest.historyHeaderStrategy')}
                  {header('status', 'backtest.historyHeaderStatus')}
                  {header('from_date', 'backtest.historyHeaderPeriod')}
                  {header('created_at', 'backtest.historyHeaderCreatedAt')}
                  <th>{t('backtest.historyHeaderTags')}</th>
                  <th>{t('backtest.historyHeaderActions')}</th>
                </tr>
              </thead>
              <tbody>
                {rows.length === 0 ? (
                  <tr>
                    <td colSpan={COLUMN_COUNT} style={CENTRED}>
                      {t('backtest.historyEmpty')}
                    </td>
                  </tr>
                ) : (
                  rows.map((row) => (
                    <HistoryRow
                      key={row.id}
                      row={row}
                      instruments={instruments}
                      nameEditing={editingId === row.id ? nameEditing : null}
                      confirming={confirmingId === row.id}
                      deleting={deletingId === row.id}
                      actions={actions}
                      language={i18n.language}
                    />
                  ))
                )}
              </tbody>
            </table>
          </div>
          <Pager page={current} pages={pages} onPage={choosePage} far />
        </div>
      )}
    </div>
  );
}
