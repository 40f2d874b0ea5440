// The stored run of the result page: fetched whenever the route's id changes, the previous run kept
// on screen until the new one arrives; a reply for an id the page has left is dropped.
import { useState } from 'react';
import { api } from '../../api/client';
import type { BacktestDetail } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import { detailFailure, type PageError } from './pageError';

export type { PageError } from './pageError';

export function useBacktestDetail(idParam: string | undefined) {
  const [detail, setDetail] = useState<BacktestDetail | null>(null);
  const [error, setError] = useState<PageError | null>(null);

  useLoad(() => {
    if (idParam === undefined) return null;
    const id = Number(idParam);
    if (Number.isNaN(id)) {
      setError({ key: 'backtest.invalidId' });
      return null;
    }
    setError(null);
    return { request: api.getBacktestDetail(id), onReply: setDetail, onFailure: (text) => setError(detailFailure(text)) };
  }, [idParam]);

  return { detail, error };
}
