// The one way from the page to the native side, in either host: the desktop window (custom scheme
// `ipc://localhost/<command>`, events pushed by the shell into `window.__appBridge.deliver`) or the
// loopback test host (`/__ipc/invoke/<command>` over HTTP with the tab's token, events as a
// server-sent event stream). Everything above this module is the same in both hosts.
import { requestBody } from './requestBody';

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type BridgeHandler = (event: BridgeEvent) => void;

interface DeliveredEvent {
  event: string;
  payload: unknown;
}

// What the desktop shell places in the page before any of our script runs. Events that arrive
// before this module loads wait in `queue`.
interface AppBridgeGlobal {
  host?: string;
  invokeKey?: string;
  queue?: DeliveredEvent[];
  deliver: (message: DeliveredEvent) => void;
}

declare global {
  interface Window {
    __appBridge?: AppBridgeGlobal;
  }
}

const TOKEN_STORAGE_KEY = 'kelvatro-ipc-token';

const handlers = new Map<string, Map<number, BridgeHandler>>();
let nextHandlerId = 1;

function deliver(message: DeliveredEvent): void {
  const forEvent = handlers.get(message.event);
  if (!forEvent) return;
  // A copy: a handler may unsubscribe itself (or another) while we iterate.
  for (const [id, handler] of [...forEvent]) {
    handler({ event: message.event, id, payload: message.payload });
  }
}

export function isDesktop(): boolean {
  return typeof window !== 'undefined' && window.__appBridge?.host === 'desktop';
}

// The loopback host hands the tab its token in the address fragment of the first load; the tab keeps
// it in session storage (so reloads and in-page navigation keep working) and drops it from the
// address bar.
function loopbackToken(): string {
  const match = /(?:^#|&)token=([0-9a-f]{32})(?:&|$)/.exec(window.location.hash);
  if (match) {
    window.sessionStorage.setItem(TOKEN_STORAGE_KEY, match[1]);
    window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
    return match[1];
  }
  return window.sessionStorage.getItem(TOKEN_STORAGE_KEY) ?? '';
}

let cachedToken: string | null = null;
function token(): string {
  if (cachedToken === null) cachedToken = loopbackToken();
  return cachedToken;
}

// The error of a failed call is the native side's JSON string; a body that is not one (a refusal by
// a proxy layer, say) is passed on as its raw text so the caller still sees why.
async function settle(response: Response): Promise<unknown> {
  const text = await response.text();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    if (response.ok) throw `Invalid reply from the native side: ${text}`;
    throw text;
  }
  if (response.ok) return value;
  throw typeof value === 'string' ? value : text;
}

// The body is JSON text, or its UTF-8 bytes in one buffer when a file's bytes travel with it (see
// requestBody.ts); both hosts take either. One plain buffer, never a Blob of parts: WebKitGTK's
// custom-scheme request fails on those.
async function post(url: string, headers: Record<string, string>, args: object): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...headers },
      body: requestBody(args),
    });
  } catch (error) {
    throw `IPC request failed: ${String(error)}`;
  }
  return settle(response);
}

// Sends one command with its argument object; resolves with the parsed reply and rejects with the
// error text (a string, never an Error object).
export function invoke(command: string, args: object): Promise<unknown> {
  const name = encodeURIComponent(command);
  if (isDesktop()) {
    return post(`ipc://localhost/${name}`, { 'X-Kelvatro-Invoke-Key': window.__appBridge?.invokeKey ?? '' }, args);
  }
  return post(`/__ipc/invoke/${name}`, { 'X-Kelvatro-Token': token() }, args);
}

// The loopback host's event stream is opened on the first subscription; a subscription is only
// registered once the stream is open, so an event emitted after `listen` resolved cannot be missed.
let eventStream: Promise<void> | null = null;
function eventsReady(): Promise<void> {
  if (isDesktop()) return Promise.resolve();
  if (eventStream === null) {
    eventStream = new Promise<void>((resolve, reject) => {
      const source = new EventSource(`/__ipc/events?token=${encodeURIComponent(token())}`);
      source.onopen = () => resolve();
      source.onmessage = (message) => deliver(JSON.parse(message.data) as DeliveredEvent);
      source.onerror = () => {
        if (source.readyState === EventSource.CLOSED) {
          eventStream = null;
          reject('Event stream refused by the host');
        }
      };
    });
  }
  return eventStream;
}

// Adds `handler` for `event` and registers it with the shell; resolves with the subscription id once
// the shell has registered it. The local handler is in place before the shell knows of it, so no
// event can fall between the two.
export async function listen(event: string, handler: BridgeHandler): Promise<number> {
  const id = nextHandlerId++;
  let forEvent = handlers.get(event);
  if (!forEvent) {
    forEvent = new Map();
    handlers.set(event, forEvent);
  }
  forEvent.set(id, handler);
  try {
    await eventsReady();
    await invoke('plugin:event|listen', { event, handler: id });
  } catch (error) {
    forEvent.delete(id);
    throw error;
  }
  return id;
}

// Removes the local handler first (so nothing more reaches it), then drops the shell's subscription.
export async function unlisten(event: string, id: number): Promise<void> {
  handlers.get(event)?.delete(id);
  await invoke('plugin:event|unlisten', { event, eventId: id });
}

// Take over delivery from the placeholder the desktop shell installed, replaying what it queued.
if (typeof window !== 'undefined') {
  const existing = window.__appBridge;
  const queued = existing?.queue ?? [];
  window.__appBridge = { ...(existing ?? {}), queue: [], deliver };
  for (const message of queued) deliver(message);
}
