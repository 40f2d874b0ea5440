// The error boundary around the whole router: a failure while rendering anything below it is reported
// (with the component stack) through error reporting when that is active, and the page shows
// `ErrorFallback` instead of the interface.
import type { ReactNode } from 'react';
import { ErrorBoundary } from '@sentry/react';
import { ErrorFallback } from './ErrorFallback';

export function AppErrorBoundary({ children }: { children: ReactNode }) {
  return <ErrorBoundary fallback={<ErrorFallback />}>{children}</ErrorBoundary>;
}
