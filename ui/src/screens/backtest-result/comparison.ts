// The rules of the result screen's comparison with an earlier run: which runs can be compared with the
// one on screen, and a difference of two percentages in percentage points.
import type { Backtest } from '../../api/types';
import { formatPercent } from '../../format/numbers';

// Completed runs of the same instrument other than this one, newest first.
export function comparisonCandidates(runs: readonly Backtest[], currentId: number, instrumentId: number): Backtest[] {
  return runs
    .filter((run) => run.status === 'Completed' && run.instrument_id === instrumentId && run.id !== currentId)
    .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0));
}

// The difference of two fractions as percentage points: 0.0125 reads "+1.25pp", 0 reads "0.00pp".
export function percentPointDiff(diff: number): string {
  return formatPercent(diff).replace('%', 'pp');
}
