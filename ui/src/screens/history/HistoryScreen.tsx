// The history page (route "/history"): every stored run, filtered, sorted and paged in the page, with
// the per-run operations: favourite, inline rename, tags, memo, clone into the setup screen, delete
// after a confirmation, and a click through to the run's result page.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { api } from '../../api/client';
import type { Backtest } from '../../api/types';
import { Pager } from '../../components/Pager';
import { nextSort, SortableHeader } from '../../components/SortableHeader';
import { failureText } from '../../format/nativeText';
import { HistoryRow, type NameEditing, type RowActions } from './HistoryRow';
import { useHistoryData } from './useHistoryData';
import {
  clampPage, INITIAL_FILTERS, INITIAL_SORT, instrumentOptions, pageCount, pageRows, STATUS_FILTERS, visibleRows,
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
  const { rows, instruments, loading, error, setError, updateRow, removeRow } = useHistoryData();
  const [filters, setFilters] = useState<HistoryFilters>(INITIAL_FILTERS);
  const [sort, setSort] = useState<HistorySort>(INITIAL_SORT);
  const [page, setPage] = useState(0);
  const [confirmingId, setConfirmingId] = useState<number | null>(null);
  const [deletingId, setDeletingId] = useState<number | null>(null);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [editedName, setEditedName] = useState('');
  const escaped = useRef(false);
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  const visible = useMemo(() => visibleRows(rows, filters, sort), [rows, filters, sort]);
  const options = useMemo(() => instrumentOptions(rows, instruments), [rows, instruments]);
  const pages = pageCount(visible.length);
  // A removal, an unstar under the favourites filter or a filter change may leave the page past the
  // last one; the last page with rows is shown instead, and kept as the page.
  const current = clampPage(page, pages);
  const shown = pageRows(visible, current);
  useEffect(() => {
    if (current !== page) setPage(current);
  }, [current, page]);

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
        api.toggleBacktestFavorite(row.id).then((flag) => succeeded(row.id, { is_favorite: flag }), failed);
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
          },
          (failure: unknown) => {
            setError(t('backtest.historyDeleteError', { error: failureText(failure, 'save') }));
            setDeletingId(null);
          },
        );
      },
      cancelDelete: () => setConfirmingId(null),
    };
  }, [removeRow, setError, t, updateRow]);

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
        <div className="card">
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
                {shown.length === 0 ? (
                  <tr>
                    <td colSpan={COLUMN_COUNT} style={CENTRED}>
                      {t('backtest.historyEmpty')}
                    </td>
                  </tr>
                ) : (
                  shown.map((row) => (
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
          <Pager page={current} pages={pages} onPage={setPage} />
        </div>
      )}
    </div>
  );
}
