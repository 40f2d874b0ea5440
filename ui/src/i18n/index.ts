// The one i18n instance of the page, set up when the script loads, before the first render: both
// text tables under the namespace `translation`, the start language from `detectInitialLanguage`,
// English as the fallback, values inserted unescaped (React escapes what it renders), and a console
// warning for every key that neither table holds.
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { en } from './en';
import { ja } from './ja';
import { detectInitialLanguage, persistLanguage, type Language } from './language';

export const MISSING_KEY_WARNING = '[i18n] Missing translation key: ';

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: { ja: { translation: ja }, en: { translation: en } },
  lng: detectInitialLanguage(),
  fallbackLng: 'en',
  ns: ['translation'],
  defaultNS: 'translation',
  interpolation: { escapeValue: false },
  // i18next calls the missing-key handler only while saveMissing is on; nothing is saved anywhere.
  saveMissing: true,
  missingKeyHandler: (_languages, _namespace, key) => {
    console.warn(MISSING_KEY_WARNING + key);
  },
  initAsync: false,
  returnNull: false,
});

// The current language as the interface knows it: "ja" or "en".
export function currentLanguage(): 'ja' | 'en' {
  return i18n.language === 'ja' ? 'ja' : 'en';
}

// The language the user picked with a language button: stored for the next start, then shown.
export function chooseLanguage(language: Language): Promise<unknown> {
  persistLanguage(language);
  return i18n.changeLanguage(language);
}
