// The history's data: every stored run and every instrument, both asked for together once per visit.
// Edits change the page's own copy of a row; nothing is fetched again. Replies after the page was
// left are dropped.
import { useCallback, useState } from 'react';
import { api } from '../../api/client';
import type { Backtest } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import { failureText } from '../../format/nativeText';
import type { InstrumentMap } from './visibleRows';

export function useHistoryData() {
  const [rows, setRows] = useState<Backtest[]>([]);
  const [instruments, setInstruments] = useState<InstrumentMap>(new Map());
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');

  useLoad(
    () => ({
      request: Promise.all([api.listBacktests(), api.searchInstruments('')]),
      onReply: ([backtests, found]) => {
        setRows(backtests);
        setInstruments(new Map(found.map((instrument) => [instrument.id, instrument])));
        setLoading(false);
      },
      onFailure: (text) => {
        setError(failureText(text, 'load'));
        setLoading(false);
      },
    }),
    [],
  );

  // Applies a change to the row with `id`, if it is still listed.
  const updateRow = useCallback((id: number, change: Partial<Backtest>) => {
    setRows((current) => current.map((row) => (row.id === id ? { ...row, ...change } : row)));
  }, []);
  const removeRow = useCallback((id: number) => {
    setRows((current) => current.filter((row) => row.id !== id));
  }, []);

  return { rows, instruments, loading, error, setError, updateRow, removeRow };
}
