// The colour theme: "light" or "dark", mirrored into the root element's `data-theme` and kept in
// browser storage, so that after the first start the stored value, not the system preference, decides.

export type Theme = 'light' | 'dark';

export const THEME_STORAGE_KEY = 'kelvatro-theme';

function readStoredTheme(): string | null {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

function systemPrefersDark(): boolean {
  return typeof window !== 'undefined' && window.matchMedia?.('(prefers-color-scheme: dark)').matches === true;
}

// The stored theme when it is "dark" or "light"; otherwise the system's preference.
export function readInitialTheme(stored: string | null = readStoredTheme(), prefersDark: boolean = systemPrefersDark()): Theme {
  if (stored === 'dark' || stored === 'light') return stored;
  return prefersDark ? 'dark' : 'light';
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute('data-theme', theme);
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // Storage refused: the theme still applies to this page.
  }
}
