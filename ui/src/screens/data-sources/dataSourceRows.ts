// The cells of the data sources table that need no rendering. The placeholder here is "—" (an em dash),
// unlike the "-" of the dashboard and the instruments screen.
import type { DataSource, DataSourceStats } from '../../api/types';
import { storedDateTimeText } from '../../format/storedDateTime';

export const PLACEHOLDER = '—';

// The key of the kind's label; the screen shows the kind as received when the table has no such text.
export function sourceKindKey(sourceType: string): string {
  return `dataSource.type_${sourceType}`;
}

export function priceCountText(stats: DataSourceStats | undefined): string {
  return stats ? stats.price_count.toLocaleString() : PLACEHOLDER;
}

export function lastSyncedText(source: Pick<DataSource, 'last_synced_at'>): string {
  return source.last_synced_at === null ? PLACEHOLDER : storedDateTimeText(source.last_synced_at);
}

export function replaceSource(list: readonly DataSource[], updated: DataSource): DataSource[] {
  return list.map((source) => (source.id === updated.id ? updated : source));
}
