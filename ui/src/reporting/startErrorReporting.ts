// Starts the web interface's error reporting once, at the page's start, without being waited for:
// the consent is asked of the native side first, and the library starts only with a DSN and consent.
import { init } from '@sentry/react';
import { api } from '../api/client';
import { SENTRY_DSN, startReportingWith } from './options';

export function startErrorReporting(): void {
  void startReportingWith(SENTRY_DSN, window.location.origin, () => api.getSentryConsent(), (options) => init(options));
}
