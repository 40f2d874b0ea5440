// The body every chart's tooltip shares: the point's label (its date or year) on the first line, then
// the chart's own lines; nothing while no point is active.
import type { ReactNode } from 'react';
import type { TooltipContentProps } from 'recharts';

// The data point under the pointer, or null while the tooltip is hidden.
export function activePoint<T>({ active, payload }: Pick<TooltipContentProps, 'active' | 'payload'>): T | null {
  const point = payload?.[0]?.payload as T | undefined;
  return active && point ? point : null;
}

export function ChartTooltip({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="chart-tooltip">
      <div>{label}</div>
      {children}
    </div>
  );
}
