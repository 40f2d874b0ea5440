// The history's data: one page of runs as the native side filters, sorts and counts them, asked again
// whenever the query changes or an edit may have moved a run between pages, and every instrument,
// asked once per visit with the first page. The pages before and after the one shown are asked for
// beside it, so that Next and Previous show their rows without waiting; any edit forgets them. Edits
// change the page's own copy of a row at once; a reply that a newer query or the page's leaving
// superseded is dropped.
import { useCallback, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Backtest, BacktestPage, BacktestPageQuery, Instrument } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import { failureText } from '../../format/nativeText';
import { neighbourPages, pageCount, type InstrumentMap } from './visibleRows';

const keyOf = (query: BacktestPageQuery) => JSON.stringify(query);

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
  // The neighbouring pages asked for ahead, by their query; `generation` counts the edits, so that a
  // page asked before an edit is not kept after it.
  const ahead = useRef(new Map<string, BacktestPage>());
  const generation = useRef(0);
  const queryKey = keyOf(query);

  useLoad(
    () => {
      const instrumentsRequest: Promise<Instrument[] | null> = instrumentsKnown.current
        ? Promise.resolve(null)
        : api.searchInstruments('');
      const known = ahead.current.get(queryKey);
      return {
        request: Promise.all([known ? Promise.resolve(known) : api.listBacktestPage(query), instrumentsRequest]),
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
          askAhead(query, page.total);
        },
        onFailure: (text) => {
          setLoadError(failureText(text, 'load'));
          setLoading(false);
        },
      };
    },
    // The query by its content: a new object with the same filters asks nothing again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [queryKey, refreshes],
  );

  // Asks for the pages beside `query`'s that exist and are not known yet; only they are kept.
  const askAhead = (shown: BacktestPageQuery, matching: number) => {
    const page = shown.page ?? 0;
    const wanted = neighbourPages(page, pageCount(matching));
    const keys = new Set(wanted.map((near) => keyOf({ ...shown, page: near })));
    for (const key of [...ahead.current.keys()]) if (!keys.has(key)) ahead.current.delete(key);
    const asked = generation.current;
    for (const near of wanted) {
      const nearQuery = { ...shown, page: near };
      const key = keyOf(nearQuery);
      if (ahead.current.has(key)) continue;
      api.listBacktestPage(nearQuery).then(
        (reply) => {
          if (generation.current === asked) ahead.current.set(key, reply);
        },
        // A page not asked ahead is asked when it is opened, and its failure shown then.
        () => undefined,
      );
    }
  };
  const forgetAhead = () => {
    generation.current += 1;
    ahead.current.clear();
  };

  // Applies a change to the row with `id`, if it is still on the page.
  const updateRow = useCallback((id: number, change: Partial<Backtest>) => {
    forgetAhead();
    setRows((current) => current.map((row) => (row.id === id ? { ...row, ...change } : row)));
  }, []);
  const removeRow = useCallback((id: number) => {
    forgetAhead();
    setRows((current) => current.filter((row) => row.id !== id));
    setTotal((current) => Math.max(0, current - 1));
  }, []);
  // Asks the same page again: after a delete, a favourite mark or a rename, which may move runs between
  // pages or out of the filters.
  const refresh = useCallback(() => {
    forgetAhead();
    setRefreshes((count) => count + 1);
  }, []);

  return {
    rows, total, instrumentIds, instruments, loading, error: loadError !== '' ? loadError : error, setError,
    updateRow, removeRow, refresh,
  };
}
