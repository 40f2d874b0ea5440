// The instruments screen's search and its price summaries: the search runs 300 ms after every change
// of the text or a filter, and once 300 ms after the screen is first shown, with the values of that
// moment. A reply (or failure) of a search that a newer change has superseded is dropped, so a late reply
// for an older text never replaces the newer list. A failure keeps the previous list and reports its text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Instrument } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import { APP_DEFAULTS } from '../../format/defaults';
import { failureText } from '../../format/nativeText';
import { searchArguments } from './instrumentRows';
import { createSummaryStore, type SummaryStore } from './summaryStore';
import { nextSummaryId, type RowWindow } from './tableWindow';

const SUMMARY_REQUESTS_AT_ONCE = 8;

export function useInstrumentSearch(text: string, market: string, sector: string) {
  const [instruments, setInstruments] = useState<Instrument[]>([]);
  // One store for as long as the screen is shown: a new list keeps the summaries already known.
  const [summaries] = useState<SummaryStore>(() => createSummaryStore());
  // Loading from the start: until the first reply the screen shows the searching line, never "no
  // instruments".
  const [loading, setLoading] = useState(true);
  const [errorText, setErrorText] = useState('');
  // The ids of the list shown, in its order.
  const ids = useRef<number[]>([]);

  useLoad(
    () => ({
      delayMs: APP_DEFAULTS.SEARCH_DEBOUNCE_MS,
      request: () => {
        const { query, marketCode, sectorCode } = searchArguments(text, market, sector);
        setLoading(true);
        setErrorText('');
        return api.searchInstruments(query, marketCode, sectorCode);
      },
      onReply: (reply) => {
        // The new list's ids before its table reports the rows it draws.
        ids.current = reply.map((instrument) => instrument.id);
        summaries.newList();
        setInstruments(reply);
        setLoading(false);
      },
      onFailure: (text) => {
        setErrorText(failureText(text, 'load'));
        setLoading(false);
      },
    }),
    [text, market, sector, summaries],
  );

  // Leaving the screen sends no further summary request.
  const left = useRef(false);
  useEffect(
    () => () => {
      left.current = true;
    },
    [],
  );

  // Summary requests: the drawn rows' (those in view and a margin around them), each id not yet known
  // asked once per list; a row scrolled into view is asked when it is drawn, and one scrolled away
  // before its turn is not asked. They run side by side, but at most SUMMARY_REQUESTS_AT_ONCE at a time
  // over every list: many requests at once make the web view refuse some of them outright, and their
  // cells would never fill. A reply is kept whatever list is shown by then; a failed one leaves "-"
  // until the next list.
  const drawn = useRef<RowWindow>({ start: 0, end: 0 });
  const active = useRef(0);
  const pump = useCallback(() => {
    while (!left.current && active.current < SUMMARY_REQUESTS_AT_ONCE) {
      const id = nextSummaryId(ids.current, drawn.current, summaries.wanted);
      if (id === null) return;
      summaries.claim(id);
      active.current += 1;
      api
        .getPriceSummary(id)
        .then((summary) => summaries.set(id, summary), () => summaries.fail(id))
        .finally(() => {
          active.current -= 1;
          pump();
        });
    }
  }, [summaries]);

  // The table tells which rows it draws (once measured, and after every change); those are the ones asked.
  const showRows = useCallback(
    (window: RowWindow) => {
      drawn.current = window;
      pump();
    },
    [pump],
  );

  // An updated row replaces its entry; the summaries (and the row's own) stay.
  const replaceInstruments = useCallback((update: (current: Instrument[]) => Instrument[]) => setInstruments(update), []);

  return { instruments, summaries, loading, errorText, replaceInstruments, showRows };
}
