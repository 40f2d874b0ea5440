import { describe, expect, it } from 'vitest';
import type { PriceSummary } from '../../api/types';
import { createSummaryStore } from './summaryStore';
import { nextSummaryId, rowWindow, type RowWindow } from './tableWindow';

describe('the drawn rows of a long table', () => {
  // [body top, viewport height, row height, rows, overscan, drawn rows]
  const cases: [number, number, number, number, number, RowWindow][] = [
    [200, 800, 40, 0, 10, { start: 0, end: 0 }],
    [200, 800, 40, 5, 10, { start: 0, end: 5 }],
    [200, 800, 40, 2000, 0, { start: 0, end: 15 }],
    [200, 800, 40, 2000, 10, { start: 0, end: 25 }],
    [-4000, 800, 40, 2000, 10, { start: 90, end: 130 }],
    [-4010, 800, 40, 2000, 0, { start: 100, end: 121 }],
    [-79_600, 800, 40, 2000, 10, { start: 1980, end: 2000 }],
    // Scrolled past the table's end: nothing in view, only the overscan before it.
    [-200_000, 800, 40, 2000, 10, { start: 2000, end: 2000 }],
    // Below the viewport: only the overscan at the top.
    [900, 800, 40, 2000, 10, { start: 0, end: 10 }],
  ];
  it.each(cases)('body at %d in a %d px view, rows of %d px, %d rows, overscan %d', (top, view, height, rows, overscan, expected) => {
    expect(rowWindow(top, view, height, rows, overscan)).toEqual(expected);
  });
});

describe('the next summary asked', () => {
  const ids = [10, 11, 12, 13, 14, 15];
  // [drawn rows, ids no longer wanted, order of the ids asked until none is left]
  const cases: [RowWindow, number[], number[]][] = [
    [{ start: 0, end: 0 }, [], []],
    [{ start: 0, end: 6 }, [], [10, 11, 12, 13, 14, 15]],
    [{ start: 3, end: 5 }, [], [13, 14]],
    [{ start: 3, end: 5 }, [13, 10], [14]],
    [{ start: 4, end: 99 }, [], [14, 15]],
    [{ start: 0, end: 6 }, [10, 11, 12, 13, 14, 15], []],
  ];
  it.each(cases)('drawn %j, known %j', (window, known, expected) => {
    const done = new Set(known);
    const asked: number[] = [];
    for (let id = nextSummaryId(ids, window, (x) => !done.has(x)); id !== null; id = nextSummaryId(ids, window, (x) => !done.has(x))) {
      asked.push(id);
      done.add(id);
    }
    expect(asked).toEqual(expected);
  });
});

describe('the summaries of the screen', () => {
  const summary = (count: number): PriceSummary => ({ instrument_id: 1, price_count: count, earliest_date: '2024-01-04', latest_date: '2024-02-01' });
  const manualFrames = () => {
    const pending: (() => void)[] = [];
    return { schedule: (flush: () => void) => void pending.push(flush), frame: () => pending.splice(0).forEach((flush) => flush()), pending };
  };

  it('tells each row once per frame, however many replies arrived in it, and only the rows whose summary came', () => {
    const frames = manualFrames();
    const store = createSummaryStore(frames.schedule);
    const told: number[] = [];
    store.subscribe(1, () => told.push(1));
    store.subscribe(2, () => told.push(2));
    store.subscribe(3, () => told.push(3));
    store.set(1, summary(5));
    store.set(2, summary(6));
    store.set(1, summary(7));
    expect(told).toEqual([]);
    expect(frames.pending).toHaveLength(1);
    frames.frame();
    expect(told).toEqual([1, 2]);
    expect(store.get(1)).toEqual(summary(7));
    frames.frame();
    expect(told).toEqual([1, 2]);
  });

  it('keeps known summaries through a new list, asks a failed id again only for a new list, and never one under way', () => {
    const store = createSummaryStore(() => {});
    expect(store.claim(1)).toBe(true);
    expect(store.claim(1)).toBe(false);
    store.set(1, summary(5));
    expect(store.claim(2)).toBe(true);
    store.fail(2);
    expect(store.claim(3)).toBe(true);
    store.newList();
    expect([store.wanted(1), store.wanted(2), store.wanted(3), store.wanted(4)]).toEqual([false, true, false, true]);
    expect(store.get(1)).toEqual(summary(5));
    store.forget(1);
    expect(store.get(1)).toBeUndefined();
    expect(store.wanted(1)).toBe(true);
  });
});
