// The stored run of the result page: fetched whenever the route's id changes, the previous run kept
// on screen until the new one arrives; a reply for an id the page has left is dropped.
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { BacktestDetail } from '../../api/types';

// What the page shows instead of the run: a text key, or a text from the native side as it came.
export type PageError = { key: 'backtest.invalidId' } | { text: string };

export function useBacktestDetail(idParam: string | undefined) {
  const [detail, setDetail] = useState<BacktestDetail | null>(null);
  const [error, setError] = useState<PageError | null>(null);

  useEffect(() => {
    if (idParam === undefined) return;
    const id = Number(idParam);
    if (Number.isNaN(id)) {
      setError({ key: 'backtest.invalidId' });
      return;
    }
    let active = true;
    setError(null);
    api.getBacktestDetail(id).then(
      (reply) => {
        if (active) setDetail(reply);
      },
      (failure: unknown) => {
        if (active) setError({ text: String(failure) });
      },
    );
    return () => {
      active = false;
    };
  }, [idParam]);

  return { detail, error };
}
