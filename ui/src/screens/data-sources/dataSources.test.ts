import { describe, expect, it } from 'vitest';
import type { DataSource } from '../../api/types';
import { lastSyncedText, priceCountText, replaceSource, sourceKindKey } from './dataSourceRows';

const source = (patch: Partial<DataSource>): DataSource => ({
  id: 1, source_type: 'SbiHyperSbi2', source_name: 'sbi_hyper_sbi2', config_json: null, priority: 0,
  last_synced_at: null, is_enabled: true, ...patch,
});

describe('data source cells', () => {
  it('shows an em dash while a count or a sync time is unknown', () => {
    expect(priceCountText(undefined)).toBe('—');
    expect(lastSyncedText(source({}))).toBe('—');
  });

  it('reads a stored sync time as UTC', () => {
    const shown = lastSyncedText(source({ last_synced_at: '2024-06-03T03:00:00' }));
    expect(shown).toBe(new Date(Date.UTC(2024, 5, 3, 3, 0, 0)).toLocaleString());
  });

  it('names the label key by the kind as received', () => {
    expect(sourceKindKey('CustomCsv')).toBe('dataSource.type_CustomCsv');
  });

  it('replaces only the row of the reply\'s id', () => {
    const a = source({ id: 1 });
    const b = source({ id: 2 });
    const off = { ...b, is_enabled: false };
    expect(replaceSource([a, b], off)).toEqual([a, off]);
  });
});
