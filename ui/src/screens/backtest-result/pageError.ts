// What the result page shows in place of a run it cannot show: an id that is no number, a stored run
// without results (one that failed, was cancelled or never ran), named in the page's language with its
// status, or any other failure in the page's words (its table of native texts).
import { nativeText } from '../../format/nativeText';
export type PageError =
  | { key: 'backtest.invalidId' }
  | { key: 'backtest.noResults'; name: string; status: string }
  | { text: string };

// The native side's text for a run whose status has no results.
const NO_RESULTS = /Backtest '(.*)' has status: (pending|running|completed|failed|cancelled)\. No results available\.$/s;

export function detailFailure(text: string): PageError {
  const found = NO_RESULTS.exec(text);
  if (!found) return { text };
  const status = found[2];
  return { key: 'backtest.noResults', name: found[1], status: status.charAt(0).toUpperCase() + status.slice(1) };
}

export function pageErrorText(error: PageError, t: (key: string, params?: Record<string, unknown>) => string): string {
  if ('text' in error) return nativeText(error.text, 'load');
  if (error.key === 'backtest.noResults') return t(error.key, { name: error.name, status: t(`status.${error.status}`) });
  return t(error.key);
}
