// The rules of a long instruments table that need no rendering: which rows are drawn for the part of
// the table on screen, and which instrument's price summary is asked next (only the drawn rows': a row
// scrolled into view is asked then, and a list of thousands never asks thousands at once).

export interface RowWindow {
  // The first drawn row and the one after the last, as list indexes.
  start: number;
  end: number;
}

// Rows drawn above and below the ones on screen, so a short scroll shows no blank rows.
export const OVERSCAN_ROWS = 10;

// The rows to draw when the table's body begins `bodyTop` pixels below the top of the viewport (negative
// once scrolled past), the viewport is `viewportHeight` high and a row `rowHeight` high.
export function rowWindow(bodyTop: number, viewportHeight: number, rowHeight: number, rowCount: number, overscan = OVERSCAN_ROWS): RowWindow {
  if (rowCount === 0) return { start: 0, end: 0 };
  const height = Math.max(1, rowHeight);
  const firstInView = Math.floor(Math.max(0, -bodyTop) / height);
  const lastInView = Math.ceil(Math.max(0, viewportHeight - bodyTop) / height);
  const start = Math.min(rowCount, Math.max(0, firstInView - overscan));
  const end = Math.min(rowCount, Math.max(start, lastInView + overscan));
  return { start, end };
}

export function sameWindow(a: RowWindow, b: RowWindow): boolean {
  return a.start === b.start && a.end === b.end;
}

// The next id whose summary should be asked, or null when none is left: the drawn rows in order.
// `wanted` says whether an id still needs asking (not known, not under way, not failed for this list).
export function nextSummaryId(ids: readonly number[], window: RowWindow, wanted: (id: number) => boolean): number | null {
  for (let i = window.start; i < Math.min(window.end, ids.length); i += 1) {
    if (wanted(ids[i])) return ids[i];
  }
  return null;
}
