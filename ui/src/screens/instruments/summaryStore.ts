// The price summaries of one listed search result, by instrument id, with the ids already requested.
// Each new list gets a new store, so a late reply for an earlier list lands in a store nobody reads.
// A row subscribes to its own id only: a reply repaints one count cell, never the whole table of
// possibly thousands of rows.
import type { PriceSummary } from '../../api/types';

export interface SummaryStore {
  get(id: number): PriceSummary | undefined;
  set(id: number, summary: PriceSummary): void;
  // True the first time for an id, false after: each id is requested once per list.
  claim(id: number): boolean;
  subscribe(id: number, listener: () => void): () => void;
}

export function createSummaryStore(): SummaryStore {
  const summaries = new Map<number, PriceSummary>();
  const requested = new Set<number>();
  const listeners = new Map<number, Set<() => void>>();
  return {
    get: (id) => summaries.get(id),
    set(id, summary) {
      summaries.set(id, summary);
      listeners.get(id)?.forEach((listener) => listener());
    },
    claim(id) {
      if (requested.has(id)) return false;
      requested.add(id);
      return true;
    },
    subscribe(id, listener) {
      let forId = listeners.get(id);
      if (!forId) listeners.set(id, (forId = new Set()));
      forId.add(listener);
      return () => {
        forId.delete(listener);
      };
    },
  };
}
