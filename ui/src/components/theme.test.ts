import { describe, expect, it } from 'vitest';
import { readInitialTheme } from './theme';

describe('readInitialTheme', () => {
  // [stored value, system prefers dark, expected]
  const cases: [string | null, boolean, 'light' | 'dark'][] = [
    ['dark', false, 'dark'],
    ['dark', true, 'dark'],
    ['light', true, 'light'],
    ['light', false, 'light'],
    ['blue', true, 'dark'],
    ['blue', false, 'light'],
    ['Dark', false, 'light'],
    [null, true, 'dark'],
    [null, false, 'light'],
  ];
  it.each(cases)('stored %j, system dark %s gives %s', (stored, prefersDark, expected) => {
    expect(readInitialTheme(stored, prefersDark)).toBe(expected);
  });
});
