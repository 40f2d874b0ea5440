// A table header cell that sorts its table: focusable, chosen by click, Enter or Space, announcing its
// state through `aria-sort` and showing " ▲" or " ▼" while it is the active column.
import type { KeyboardEvent, ReactNode } from 'react';

export type SortDirection = 'asc' | 'desc';

interface SortableHeaderProps {
  label: ReactNode;
  active: boolean;
  direction: SortDirection;
  onSort: () => void;
  className?: string;
}

export function SortableHeader({ label, active, direction, onSort, className }: SortableHeaderProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLTableCellElement>) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onSort();
    }
  };
  return (
    <th
      className={className ? `sortable-header ${className}` : 'sortable-header'}
      tabIndex={0}
      aria-sort={active ? (direction === 'asc' ? 'ascending' : 'descending') : 'none'}
      onClick={onSort}
      onKeyDown={onKeyDown}
    >
      {label}
      {active && (direction === 'asc' ? ' ▲' : ' ▼')}
    </th>
  );
}

// The next sort after a header was chosen: the active column flips its direction, another column
// becomes active in ascending order.
export function nextSort<K>(current: { key: K; direction: SortDirection }, chosen: K): { key: K; direction: SortDirection } {
  if (current.key === chosen) return { key: chosen, direction: current.direction === 'asc' ? 'desc' : 'asc' };
  return { key: chosen, direction: 'asc' };
}
