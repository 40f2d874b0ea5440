// The history's filters, sort and page as the user left them, kept in memory for the rest of the
// session (never stored), so that coming back from a run's result page shows the same page.
import { INITIAL_FILTERS, INITIAL_SORT, type HistoryFilters, type HistorySort } from './visibleRows';

export interface HistoryView {
  filters: HistoryFilters;
  sort: HistorySort;
  page: number;
}

let kept: HistoryView = { filters: INITIAL_FILTERS, sort: INITIAL_SORT, page: 0 };

export function keptHistoryView(): HistoryView {
  return kept;
}

export function keepHistoryView(view: HistoryView): void {
  kept = view;
}
