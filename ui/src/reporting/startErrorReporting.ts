// Starts the web interface's error reporting once, at the page's start, without being waited for:
// the consent is asked of the native side first, and the library is fetched and started only with a
// DSN and consent (a build without a DSN never fetches it). A rendering failure caught by the page's
// error boundary is handed to the library once it has started, and to nothing before.
import type { ErrorInfo } from 'react';
import { api } from '../api/client';
import { SENTRY_DSN, startReportingWith } from './options';

type ReportingLibrary = typeof import('./library');

let started: Promise<ReportingLibrary> | null = null;

export function startErrorReporting(): void {
  void startReportingWith(SENTRY_DSN, window.location.origin, () => api.getSentryConsent(), (options) => {
    const library = import('./library').then((sentry) => {
      sentry.init(options);
      return sentry;
    });
    // A library that cannot be fetched or started leaves the page without reporting.
    started = library.catch(() => new Promise<ReportingLibrary>(() => undefined));
    return started;
  });
}

// The failure with its component stack, as the library's own error boundary reports it (handled: the
// page shows its fallback).
export function reportRenderFailure(error: unknown, info: ErrorInfo): void {
  void started?.then((sentry) => {
    sentry.captureReactException(error, info, {
      mechanism: { handled: true, type: 'auto.function.react.error_boundary' },
    });
  });
}
