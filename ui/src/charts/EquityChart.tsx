// The equity curve of a run with its benchmark dashed beside it, the drawdown below it, and the export
// of the curve as a CSV file. Both charts draw over a numeric time axis the points their plot's pixel
// columns can show (every peak and trough among them); the export writes every bar. Animations are off
// so that a page is drawn once.
import { memo, useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Area,
  AreaChart,
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  Tooltip,
  XAxis,
  YAxis,
  type TooltipContentProps,
} from 'recharts';
import { api } from '../api/client';
import { APP_DEFAULTS } from '../format/defaults';
import { formatMoney, formatPercent } from '../format/numbers';
import { axisTick } from './AxisTick';
import { activePoint, ChartTooltip } from './ChartTooltip';
import { equityCurveCsv, equityCurveFileName } from './csv';
import { plottedSeries } from './plotted';
import { AXIS_STROKE, GRID_PROPS } from './style';
import { drawdownSeries, equityPoints, type DrawdownPoint, type EquityPoint } from './series';
import { dateTickFormatter, equityAxis, equityAxisTick, percentAxisTick } from './ticks';
import { useWidth } from './useWidth';

// A failure carries the native side's text (the folder and the reason).
export type ExportResult = { ok: true; path: string } | { ok: false; error: string };

interface EquityChartProps {
  equity: readonly string[];
  dates?: readonly string[];
  showDrawdown?: boolean;
  initialCash?: number;
  currency?: string;
  benchmark?: readonly string[];
  benchmarkDates?: readonly string[];
  onExportResult: (result: ExportResult) => void;
}

const DRAWDOWN_COLOR = 'var(--error-color, #ef4444)';
const EQUITY_HEIGHT = APP_DEFAULTS.CHART_HEIGHT;
const DRAWDOWN_HEIGHT = 150;
// The drawdown's value axis is the narrower of the two (the equity's is 60), and each chart has a
// margin of 5 on either side: its plot is the wider one, and both are thinned to its columns.
const PLOT_INSET = 50 + 10;
const DATE_TICK = axisTick(11, { lastEndsAtTick: true });
const VALUE_TICK = axisTick(12);

// The date axis labels exactly the ticks it is given, which are spaced for their labels (plotted.ts):
// nothing to measure.
function dateAxis(format: (x: number) => string, ticks: number[]) {
  return (
    <XAxis
      type="number"
      dataKey="x"
      domain={['dataMin', 'dataMax']}
      tick={DATE_TICK}
      stroke={AXIS_STROKE}
      interval={0}
      ticks={ticks}
      tickFormatter={format}
    />
  );
}

function EquityTooltip({ currency, initialCash, ...props }: TooltipContentProps & { currency: string; initialCash?: number }) {
  const { t } = useTranslation();
  const point = activePoint<EquityPoint>(props);
  if (!point) return null;
  return (
    <ChartTooltip label={point.date}>
      <div>{formatMoney(point.value, currency)}</div>
      {initialCash !== undefined && initialCash > 0 && (
        <div>{t('chart.return', { pct: formatPercent((point.value - initialCash) / initialCash).replace(/%$/, '') })}</div>
      )}
      {point.benchmark !== undefined && (
        <div style={{ color: AXIS_STROKE }}>
          {`${t('chart.benchmark')}: ${formatMoney(point.benchmark, currency)}`}
        </div>
      )}
    </ChartTooltip>
  );
}

function DrawdownTooltip(props: TooltipContentProps) {
  const point = activePoint<DrawdownPoint>(props);
  if (!point) return null;
  return (
    <ChartTooltip label={point.date}>
      <div>{`${point.drawdown.toFixed(2)}%`}</div>
    </ChartTooltip>
  );
}

