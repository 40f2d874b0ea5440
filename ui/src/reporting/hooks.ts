// The two hooks the reporting library calls: `beforeSend` on every event just before it is sent and
// `beforeBreadcrumb` on every breadcrumb as it is recorded. Both only scrub (scrub.ts); an event is
// never dropped, and only the breadcrumbs of command calls are.
import { FILTERED, containsPathMarker, scrubRecord, scrubValue } from './scrub';

// The parts of the library's event, hint and breadcrumb that the hooks read; the library's own types
// have these members with these shapes.
export interface ReportEvent {
  message?: string;
  extra?: Record<string, unknown>;
  contexts?: Record<string, unknown>;
  exception?: { values?: { value?: string }[] };
}

export interface ReportHint {
  originalException?: unknown;
}

export interface ReportBreadcrumb {
  category?: string;
  data?: Record<string, unknown>;
}

// The addresses of the command bridge: the desktop shell's scheme, its plain-HTTP origin, and the
// loopback test host's command path on the page's own origin.
const BRIDGE_URL_PREFIXES = ['ipc:', 'http://ipc.localhost', '/__ipc/'];

export function isBridgeUrl(url: string, pageOrigin: string): boolean {
  return BRIDGE_URL_PREFIXES.some((prefix) => url.startsWith(prefix)) || url.startsWith(`${pageOrigin}/__ipc/`);
}

// Extra data and contexts are scrubbed key by key and the message as a text. An exception message
// with a path is replaced whole. A rejection with a text (the command client rejects with the native
// side's message, which can name instruments and ids) is not a path test's business: every
// exception value of such an event is replaced, and so is its message, where the library also puts
// a captured text.
export function beforeSend<E extends ReportEvent>(event: E, hint?: ReportHint): E {
  const textRejection = typeof hint?.originalException === 'string';
  if (event.extra) event.extra = scrubRecord(event.extra);
  if (event.contexts) event.contexts = scrubRecord(event.contexts);
  if (typeof event.message === 'string') event.message = textRejection ? FILTERED : (scrubValue(event.message) as string);
  for (const value of event.exception?.values ?? []) {
    if (typeof value.value !== 'string' || value.value === '') continue;
    if (textRejection || containsPathMarker(value.value)) value.value = FILTERED;
  }
  return event;
}

// Command calls never appear in reports: a "fetch" breadcrumb to the bridge is dropped. Every other
// breadcrumb is kept with its data scrubbed.
export function beforeBreadcrumb<B extends ReportBreadcrumb>(breadcrumb: B, pageOrigin: string): B | null {
  const url = breadcrumb.data?.url;
  if (breadcrumb.category === 'fetch' && typeof url === 'string' && isBridgeUrl(url, pageOrigin)) return null;
  if (breadcrumb.data) breadcrumb.data = scrubRecord(breadcrumb.data);
  return breadcrumb;
}
