// One bar per calendar year of a run: its return in percent, green from zero upwards, red below. A run
// inside one calendar year has nothing to compare and shows no chart.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Bar,
  BarChart,
  CartesianGrid,
  Rectangle,
  ReferenceLine,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
  type BarShapeProps,
  type TooltipContentProps,
} from 'recharts';
import { formatPercent } from '../format/numbers';
import { activePoint, ChartTooltip } from './ChartTooltip';
import { annualReturns, type AnnualPoint } from './series';
import { AXIS_STROKE, GRID_PROPS } from './style';
import { percentAxisTick } from './ticks';

interface AnnualReturnsChartProps {
  equity: readonly string[];
  dates: readonly string[];
}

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
  const years = annualReturns(equity, dates);
  if (years.length <= 1) return null;
  return (
    <div className="chart-container">
      <h3 className="chart-title">{t('chart.annualReturns')}</h3>
      <div style={{ height: 250 }}>
        <ResponsiveContainer width="100%" height="100%">
          <BarChart data={years}>
            <CartesianGrid {...GRID_PROPS} />
            <XAxis dataKey="year" tick={{ fontSize: 12 }} stroke={AXIS_STROKE} />
            <YAxis
              width={50}
              tick={{ fontSize: 12 }}
              stroke={AXIS_STROKE}
              domain={['auto', 'auto']}
              tickFormatter={percentAxisTick}
            />
            <Tooltip isAnimationActive={false} content={(props) => <YearTooltip {...props} />} />
            {/* The zero line stays in view, so the bars grow from it also when every year lost. */}
            <ReferenceLine y={0} stroke={AXIS_STROKE} ifOverflow="extendDomain" />
            <Bar dataKey="returnPct" shape={YearBar} isAnimationActive={false} />
          </BarChart>
        </ResponsiveContainer>
      </div>
    </div>
  );
});
