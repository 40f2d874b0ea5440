// Which stored runs the history shows: the filters and the sort as the page holds them, the query of a
// page of 50 that the native side answers, the pages and the instrument filter's options.
import type { BacktestPageQuery, Instrument } from '../../api/types';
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

// One collator of the default locale compares exactly as `localeCompare` does, without building the
// locale data again for every pair. Building it takes several milliseconds, so it is built once, at the
// first comparison: a screen opened with no rows yet (every first render) builds none.
let collator: Intl.Collator | undefined;
const compareText = (a: string, b: string) => (collator ??= new Intl.Collator()).compare(a, b);

// What `list_backtest_page` is asked for the page `page` of the runs the filters keep, in the sort's
// order. The native side filters, sorts (the stored texts; names without ASCII case) and counts.
export function historyPageQuery(filters: HistoryFilters, sort: HistorySort, page: number): BacktestPageQuery {
  return {
    name: filters.name,
    status: filters.status === 'all' ? null : filters.status,
    instrument_id: filters.instrument === 'all' ? null : Number(filters.instrument),
    favorites_only: filters.favoritesOnly,
    sort: sort.key,
    direction: sort.direction,
    page_size: PAGE_SIZE,
    page,
  };
}

export function pageCount(rowCount: number): number {
  return Math.ceil(rowCount / PAGE_SIZE);
}

// The pages beside `page` that exist among `pages`: those Next and Previous open.
export function neighbourPages(page: number, pages: number): number[] {
  return [page - 1, page + 1].filter((near) => near >= 0 && near < pages);
}

// "code name" from the map, or null when the map lacks the instrument.
export function instrumentText(id: number, instruments: InstrumentMap): string | null {
  const instrument = instruments.get(id);
  return instrument ? `${instrument.code} ${instrument.name}` : null;
}

// One option per distinct instrument id of the stored runs, labelled "code name" (the id as text when
// the map lacks it) and ordered by that label.
export function instrumentOptions(instrumentIds: readonly number[], instruments: InstrumentMap): { value: string; label: string }[] {
  const ids = [...new Set(instrumentIds)];
  return ids
    .map((id) => ({ value: String(id), label: instrumentText(id, instruments) ?? String(id) }))
    .sort((a, b) => compareText(a.label, b.label));
}
