// The i18n instance as the screens use it: context variants, placeholders, the English fallback and
// the missing-key warning.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n, MISSING_KEY_WARNING } from './index';

describe('lookups', () => {
  let warnings: string[];
  beforeEach(() => {
    warnings = [];
    vi.spyOn(console, 'warn').mockImplementation((message: string) => void warnings.push(message));
  });
  afterEach(() => vi.restoreAllMocks());

  it('resolves a context to its variant in both languages', async () => {
    await i18n.changeLanguage('ja');
    expect(`3${i18n.t('trade.legCount', { context: 'short' })}`).toBe('3回売付');
    expect(i18n.t('trade.legLabel', { context: 'long', n: 2 })).toBe('買付#2');
    await i18n.changeLanguage('en');
    expect(`3${i18n.t('trade.legCount', { context: 'short' })}`).toBe('3 entries');
    expect(warnings).toEqual([]);
  });

  it('fills the placeholders passed and keeps one that is not passed', async () => {
    await i18n.changeLanguage('en');
    expect(i18n.t('backtest.insufficientData', { count: 12, required: 26 })).toBe(
      'Insufficient data: 12 bars available but 26 required. Import more data or change strategy.',
    );
    expect(i18n.t('backtest.insufficientData', { count: 12 })).toContain('{{required}}');
  });

  it('inserts values unescaped (the page escapes what it renders)', async () => {
    await i18n.changeLanguage('en');
    expect(i18n.t('import.selectedFile', { name: '<b>&"x".csv' })).toBe('Selected: <b>&"x".csv');
  });

  it('shows the full key of a text neither table holds and warns once', async () => {
    await i18n.changeLanguage('ja');
    expect(i18n.t('strategy.Combined')).toBe('strategy.Combined');
    expect(warnings).toEqual([`${MISSING_KEY_WARNING}strategy.Combined`]);
  });

  it('never writes the stored language when switching', async () => {
    const setItem = vi.fn();
    vi.stubGlobal('window', { localStorage: { setItem, getItem: () => null } });
    await i18n.changeLanguage('en');
    await i18n.changeLanguage('ja');
    expect(setItem).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
