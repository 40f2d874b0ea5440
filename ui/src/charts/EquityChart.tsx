// The equity curve of a run with its benchmark dashed beside it, the drawdown below it, and the export
// of the curve as a CSV file. Every bar is drawn; animations are off so that a page is drawn once.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Area,
  AreaChart,
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
  type TooltipContentProps,
} from 'recharts';
import { api } from '../api/client';
import { APP_DEFAULTS } from '../format/defaults';
import { formatMoney, formatPercent } from '../format/numbers';
import { activePoint, ChartTooltip } from './ChartTooltip';
import { equityCurveCsv, equityCurveFileName } from './csv';
import { AXIS_STROKE, GRID_PROPS } from './style';
import { drawdownSeries, equityPoints, type DrawdownPoint, type EquityPoint } from './series';
import { dateAxisTicks, dateTickFormatter, equityAxis, equityAxisTick, percentAxisTick } from './ticks';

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

function dateAxis(format: ((text: string) => string) | undefined, ticks: string[] | undefined) {
  return (
    <XAxis
      dataKey="date"
      tick={{ fontSize: 11 }}
      stroke={AXIS_STROKE}
      interval="preserveStartEnd"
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
  const points = equityPoints(equity, dates, benchmark, benchmarkDates);
  if (points.length === 0) return <div className="loading">{t('common.noData')}</div>;
  // Over more than a year the date ticks carry the year.
  const dateFormat = dates !== undefined ? dateTickFormatter(points.map((point) => point.date)) : undefined;
  // The equity axis fits the equity and the benchmark rather than starting at zero.
  const axis = equityAxis(points.flatMap((point) => (point.benchmark === undefined ? [point.value] : [point.value, point.benchmark])));
  const withBenchmark = points.some((point) => point.benchmark !== undefined);
  const ticks = dateAxisTicks(points.map((point) => point.date));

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
        <div style={{ height: APP_DEFAULTS.CHART_HEIGHT }}>
          <ResponsiveContainer width="100%" height="100%">
            <LineChart data={points}>
              <CartesianGrid {...GRID_PROPS} verticalValues={ticks} />
              {dateAxis(dateFormat, ticks)}
              <YAxis
                width={60}
                tick={{ fontSize: 12 }}
                stroke={AXIS_STROKE}
                domain={axis?.domain}
                ticks={axis?.ticks}
                tickFormatter={(value: number) => equityAxisTick(value, currency, axis?.step)}
              />
              <Tooltip
                isAnimationActive={false}
                content={(props) => <EquityTooltip {...props} currency={currency} initialCash={initialCash} />}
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
          </ResponsiveContainer>
        </div>
      </div>
      {showDrawdown && (
        <div className="chart-container">
          <h3 className="chart-title">{t('chart.drawdown')}</h3>
          <div style={{ height: 150 }}>
            <ResponsiveContainer width="100%" height="100%">
              <AreaChart data={drawdownSeries(equity, dates)}>
                <CartesianGrid {...GRID_PROPS} verticalValues={ticks} />
                {dateAxis(dateFormat, ticks)}
                <YAxis
                  width={50}
                  tick={{ fontSize: 12 }}
                  stroke={AXIS_STROKE}
                  tickFormatter={percentAxisTick}
                />
                <Tooltip isAnimationActive={false} content={(props) => <DrawdownTooltip {...props} />} />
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
            </ResponsiveContainer>
          </div>
        </div>
      )}
    </>
  );
});
