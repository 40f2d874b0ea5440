// The price summaries known while the instruments screen is shown, by instrument id. It outlives each
// search: a new list shows at once the counts already known and asks only for the others. Nothing on
// this screen changes an instrument's stored prices (imports and deletions happen on other screens,
// and leaving the screen drops the store), so a known summary stays true while it is shown; `forget`
// drops one should that change.
// A row subscribes to its own id only, and replies are told to their rows once per animation frame:
// a burst of replies repaints its count cells in one frame, never the whole table once per reply.
import type { PriceSummary } from '../../api/types';

export interface SummaryStore {
  get(id: number): PriceSummary | undefined;
  set(id: number, summary: PriceSummary): void;
  // A failed request: not asked again for the current list.
  fail(id: number): void;
  forget(id: number): void;
  // True when the id is neither known, nor under way, nor failed for the current list; marks it under way.
  claim(id: number): boolean;
  wanted(id: number): boolean;
  // A new list: the ids that failed for the previous one may be asked again.
  newList(): void;
  subscribe(id: number, listener: () => void): () => void;
}

export type FrameScheduler = (flush: () => void) => void;

const nextFrame: FrameScheduler = (flush) => {
  requestAnimationFrame(flush);
};

export function createSummaryStore(schedule: FrameScheduler = nextFrame): SummaryStore {
  const summaries = new Map<number, PriceSummary>();
  const underWay = new Set<number>();
  const failed = new Set<number>();
  const listeners = new Map<number, Set<() => void>>();
  const changed = new Set<number>();
  let flushPending = false;

  const flush = () => {
    flushPending = false;
    const ids = [...changed];
    changed.clear();
    for (const id of ids) listeners.get(id)?.forEach((listener) => listener());
  };
  const changedId = (id: number) => {
    changed.add(id);
    if (flushPending) return;
    flushPending = true;
    schedule(flush);
  };
  const wanted = (id: number) => !summaries.has(id) && !underWay.has(id) && !failed.has(id);

  return {
    get: (id) => summaries.get(id),
    set(id, summary) {
      underWay.delete(id);
      summaries.set(id, summary);
      changedId(id);
    },
    fail(id) {
      underWay.delete(id);
      failed.add(id);
    },
    forget(id) {
      if (summaries.delete(id)) changedId(id);
      failed.delete(id);
    },
    claim(id) {
      if (!wanted(id)) return false;
      underWay.add(id);
      return true;
    },
    wanted,
    newList() {
      failed.clear();
    },
    subscribe(id, listener) {
      let forId = listeners.get(id);
      if (!forId) listeners.set(id, (forId = new Set()));
      forId.add(listener);
      return () => {
        forId.delete(listener);
        if (forId.size === 0) listeners.delete(id);
      };
    },
  };
}
