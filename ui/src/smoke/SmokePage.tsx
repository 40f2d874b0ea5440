// A page that proves the bridge end to end until the interface shell takes over the entry: it asks
// the shell for the application's version and the native side for `health_check`, and shows both
// replies as text. Solid colour bands make the outcome visible in a screenshot of the desktop window:
//   green   both replies arrived            red   a call failed
//   blue    an emitted event came back      (only while the host answers `emit_test_event`)
//   purple  browser storage kept a value from an earlier start (the web data folder persists)
import { useEffect, useState } from 'react';
import { api, getAppVersion, invokeCommand, listenEvent } from '../api/client';

type SmokeState =
  | { kind: 'loading' }
  | { kind: 'ready'; version: string; health: string }
  | { kind: 'failed'; error: string };

const STARTS_KEY = 'kelvatro-smoke-last-start';

function readEarlierStart(): string | null {
  try {
    const earlier = window.localStorage.getItem(STARTS_KEY);
    window.localStorage.setItem(STARTS_KEY, new Date().toISOString());
    return earlier;
  } catch {
    return null;
  }
}

export function SmokePage() {
  const [state, setState] = useState<SmokeState>({ kind: 'loading' });
  const [eventPayload, setEventPayload] = useState<string | null>(null);
  const [earlierStart] = useState(readEarlierStart);

  useEffect(() => {
    let active = true;
    Promise.all([getAppVersion(), api.healthCheck()])
      .then(([version, health]) => {
        if (active) setState({ kind: 'ready', version, health: health.message });
      })
      .catch((error: unknown) => {
        if (active) setState({ kind: 'failed', error: String(error) });
      });
    return () => {
      active = false;
    };
  }, []);

  useEffect(() => {
    let unlisten: (() => Promise<void>) | null = null;
    let active = true;
    listenEvent('test:ping', (event) => {
      if (active) setEventPayload(JSON.stringify(event.payload));
    })
      .then((stop) => {
        unlisten = stop;
        if (!active) return stop();
        return invokeCommand('emit_test_event', { source: 'smoke' });
      })
      .catch(() => {
        // Hosts without the test command simply show no event band.
      });
    return () => {
      active = false;
      void unlisten?.();
    };
  }, []);

  return (
    <main className="smoke">
      <div className={`smoke-band smoke-${state.kind}`} data-testid="smoke-status" data-state={state.kind} />
      {eventPayload !== null && <div className="smoke-band-event" data-testid="smoke-event-band" />}
      {earlierStart !== null && <div className="smoke-band-restored" data-testid="smoke-restored-band" />}
      <h1>Kelvatro</h1>
      {state.kind === 'loading' && <p>…</p>}
      {state.kind === 'ready' && (
        <dl>
          <dt>Version</dt>
          <dd data-testid="smoke-version">{state.version}</dd>
          <dt>Health</dt>
          <dd data-testid="smoke-health">{state.health}</dd>
          {eventPayload !== null && (
            <>
              <dt>Event</dt>
              <dd data-testid="smoke-event">{eventPayload}</dd>
            </>
          )}
        </dl>
      )}
      {state.kind === 'failed' && <p data-testid="smoke-error">{state.error}</p>}
    </main>
  );
}
