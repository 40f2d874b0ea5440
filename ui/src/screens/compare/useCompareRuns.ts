// The comparison page's data: the stored runs, fetched once, and the detail of the run chosen on each
// side, fetched again whenever that side's choice changes. A reply for a side's earlier choice is
// dropped; a failure's text stays on the page until it is left.
import { useCallback, useState } from 'react';
import { api } from '../../api/client';
import type { Backtest, BacktestDetail } from '../../api/types';
import { useLoad } from '../../components/useLoad';

function useSideDetail(id: number | null, onError: (text: string) => void): BacktestDetail | null {
  const [detail, setDetail] = useState<BacktestDetail | null>(null);
  useLoad(() => {
    setDetail(null);
    if (id === null) return null;
    return { request: api.getBacktestDetail(id), onReply: setDetail, onFailure: onError };
  }, [id, onError]);
  return detail;
}

export function useCompareRuns() {
  const [runs, setRuns] = useState<Backtest[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [idA, setIdA] = useState<number | null>(null);
  const [idB, setIdB] = useState<number | null>(null);
  const onError = useCallback((text: string) => setError(text), []);

  useLoad(
    () => ({
      request: api.listBacktests(),
      onReply: (reply) => {
        setRuns(reply);
        setLoading(false);
      },
      onFailure: (text) => {
        setError(text);
        setLoading(false);
      },
    }),
    [],
  );

  const detailA = useSideDetail(idA, onError);
  const detailB = useSideDetail(idB, onError);
  const choosable = runs.filter((run) => run.status === 'Completed');
  return { choosable, loading, error, idA, idB, setIdA, setIdB, detailA, detailB };
}
