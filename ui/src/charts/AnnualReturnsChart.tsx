// One bar per calendar year of a run: its return in percent, green from zero upwards, red below. A run
// inside one calendar year has nothing to compare and shows no chart.
import { memo, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Bar,
  BarChart,
  CartesianGrid,
  Rectangle,
  ReferenceLine,
  Tooltip,
  XAxis,
  YAxis,
  type BarShapeProps,
  type TooltipContentProps,
} from 'recharts';
import { formatPercent } from '../format/numbers';
import { axisTick } from './AxisTick';
import { activePoint, ChartTooltip } from './ChartTooltip';
import { labelledYears } from './plotted';
import { annualReturns, type AnnualPoint } from './series';
import { AXIS_STROKE, GRID_PROPS } from './style';
import { percentAxisTick } from './ticks';
import { useWidth } from './useWidth';

interface AnnualReturnsChartProps {
  equity: readonly string[];
  dates: readonly string[];
}

const CHART_HEIGHT = 250;
// The value axis is 50 wide and the chart has a margin of 5 on either side.
const PLOT_INSET = 50 + 10;
const VALUE_TICK = axisTick(12);

function barColor(returnPct: number): string {
  return returnPct >= 0 ? 'var(--success)' : 'var(--danger)';
}

// Each bar in the colour of its own sign, top corners rounded.
function YearBar({ x, y, width, height, payload }: BarShapeProps) {
  const point = payload as AnnualPoint;
  return <Rectangle x={x} y={y} width={width} height={height} radius={[4, 4, 0, 0]} fill={barColor(point.returnPct)} />;
}

function YearTooltip(props: TooltipContentProps) {
  const point = activePoint<AnnualPoint>(props);
  if (!point) return null;
  return (
    <ChartTooltip label={point.year}>
      <div>{formatPercent(point.returnPct / 100)}</div>
    </ChartTooltip>
  );
}

export const AnnualReturnsChart = memo(function AnnualReturnsChart({ equity, dates }: AnnualReturnsChartProps) {
  const { t } = useTranslation();
  const years = useMemo(() => annualReturns(equity, dates), [equity, dates]);
  // Drawn once its width is known, at that width: nothing is laid out at a width of zero first.
  const [measured, width] = useWidth<HTMLDivElement>();
  const labelled = useMemo(
    () => (width === undefined ? undefined : labelledYears(years.map((point) => point.year), width - PLOT_INSET)),
    [years, width],
  );
  if (years.length <= 1) return null;
  return (
    <div className="chart-container">
      <h3 className="chart-title">{t('chart.annualReturns')}</h3>
      <div ref={measured} style={{ height: CHART_HEIGHT }}>
        {width !== undefined && (
          <BarChart width={width} height={CHART_HEIGHT} data={years}>
            <CartesianGrid {...GRID_PROPS} />
            {/* Exactly the years given, which are spaced for their labels, and the few value ticks: nothing
                to measure. */}
            <XAxis dataKey="year" tick={VALUE_TICK} stroke={AXIS_STROKE} interval={0} ticks={labelled} />
            <YAxis
              width={50}
              tick={VALUE_TICK}
              interval={0}
              stroke={AXIS_STROKE}
              domain={['auto', 'auto']}
              tickFormatter={percentAxisTick}
            />
            <Tooltip isAnimationActive={false} content={YearTooltip} />
            {/* The zero line stays in view, so the bars grow from it also when every year lost. */}
            <ReferenceLine y={0} stroke={AXIS_STROKE} ifOverflow="extendDomain" />
            <Bar dataKey="returnPct" shape={YearBar} isAnimationActive={false} />
          </BarChart>
        )}
      </div>
    </div>
  );
});
