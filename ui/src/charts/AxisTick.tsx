// An axis label drawn as one plain SVG text at the place the axis gives it. The axis's own label
// measures each word of its text to wrap it, which a short date or amount never needs; this one
// measures nothing.
import type { ReactElement } from 'react';

interface AxisTickProps {
  x?: number | string;
  y?: number | string;
  textAnchor?: 'start' | 'middle' | 'end' | 'inherit';
  verticalAnchor?: 'start' | 'middle' | 'end';
  fill?: string;
  className?: string;
  payload?: { value: unknown };
  index?: number;
  visibleTicksCount?: number;
  tickFormatter?: (value: never, index: number) => string;
}

// The baseline shift of each vertical anchor, as the axis's own label places a single line.
const SHIFT = { start: '0.71em', middle: '0.355em', end: '0' } as const;

// A tick renderer for XAxis/YAxis `tick`: labels of `fontSize` in the axis's colour. With `lastEndsAtTick`
// (a time axis, whose last tick stands on the last point at the plot's right edge) the last label ends at
// its tick instead of standing half outside the chart.
export function axisTick(fontSize: number, { lastEndsAtTick = false } = {}) {
  return function AxisTick({
    x,
    y,
    textAnchor,
    verticalAnchor = 'end',
    fill,
    className,
    payload,
    index = 0,
    visibleTicksCount = 0,
    tickFormatter,
  }: AxisTickProps): ReactElement {
    const value = payload?.value;
    const text = tickFormatter ? tickFormatter(value as never, index) : String(value);
    const anchor = lastEndsAtTick && visibleTicksCount > 1 && index === visibleTicksCount - 1 ? 'end' : textAnchor;
    return (
      <text x={x} y={y} dy={SHIFT[verticalAnchor]} textAnchor={anchor} fill={fill} fontSize={fontSize} className={className}>
        {text}
      </text>
    );
  };
}
