// Long curves reduced to what a plot of a given width can show. The x range is split into the plot's
// pixel columns; in each column every curve keeps its first, lowest, highest and last point (in x
// order), so the drawn line passes through every peak and trough it would pass through with all its
// points. Curves drawn over one x axis are thinned together: a point stays when any of them needs it,
// and then carries every curve's stored value at that x, so a tooltip reads real values for all of them.

// One curve's value at each position; undefined where the curve has no point (a benchmark on a day it
// was not traded). A value that is not a number breaks the line: the first such point of a column is
// kept so that the break stays.
export type CurveValues = readonly (number | undefined)[];

// The positions to draw, ascending, of points at `xs` (ascending) over `columns` pixel columns. Every
// position when there are no more points than columns; the first and the last always.
export function keptPositions(xs: readonly number[], curves: readonly CurveValues[], columns: number): number[] {
  const count = xs.length;
  const all = () => Array.from({ length: count }, (_, i) => i);
  const width = Math.floor(columns);
  if (count <= width || !(width >= 1)) return all();
  const from = xs[0];
  const span = xs[count - 1] - from;
  if (!(span > 0)) return all();

  const kept = new Uint8Array(count);
  kept[0] = 1;
  kept[count - 1] = 1;
  // The column of each position, computed once for all curves.
  const columnOf = new Int32Array(count);
  for (let i = 0; i < count; i += 1) columnOf[i] = Math.min(width - 1, Math.floor(((xs[i] - from) / span) * width));

  for (const values of curves) {
    let column = -1;
    let first = -1;
    let last = -1;
    let low = -1;
    let high = -1;
    let broken = false;
    const close = () => {
      if (first < 0) return;
      kept[first] = 1;
      kept[last] = 1;
      kept[low] = 1;
      kept[high] = 1;
    };
    for (let i = 0; i < count; i += 1) {
      if (columnOf[i] !== column) {
        close();
        column = columnOf[i];
        first = -1;
        broken = false;
      }
      const value = values[i];
      if (value === undefined) continue;
      if (Number.isNaN(value)) {
        if (!broken) kept[i] = 1;
        broken = true;
        continue;
      }
      if (first < 0) {
        first = i;
        low = i;
        high = i;
      } else {
        if (value < (values[low] as number)) low = i;
        if (value > (values[high] as number)) high = i;
      }
      last = i;
    }
    close();
  }

  const positions: number[] = [];
  for (let i = 0; i < count; i += 1) if (kept[i] === 1) positions.push(i);
  return positions;
}

