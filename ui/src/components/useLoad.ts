// The one way a screen loads what it shows: `start` runs after each render whose `deps` changed and
// returns the request with what to do with its reply and with a failure's text (or null: nothing to
// load). A reply or failure that comes after the deps changed again, or after the screen was left, is
// dropped, so an older request never overwrites a newer one. Every load says what its failure does.
import { useEffect, type DependencyList } from 'react';

export interface Load<T> {
  request: Promise<T>;
  onReply: (reply: T) => void;
  // The failure's text as the command gave it.
  onFailure: (text: string) => void;
}

// `deps` are checked against what `start` reads like an effect's (ESLint's exhaustive-deps rule knows
// this hook).
export function useLoad<T>(start: () => Load<T> | null, deps: DependencyList): void {
  useEffect(() => {
    const load = start();
    if (load === null) return;
    let current = true;
    load.request.then(
      (reply) => {
        if (current) load.onReply(reply);
      },
      (failure: unknown) => {
        if (current) load.onFailure(String(failure));
      },
    );
    return () => {
      current = false;
    };
    // The caller's deps, checked at its call.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
