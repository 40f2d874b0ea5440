// The points the equity and drawdown charts draw: every point placed on the numeric time axis, then
// thinned to the plot's pixel columns, the equity, the benchmark and the drawdown together, so the two
// charts draw the same dates and every drawn point keeps its stored date and values for the tooltips.
import type { DrawdownPoint, EquityPoint } from './series';
import { keptPositions } from './thinning';
import { timeAxis, timeTicks } from './timeAxis';

export type Plotted<T> = T & { x: number };

export interface PlottedSeries {
  equity: Plotted<EquityPoint>[];
  drawdown: Plotted<DrawdownPoint>[];
  // The x values labelled on the axis and lined in the grid.
  ticks: number[];
  // The date text an x stands for.
  label: (x: number) => string;
}

// `points` and `drawdown` hold one point per bar, in the same order; `columns` is the plot's width in
// pixels.
export function plottedSeries(
  points: readonly EquityPoint[],
  drawdown: readonly DrawdownPoint[],
  dates: readonly string[] | undefined,
  columns: number,
): PlottedSeries {
  const { xs, label } = timeAxis(dates, points.length);
  const positions = keptPositions(
    xs,
    [points.map((point) => point.value), points.map((point) => point.benchmark), drawdown.map((point) => point.drawdown)],
    columns,
  );
  return {
    equity: positions.map((i) => ({ ...points[i], x: xs[i] })),
    drawdown: positions.map((i) => ({ ...drawdown[i], x: xs[i] })),
    ticks: timeTicks(xs),
    label,
  };
}
