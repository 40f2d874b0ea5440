import { describe, expect, it, vi } from 'vitest';
import { detectInitialLanguage, LANGUAGE_STORAGE_KEY } from './language';

describe('detectInitialLanguage', () => {
  // [stored value, system language, expected]
  const cases: [string | null, string, 'ja' | 'en'][] = [
    ['ja', 'ja-JP', 'ja'],
    ['ja', 'en-US', 'ja'],
    ['ja', 'de-DE', 'ja'],
    ['en', 'ja-JP', 'en'],
    ['en', 'en-US', 'en'],
    ['en', 'de-DE', 'en'],
    ['fr', 'ja-JP', 'ja'],
    ['fr', 'en-US', 'en'],
    ['fr', 'de-DE', 'en'],
    [null, 'ja-JP', 'ja'],
    [null, 'en-US', 'en'],
    [null, 'de-DE', 'en'],
    [null, 'zh-CN', 'en'],
    ['JA', 'en-US', 'en'],
    ['', 'ja', 'ja'],
  ];
  it.each(cases)('stored %j on a %s system gives %s', (stored, system, expected) => {
    expect(detectInitialLanguage(stored, system)).toBe(expected);
  });
});

describe('chooseLanguage', () => {
  it('stores the language a button chose, so the next start begins in it, and shows it at once', async () => {
    const stored = new Map<string, string>();
    const storage = { getItem: (key: string) => stored.get(key) ?? null, setItem: (key: string, value: string) => void stored.set(key, value) };
    vi.stubGlobal('window', { localStorage: storage });
    try {
      const { chooseLanguage, i18n } = await import('./index');
      for (const language of ['ja', 'en'] as const) {
        await chooseLanguage(language);
        expect(i18n.language).toBe(language);
        expect(stored.get(LANGUAGE_STORAGE_KEY)).toBe(language);
        expect(detectInitialLanguage(storage.getItem(LANGUAGE_STORAGE_KEY), language === 'ja' ? 'en-US' : 'ja-JP')).toBe(language);
      }
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
