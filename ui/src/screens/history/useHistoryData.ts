// The history's data: one page of runs as the native side filters, sorts and counts them, asked again
// whenever the query changes or an edit may have moved a run between pages, and every instrument,
// asked once per visit with the first page. Edits change the page's own copy of a row at once; a reply
// that a newer query or the page's leaving superseded is dropped.
import { useCallback, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Backtest, BacktestPageQuery, Instrument } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import type { InstrumentMap } from './visibleRows';

export function useHistoryData(query: BacktestPageQuery) {
  const [rows, setRows] = useState<Backtest[]>([]);
  const [total, setTotal] = useState(0);
  const [instrumentIds, setInstrumentIds] = useState<number[]>([]);
  const [instruments, setInstruments] = useState<InstrumentMap>(new Map());
  const [loading, setLoading] = useState(true);
  // A failed page load's text, cleared by the next page that loads; the edits' own texts apart.
  const [loadError, setLoadError] = useState('');
  const [error, setError] = useState('');
  const [refreshes, setRefreshes] = useState(0);
  const instrumentsKnown = useRef(false);
  const queryKey = JSON.stringify(query);

  useLoad(
    () => {
      const instrumentsRequest: Promise<Instrument[] | null> = instrumentsKnown.current
        ? Promise.resolve(null)
        : api.searchInstruments('');
      return {
        request: Promise.all([api.listBacktestPage(query), instrumentsRequest]),
        onReply: ([page, found]) => {
          setRows(page.rows);
          setTotal(page.total);
          setInstrumentIds(page.instrument_ids);
          if (found !== null) {
            instrumentsKnown.current = true;
            setInstruments(new Map(found.map((instrument) => [instrument.id, instrument])));
          }
          setLoadError('');
          setLoading(false);
        },
        onFailure: (text) => {
          setLoadError(text);
          setLoading(false);
        },
      };
    },
    // The query by its content: a new object with the same filters asks nothing again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [queryKey, refreshes],
  );

  // Applies a change to the row with `id`, if it is still on the page.
  const updateRow = useCallback((id: number, change: Partial<Backtest>) => {
    setRows((current) => current.map((row) => (row.id === id ? { ...row, ...change } : row)));
  }, []);
  const removeRow = useCallback((id: number) => {
    setRows((current) => current.filter((row) => row.id !== id));
    setTotal((current) => Math.max(0, current - 1));
  }, []);
  // Asks the same page again: after a delete, a favourite mark or a rename, which may move runs between
  // pages or out of the filters.
  const refresh = useCallback(() => setRefreshes((count) => count + 1), []);

  return {
    rows, total, instrumentIds, instruments, loading, error: loadError !== '' ? loadError : error, setError,
    updateRow, removeRow, refresh,
  };
}
