// The error boundary around the whole router: a failure while rendering anything below it is reported
// (with the component stack) through error reporting when that is active, and the page shows
// `ErrorFallback` instead of the interface.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportRenderFailure } from '../reporting/startErrorReporting';
import { ErrorFallback } from './ErrorFallback';

interface Props {
  children: ReactNode;
}

export class AppErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    reportRenderFailure(error, info);
  }

  render(): ReactNode {
    return this.state.failed ? <ErrorFallback /> : this.props.children;
  }
}