export const EquityChart = memo(function EquityChart({
  equity,
  dates,
  showDrawdown = true,
  initialCash,
  currency = '¥',
  benchmark,
  benchmarkDates,
  onExportResult,
}: EquityChartProps) {
  const { t } = useTranslation();
  const [measured, width] = useWidth<HTMLDivElement>();
  const points = useMemo(() => equityPoints(equity, dates, benchmark, benchmarkDates), [equity, dates, benchmark, benchmarkDates]);
  const drawdown = useMemo(() => drawdownSeries(equity, dates), [equity, dates]);
  const columns = width === undefined ? undefined : Math.max(1, width - PLOT_INSET);
  const plotted = useMemo(
    () => (columns === undefined ? undefined : plottedSeries(points, drawdown, dates, columns)),
    [points, drawdown, dates, columns],
  );
  // Over more than a year the date ticks carry the year; without dates a tick reads the position.
  const dateFormat = useMemo(() => (dates !== undefined ? dateTickFormatter(points.map((point) => point.date)) : undefined), [dates, points]);
  // The charts' props keep their identity from one render to the next, so that nothing in them is
  // drawn again for a render that changed nothing they show.
  const tick = useCallback(
    (x: number) => {
      const text = plotted?.label(x) ?? String(x);
      return dateFormat ? dateFormat(text) : text;
    },
    [plotted, dateFormat],
  );
  const equityTooltip = useCallback(
    (props: TooltipContentProps) => <EquityTooltip {...props} currency={currency} initialCash={initialCash} />,
    [currency, initialCash],
  );
  if (points.length === 0) return <div className="loading">{t('common.noData')}</div>;
  // The equity axis fits the equity and the benchmark rather than starting at zero; the drawn points
  // hold every column's lowest and highest, so they give the same axis as every bar.
  const shown = plotted?.equity ?? [];
  const axis = equityAxis(shown.flatMap((point) => (point.benchmark === undefined ? [point.value] : [point.value, point.benchmark])));
  const withBenchmark = points.some((point) => point.benchmark !== undefined);
  const ticks = plotted?.ticks ?? [];

  const exportData = () => {
    const content = equityCurveCsv(points, { date: t('chart.csvHeaderDate'), equity: t('chart.csvHeaderEquity') });
    api.saveExportFile(equityCurveFileName(), content).then(
      (path) => onExportResult({ ok: true, path }),
      (failure: unknown) => onExportResult({ ok: false, error: String(failure) }),
    );
  };

  return (
    <>
      <div className="chart-container">
        <div className="chart-title-row">
          <h3>{t('chart.equityCurve')}</h3>
          <button type="button" className="btn btn-small" onClick={exportData}>
            {t('chart.exportChartData')}
          </button>
        </div>
        <div ref={measured} style={{ height: EQUITY_HEIGHT }}>
          {width !== undefined && (
            <LineChart width={width} height={EQUITY_HEIGHT} data={shown}>
              <CartesianGrid {...GRID_PROPS} verticalValues={ticks} />
              {dateAxis(tick, ticks)}
              <YAxis
                width={60}
                tick={VALUE_TICK}
                interval={0}
                stroke={AXIS_STROKE}
                domain={axis?.domain}
                ticks={axis?.ticks}
                tickFormatter={(value: number) => equityAxisTick(value, currency, axis?.step)}
              />
              <Tooltip
                isAnimationActive={false}
                content={equityTooltip}
              />
              {withBenchmark && <Legend itemSorter={null} />}
              <Line
                type="monotone"
                dataKey="value"
                name={t('chart.strategy')}
                stroke="var(--accent)"
                strokeWidth={2}
                dot={false}
                isAnimationActive={false}
              />
              {withBenchmark && (
                <Line
                  type="monotone"
                  dataKey="benchmark"
                  name={t('chart.benchmark')}
                  stroke={AXIS_STROKE}
                  strokeWidth={1.5}
                  strokeDasharray="5 3"
                  dot={false}
                  connectNulls
                  isAnimationActive={false}
                />
              )}
            </LineChart>
          )}
        </div>
      </div>
      {showDrawdown && (
        <div className="chart-container">
          <h3 className="chart-title">{t('chart.drawdown')}</h3>
          <div style={{ height: DRAWDOWN_HEIGHT }}>
            {width !== undefined && (
              <AreaChart width={width} height={DRAWDOWN_HEIGHT} data={plotted?.drawdown ?? []}>
                <CartesianGrid {...GRID_PROPS} verticalValues={ticks} />
                {dateAxis(tick, ticks)}
                <YAxis
                  width={50}
                  tick={VALUE_TICK}
                  interval={0}
                  stroke={AXIS_STROKE}
                  tickFormatter={percentAxisTick}
                />
                <Tooltip isAnimationActive={false} content={DrawdownTooltip} />
                <Area
                  type="monotone"
                  dataKey="drawdown"
                  stroke={DRAWDOWN_COLOR}
                  fill={DRAWDOWN_COLOR}
                  fillOpacity={0.15}
                  strokeWidth={1.5}
                  isAnimationActive={false}
                />
              </AreaChart>
            )}
          </div>
        </div>
      )}
    </>
  );
});
