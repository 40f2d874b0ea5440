// Which stored runs the history shows: the filters, the sort over the stored texts, the page of 50 and
// the instrument filter's options. Everything works on the whole list in the page.
import type { Backtest, Instrument } from '../../api/types';
import type { SortDirection } from '../../components/SortableHeader';
import { APP_DEFAULTS } from '../../format/defaults';

export type HistorySortKey = 'name' | 'strategy_type' | 'status' | 'from_date' | 'created_at';
export type HistoryStatusFilter = 'all' | 'completed' | 'failed' | 'running';

export interface HistorySort {
  key: HistorySortKey;
  direction: SortDirection;
}

export interface HistoryFilters {
  name: string;
  status: HistoryStatusFilter;
  // "all" or an instrument id as text.
  instrument: string;
  favoritesOnly: boolean;
}

export const INITIAL_SORT: HistorySort = { key: 'created_at', direction: 'desc' };
export const INITIAL_FILTERS: HistoryFilters = { name: '', status: 'all', instrument: 'all', favoritesOnly: false };
export const STATUS_FILTERS: readonly HistoryStatusFilter[] = ['all', 'completed', 'failed', 'running'];

export type InstrumentMap = ReadonlyMap<number, Pick<Instrument, 'code' | 'name' | 'market_code'>>;

const PAGE_SIZE = APP_DEFAULTS.TABLE_PAGE_SIZE;

export function filterRows(rows: readonly Backtest[], filters: HistoryFilters): Backtest[] {
  const name = filters.name.toLowerCase();
  return rows.filter((row) => {
    if (name !== '' && !row.name.toLowerCase().includes(name)) return false;
    // Pending and cancelled runs match no status choice but "all".
    if (filters.status !== 'all' && row.status.toLowerCase() !== filters.status) return false;
    if (filters.instrument !== 'all' && String(row.instrument_id) !== filters.instrument) return false;
    if (filters.favoritesOnly && !row.is_favorite) return false;
    return true;
  });
}

// One collator of the default locale compares exactly as `localeCompare` does, without building the
// locale data again for every pair. Building it takes several milliseconds, so it is built once, at the
// first comparison: a screen opened with no rows yet (every first render) builds none.
let collator: Intl.Collator | undefined;
const compareText = (a: string, b: string) => (collator ??= new Intl.Collator()).compare(a, b);

// Locale text comparison of the stored texts (the raw status and strategy type, `from_date` for the
// period, the date-time text of `created_at`).
export function sortRows(rows: readonly Backtest[], sort: HistorySort): Backtest[] {
  const sign = sort.direction === 'asc' ? 1 : -1;
  return [...rows].sort((a, b) => sign * compareText(a[sort.key], b[sort.key]));
}

export function visibleRows(rows: readonly Backtest[], filters: HistoryFilters, sort: HistorySort): Backtest[] {
  return sortRows(filterRows(rows, filters), sort);
}

export function pageCount(rowCount: number): number {
  return Math.ceil(rowCount / PAGE_SIZE);
}

// The page to show of `pages`: the last one when `page` lies past it (the rows of the last page were
// removed or filtered away), the first when there is none. A page with rows is shown while rows remain.
export function clampPage(page: number, pages: number): number {
  return Math.max(0, Math.min(page, pages - 1));
}

export function pageRows<T>(rows: readonly T[], page: number): T[] {
  return rows.slice(page * PAGE_SIZE, (page + 1) * PAGE_SIZE);
}

// "code name" from the map, or null when the map lacks the instrument.
export function instrumentText(id: number, instruments: InstrumentMap): string | null {
  const instrument = instruments.get(id);
  return instrument ? `${instrument.code} ${instrument.name}` : null;
}

// One option per distinct instrument id of the rows, labelled "code name" (the id as text when the map
// lacks it) and ordered by that label.
export function instrumentOptions(rows: readonly Backtest[], instruments: InstrumentMap): { value: string; label: string }[] {
  const ids = [...new Set(rows.map((row) => row.instrument_id))];
  return ids
    .map((id) => ({ value: String(id), label: instrumentText(id, instruments) ?? String(id) }))
    .sort((a, b) => compareText(a.label, b.label));
}
