// The two parts of the reporting library the page uses, in a module of their own, so that the page's
// start can fetch them (and only them) when reporting starts.
export { captureReactException, init } from '@sentry/react';
