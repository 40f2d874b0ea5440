// The instruments screen's search: 300 ms after every change of the text or a filter, and once 300 ms
// after the screen is first shown, with the values of that moment. A reply (or failure) of a search
// that a newer one has superseded is dropped, so a late reply for an older text never replaces the
// newer list. A failure keeps the previous list and reports its text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Instrument } from '../../api/types';
import { APP_DEFAULTS } from '../../format/defaults';
import { searchArguments } from './instrumentRows';
import { createSummaryStore, type SummaryStore } from './summaryStore';

const SUMMARY_REQUESTS_AT_ONCE = 8;

export interface InstrumentList {
  instruments: Instrument[];
  summaries: SummaryStore;
}

export function useInstrumentSearch(text: string, market: string, sector: string) {
  const [list, setList] = useState<InstrumentList>(() => ({ instruments: [], summaries: createSummaryStore() }));
  const [loading, setLoading] = useState(false);
  const [errorText, setErrorText] = useState('');
  const latest = useRef(0);

  useEffect(() => {
    const timer = setTimeout(() => {
      const mine = ++latest.current;
      const { query, marketCode, sectorCode } = searchArguments(text, market, sector);
      setLoading(true);
      setErrorText('');
      api.searchInstruments(query, marketCode, sectorCode).then(
        (instruments) => {
          if (latest.current !== mine) return;
          setList({ instruments, summaries: createSummaryStore() });
          setLoading(false);
        },
        (failure: unknown) => {
          if (latest.current !== mine) return;
          setErrorText(String(failure));
          setLoading(false);
        },
      );
    }, APP_DEFAULTS.SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [text, market, sector]);

  // Leaving the screen drops every reply still to come.
  useEffect(
    () => () => {
      latest.current += 1;
    },
    [],
  );

  // Every listed instrument not yet requested for this list gets its summary request. They run side
  // by side, but at most SUMMARY_REQUESTS_AT_ONCE at a time: thousands of requests at once make the
  // web view refuse some of them outright, and their cells would never fill. Each reply fills its own
  // cell; a failed one leaves "-". Once the list is replaced, no further request is sent for it (those
  // under way still finish).
  useEffect(() => {
    const { instruments, summaries } = list;
    let next = 0;
    let stopped = false;
    const sendNext = () => {
      while (!stopped && next < instruments.length) {
        const id = instruments[next++].id;
        if (!summaries.claim(id)) continue;
        api
          .getPriceSummary(id)
          .then((summary) => summaries.set(id, summary), () => {})
          .finally(sendNext);
        return;
      }
    };
    for (let i = 0; i < SUMMARY_REQUESTS_AT_ONCE; i += 1) sendNext();
    return () => {
      stopped = true;
    };
  }, [list]);

  // An updated row replaces its entry; the list's summaries (and the row's own) stay.
  const replaceInstruments = useCallback(
    (update: (instruments: Instrument[]) => Instrument[]) =>
      setList((current) => ({ ...current, instruments: update(current.instruments) })),
    [],
  );

  return { ...list, loading, errorText, replaceInstruments };
}
