// The points the equity and drawdown charts draw: every point placed on the numeric time axis, then
// thinned to the plot's pixel columns, the equity and the benchmark together (they share one chart, so
// each drawn point carries both), the drawdown on the same columns by its own extremes. Every drawn
// point keeps its stored date and values for the tooltips.
import type { DrawdownPoint, EquityPoint } from './series';
import { keptPositions } from './thinning';
import { timeAxis, timeTicks } from './timeAxis';

export type Plotted<T> = T & { x: number };

// The room a date label needs on the axis, in pixels: labels this far apart never overlap, so the axis
// shows every one it is given without measuring them.
export const DATE_LABEL_SPACING = 90;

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
  const equityPositions = keptPositions(xs, [points.map((point) => point.value), points.map((point) => point.benchmark)], columns);
  const drawdownPositions = keptPositions(xs, [drawdown.map((point) => point.drawdown)], columns);
  return {
    equity: equityPositions.map((i) => ({ ...points[i], x: xs[i] })),
    drawdown: drawdownPositions.map((i) => ({ ...drawdown[i], x: xs[i] })),
    ticks: timeTicks(xs, Math.floor(columns / DATE_LABEL_SPACING) + 1),
    label,
  };
}

// The room a year label needs on the annual chart's axis, in pixels.
export const YEAR_LABEL_SPACING = 40;

// The years the annual chart labels over `width` pixels: every one while they fit, else every k-th
// counted back from the last (which is always labelled), k the least that leaves each label its room.
export function labelledYears(years: readonly string[], width: number): string[] {
  const step = Math.max(1, Math.ceil((years.length * YEAR_LABEL_SPACING) / Math.max(1, width)));
  return years.filter((_, i) => (years.length - 1 - i) % step === 0);
}
