// The comparison page's data: on each side the completed runs matching that side's search (the newest
// few, asked again as the search changes) and the detail of the run chosen there, fetched again
// whenever the choice changes. A reply for a side's earlier search or choice is dropped; a failure's
// text stays on the page until it is left.
import { useCallback, useState } from 'react';
import { api } from '../../api/client';
import type { BacktestDetail } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import { compareChoiceQuery } from '../../runs/pageQueries';
import { choicesOfPage, type RunChoice } from './compareData';

function useSideDetail(id: number | null, onError: (text: string) => void): BacktestDetail | null {
  const [detail, setDetail] = useState<BacktestDetail | null>(null);
  useLoad(() => {
    setDetail(null);
    if (id === null) return null;
    return { request: api.getBacktestDetail(id), onReply: setDetail, onFailure: onError };
  }, [id, onError]);
  return detail;
}

function useSideChoices(search: string, onError: (text: string) => void) {
  const [choices, setChoices] = useState<RunChoice[]>([]);
  const [loading, setLoading] = useState(true);
  useLoad(
    () => ({
      request: api.listBacktestPage(compareChoiceQuery(search)),
      onReply: (page) => {
        setChoices(choicesOfPage(page));
        setLoading(false);
      },
      onFailure: (text) => {
        onError(text);
        setLoading(false);
      },
    }),
    [search, onError],
  );
  return { choices, loading };
}

export function useCompareRuns() {
  const [error, setError] = useState('');
  const [searchA, setSearchA] = useState('');
  const [searchB, setSearchB] = useState('');
  const [chosenA, setChosenA] = useState<RunChoice | null>(null);
  const [chosenB, setChosenB] = useState<RunChoice | null>(null);
  const onError = useCallback((text: string) => setError(text), []);

  const sideA = useSideChoices(searchA, onError);
  const sideB = useSideChoices(searchB, onError);
  const detailA = useSideDetail(chosenA?.run.id ?? null, onError);
  const detailB = useSideDetail(chosenB?.run.id ?? null, onError);
  return {
    loading: sideA.loading || sideB.loading,
    error,
    a: { search: searchA, setSearch: setSearchA, choices: sideA.choices, chosen: chosenA, choose: setChosenA, detail: detailA },
    b: { search: searchB, setSearch: setSearchB, choices: sideB.choices, chosen: chosenB, choose: setChosenB, detail: detailB },
  };
}
