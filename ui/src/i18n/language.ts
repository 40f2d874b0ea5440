// Which language the interface starts in, and the one place that stores the user's choice. A choice
// made with the header's or the onboarding's language button is stored at once (`chooseLanguage` in
// ./index), so the next start, or a reload, comes back in it; the settings screen's select switches the
// running page only, and its Save stores the language through `persistLanguage`.

export type Language = 'ja' | 'en';

export const LANGUAGE_STORAGE_KEY = 'kelvatro-lang';

function readStoredLanguage(): string | null {
  try {
    return window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

function systemLanguage(): string {
  return typeof navigator === 'undefined' ? '' : navigator.language ?? '';
}

// The stored choice when it is exactly "ja" or "en"; otherwise Japanese when the system language
// begins with "ja", else English.
export function detectInitialLanguage(
  stored: string | null = readStoredLanguage(),
  system: string = systemLanguage(),
): Language {
  if (stored === 'ja' || stored === 'en') return stored;
  return system.startsWith('ja') ? 'ja' : 'en';
}

export function persistLanguage(language: Language): void {
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // Storage refused (a private window, a full quota): the choice lasts for this page only.
  }
}
