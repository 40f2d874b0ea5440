// The rules of the result screen's comparison with an earlier run: which runs can be compared with the
// one on screen.
import type { Backtest } from '../../api/types';

// Completed runs of the same instrument other than this one, newest first.
export function comparisonCandidates(runs: readonly Backtest[], currentId: number, instrumentId: number): Backtest[] {
  return runs
    .filter((run) => run.status === 'Completed' && run.instrument_id === instrumentId && run.id !== currentId)
    .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0));
}
