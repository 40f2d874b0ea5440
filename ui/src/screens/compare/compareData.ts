// The rules of the comparison screen: the runs each side offers, one table row per metric with A, B and
// their difference (read as the result page reads them), each run's money in its own currency, and the
// chart points of both equity curves as percent change from their own first value over the union of
// their dates, thinned to the plot's pixel columns.
import type { Backtest, BacktestDetail, BacktestPage } from '../../api/types';
import { DATE_LABEL_SPACING } from '../../charts/plotted';
import { keptPositions } from '../../charts/thinning';
import { timeAxis, timeTicks } from '../../charts/timeAxis';
import { currencySymbol } from '../../format/labels';
import { formatMetric, metricChange, metricNote, metricValue, METRIC_CLASSES, type MetricRow } from '../../runs/metrics';

export type DiffClass = 'diff-positive' | 'diff-negative' | 'diff-neutral';

// A run a side offers, with its total return (null without a result) for its label.
export interface RunChoice {
  run: Backtest;
  totalReturn: string | null;
}

export function choicesOfPage(page: Pick<BacktestPage, 'rows' | 'total_returns'>): RunChoice[] {
  return page.rows.map((run, i) => ({ run, totalReturn: page.total_returns[i] ?? null }));
}

// What a side's select lists: the chosen run first when the search no longer finds it (a choice is
// never lost by typing), then the runs found, in their order.
export function shownChoices(found: readonly RunChoice[], chosen: RunChoice | null): RunChoice[] {
  if (chosen === null || found.some((choice) => choice.run.id === chosen.run.id)) return [...found];
  return [chosen, ...found];
}

export interface CompareRow {
  a: string;
  b: string;
  diff: string;
  diffClass: DiffClass;
  // Why a value reads "—", when it does.
  noteA?: string;
  noteB?: string;
}

type CompareDetail = Pick<BacktestDetail, 'result' | 'market_code'>;

// A difference of money in two currencies means nothing: it reads "-", neither good nor bad. Every
// other difference is that of the metric's kind: percentages in percentage points, all with their sign.
export function compareRow(row: MetricRow, a: CompareDetail, b: CompareDetail): CompareRow {
  const valueA = metricValue(a, row.key);
  const valueB = metricValue(b, row.key);
  const symbolA = currencySymbol(a.market_code);
  const symbolB = currencySymbol(b.market_code);
  const comparable = METRIC_CLASSES[row.key].kind !== 'money' || symbolA === symbolB;
  const change = comparable ? metricChange(row.key, valueA, valueB, symbolA) : { text: '-', tone: 'neutral' as const };
  const cells: CompareRow = {
    a: formatMetric(valueA, row.key, symbolA),
    b: formatMetric(valueB, row.key, symbolB),
    diff: change.text,
    diffClass: `diff-${change.tone}`,
  };
  const noteA = metricNote(row.key, valueA);
  const noteB = metricNote(row.key, valueB);
  if (noteA !== null) cells.noteA = noteA;
  if (noteB !== null) cells.noteB = noteB;
  return cells;
}

// Each value as the percent change from the first one; a first value of 0 or no number counts as 1.
export function relativeReturns(curve: readonly string[]): number[] {
  const first = Number(curve[0]);
  const base = first === 0 || Number.isNaN(first) ? 1 : first;
  return curve.map((value) => ((Number(value) - base) / base) * 100);
}

export interface ComparePoint {
  index: number;
  date: string;
  a?: number;
  b?: number;
}

function returnsByDate(detail: Pick<BacktestDetail, 'equity_curve' | 'equity_curve_dates'>): Map<string, number> {
  const returns = relativeReturns(detail.equity_curve);
  const byDate = new Map<string, number>();
  detail.equity_curve_dates.forEach((date, i) => {
    if (i < returns.length) byDate.set(date, returns[i]);
  });
  return byDate;
}

// One point per date of either run, in date order; a run without a bar on a date has no value there.
export function compareChartData(
  a: Pick<BacktestDetail, 'equity_curve' | 'equity_curve_dates'>,
  b: Pick<BacktestDetail, 'equity_curve' | 'equity_curve_dates'>,
): ComparePoint[] {
  const byDateA = returnsByDate(a);
  const byDateB = returnsByDate(b);
  const dates = [...new Set([...a.equity_curve_dates, ...b.equity_curve_dates])].sort();
  return dates.map((date, index) => {
    const point: ComparePoint = { index, date };
    const valueA = byDateA.get(date);
    const valueB = byDateB.get(date);
    if (valueA !== undefined) point.a = valueA;
    if (valueB !== undefined) point.b = valueB;
    return point;
  });
}

export interface PlottedComparison {
  // The points drawn, each with its x on the time axis and both runs' values at its date.
  points: (ComparePoint & { x: number })[];
  // The x values labelled on the axis and lined in the grid.
  ticks: number[];
  // The date text an x stands for.
  label: (x: number) => string;
}

// The chart's points over `columns` pixel columns on a numeric time axis: both curves thinned
// together (a date stays when either run needs it), so that every drawn point still carries both
// runs' stored values for the tooltip, and every peak and trough of either curve is drawn.
export function plottedComparison(points: readonly ComparePoint[], columns: number): PlottedComparison {
  const { xs, label } = timeAxis(
    points.map((point) => point.date),
    points.length,
  );
  const kept = keptPositions(xs, [points.map((point) => point.a), points.map((point) => point.b)], columns);
  return {
    points: kept.map((i) => ({ ...points[i], x: xs[i] })),
    ticks: timeTicks(xs, Math.floor(columns / DATE_LABEL_SPACING) + 1),
    label,
  };
}
