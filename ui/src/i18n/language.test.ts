import { describe, expect, it } from 'vitest';
import { detectInitialLanguage } from './language';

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
