// The one way the page takes a command's reply: "the latest reply wins". A gate follows one request at
// a time; following another, or dropping, sends every earlier request's reply and failure nowhere.
// `startLoad` is that rule with an optional delay (a search or an audit asked some time after the last
// change) and returns the stop, timer and reply alike; both are plain functions over promises and a
// scheduler, checked without React. `useLoad` runs a load after each render whose deps changed and stops
// it when they change again or the screen is left; `useReply` is the same for a screen that just loads
// and shows. Every load says what its failure does.
import { useEffect, useRef, useState, type DependencyList } from 'react';

export interface Load<T> {
  // The request; with `delayMs`, the function that sends it once the delay has passed (so that what it
  // does on sending, such as marking the list as loading, happens then too).
  request: Promise<T> | (() => Promise<T>);
  onReply: (reply: T) => void;
  // The failure's text as the command gave it.
  onFailure: (text: string) => void;
  // Milliseconds between the start and the request; the request is not sent if the load is stopped before.
  delayMs?: number;
}

export interface ReplyGate {
  // Follows `request`: its reply (or failure's text) reaches the handler only if no later `follow` or
  // `drop` came before it.
  follow<T>(request: Promise<T>, onReply: (reply: T) => void, onFailure: (text: string) => void): void;
  // No reply of a request followed so far reaches its handler.
  drop(): void;
}

export function createReplyGate(): ReplyGate {
  let latest = 0;
  return {
    follow(request, onReply, onFailure) {
      const mine = ++latest;
      request.then(
        (reply) => {
          if (mine === latest) onReply(reply);
        },
        (failure: unknown) => {
          if (mine === latest) onFailure(String(failure));
        },
      );
    },
    drop() {
      latest += 1;
    },
  };
}

export interface Scheduler {
  later: (run: () => void, delayMs: number) => unknown;
  cancel: (handle: unknown) => void;
}

export const TIMERS: Scheduler = {
  later: (run, delayMs) => setTimeout(run, delayMs),
  cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

// Starts `load` through `gate` (at once, or after its delay) and returns the stop: a timer still running
// is cancelled and a reply still to come is dropped.
export function startLoad<T>(load: Load<T>, gate: ReplyGate, scheduler: Scheduler = TIMERS): () => void {
  const send = () => {
    const request = typeof load.request === 'function' ? load.request() : load.request;
    gate.follow(request, load.onReply, load.onFailure);
  };
  if (load.delayMs === undefined) {
    send();
    return () => gate.drop();
  }
  const handle = scheduler.later(send, load.delayMs);
  return () => {
    scheduler.cancel(handle);
    gate.drop();
  };
}

// `deps` are checked against what `start` reads like an effect's (ESLint's exhaustive-deps rule knows
// this hook). `start` returns the load, or null: nothing to load.
export function useLoad<T>(start: () => Load<T> | null, deps: DependencyList): void {
  const gate = useRef<ReplyGate | null>(null);
  useEffect(() => {
    gate.current ??= createReplyGate();
    const load = start();
    if (load === null) return;
    return startLoad(load, gate.current);
    // The caller's deps, checked at its call.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}

export interface Reply<T> {
  // The latest reply, kept while the next one is asked; null before the first.
  data: T | null;
  // The latest failure's text, null once a reply came.
  error: string | null;
  loading: boolean;
}

// A screen's data as it loads: `ask` runs like `useLoad`'s start and returns the request (or null:
// nothing to ask, which is not loading).
export function useReply<T>(ask: () => Promise<T> | null, deps: DependencyList): Reply<T> {
  const [reply, setReply] = useState<Reply<T>>({ data: null, error: null, loading: true });
  useLoad(() => {
    const request = ask();
    if (request === null) {
      setReply((current) => (current.loading ? { ...current, loading: false } : current));
      return null;
    }
    setReply((current) => (current.loading ? current : { ...current, loading: true }));
    return {
      request,
      onReply: (data) => setReply({ data, error: null, loading: false }),
      onFailure: (error) => setReply((current) => ({ data: current.data, error, loading: false })),
    };
    // The caller's deps, checked at its call.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return reply;
}
