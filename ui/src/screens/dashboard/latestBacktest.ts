// Which backtest the dashboard calls the latest: the greatest `created_at` by the page's locale-aware
// text comparison; among equal texts the one listed first; none for an empty list.
import type { Backtest } from '../../api/types';

export function pickLatestBacktest(backtests: readonly Backtest[]): Backtest | null {
  let latest: Backtest | null = null;
  for (const backtest of backtests) {
    if (latest === null || backtest.created_at.localeCompare(latest.created_at) > 0) latest = backtest;
  }
  return latest;
}
