// The four pages of the product web site that the settings and onboarding screens link to. The
// site's base address is the build setting VITE_KELVATRO_SITE_URL; the manual has no language segment.

export interface LegalLinks {
  terms: string;
  privacy: string;
  legal: string;
  manual: string;
}

// A release build names its own site; the placeholder, like the updater's, leads nowhere.
export const DEFAULT_SITE_URL = 'https://www.kelvatro.invalid';
export const SITE_URL: string = import.meta.env.VITE_KELVATRO_SITE_URL || DEFAULT_SITE_URL;

export function legalLinks(language: string, siteUrl: string = SITE_URL): LegalLinks {
  const base = siteUrl.replace(/\/+$/, '');
  const segment = language.startsWith('ja') ? 'ja' : 'en';
  return {
    terms: `${base}/${segment}/terms/`,
    privacy: `${base}/${segment}/privacy/`,
    legal: `${base}/${segment}/legal/`,
    manual: `${base}/manual`,
  };
}
