// What error reporting starts with: the interface's own DSN (a build setting, empty by default), the
// options handed to the library, and the start itself: nothing without a DSN, nothing without the
// user's consent. The library's init is passed in, so the rules are checked without starting it.
import { beforeBreadcrumb, beforeSend, type ReportBreadcrumb, type ReportEvent, type ReportHint } from './hooks';

// The build setting VITE_KELVATRO_SENTRY_DSN; empty means the page never reports anything.
export const SENTRY_DSN: string = import.meta.env.VITE_KELVATRO_SENTRY_DSN ?? '';

// The page may only connect to hosts under the content-security policy's "https://*.ingest.sentry.io".
const INGEST_HOST_SUFFIX = '.ingest.sentry.io';

export function isIngestDsn(dsn: string): boolean {
  let url: URL;
  try {
    url = new URL(dsn);
  } catch {
    return false;
  }
  return url.protocol === 'https:' && url.hostname.endsWith(INGEST_HOST_SUFFIX);
}

export interface ReportingOptions {
  dsn: string;
  environment: string;
  release: string;
  sampleRate: number;
  beforeSend: <E extends ReportEvent>(event: E, hint: ReportHint) => E;
  beforeBreadcrumb: <B extends ReportBreadcrumb>(breadcrumb: B) => B | null;
}

export function reportingOptions(dsn: string, pageOrigin: string): ReportingOptions {
  return {
    dsn,
    environment: 'production',
    release: 'kelvatro@0.1.0',
    sampleRate: 1,
    beforeSend: (event, hint) => beforeSend(event, hint),
    beforeBreadcrumb: (breadcrumb) => beforeBreadcrumb(breadcrumb, pageOrigin),
  };
}

// Consent starts as granted and a failed read leaves it so, as on the native side; only an answer of
// false stops the start. Every failure is swallowed: reporting never stands in the interface's way.
export async function startReportingWith(
  dsn: string,
  pageOrigin: string,
  readConsent: () => Promise<boolean>,
  init: (options: ReportingOptions) => unknown,
): Promise<void> {
  if (dsn === '' || !isIngestDsn(dsn)) return;
  let consent: boolean;
  try {
    consent = (await readConsent()) !== false;
  } catch {
    consent = true;
  }
  if (!consent) return;
  try {
    init(reportingOptions(dsn, pageOrigin));
  } catch {
    // A library that cannot start leaves the page without reporting.
  }
}
