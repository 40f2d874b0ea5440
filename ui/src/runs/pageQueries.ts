// The few runs a screen shows, asked of `list_backtest_page` instead of the whole list: the latest run
// of the dashboard, the candidates of the result page's comparison and the choices of the comparison
// page. The native side filters and orders (newest first, the higher id first among equal times).
import type { BacktestPageQuery } from '../api/types';

// The dashboard's latest run: the first of every run, newest first.
export const LATEST_RUN_QUERY: BacktestPageQuery = { sort: 'created_at', direction: 'desc', page_size: 1, page: 0 };

export const COMPARISON_CANDIDATE_LIMIT = 20;
export const COMPARE_CHOICE_LIMIT = 50;

// The result page's comparison: the newest completed runs of the same instrument but the run itself.
export function comparisonCandidateQuery(backtestId: number, instrumentId: number): BacktestPageQuery {
  return {
    status: 'completed',
    instrument_id: instrumentId,
    exclude_id: backtestId,
    sort: 'created_at',
    direction: 'desc',
    page_size: COMPARISON_CANDIDATE_LIMIT,
    page: 0,
  };
}

// The comparison page's choices: the newest completed runs whose name, instrument code or instrument
// name holds the search text (every completed run for an empty one).
export function compareChoiceQuery(search: string): BacktestPageQuery {
  return {
    search: search.trim(),
    status: 'completed',
    sort: 'created_at',
    direction: 'desc',
    page_size: COMPARE_CHOICE_LIMIT,
    page: 0,
  };
}

// Every run whose name holds `name`, a page of the largest size at a time: the names a re-run's
// "name (n)" must not repeat.
export function namesHoldingQuery(name: string, page: number): BacktestPageQuery {
  return { name, sort: 'created_at', direction: 'desc', page_size: 500, page };
}
