// One background run of the setup screen, from the three event subscriptions to the run's own event,
// kept outside React so that every order of replies and events can be checked. The subscriptions are
// in place before `start_backtest` is sent; events that arrive before its reply are held in arrival
// order and replayed once the id is known; events of other runs are ignored. The run's own event
// first ends the run (the subscriptions go, the id is forgotten), then reports the outcome. A Cancel
// pressed before the id is known is sent once the id arrives. A completion after Cancel was pressed
// says so: the run had finished before the cancel reached it (cancel_backtest of a run that has ended
// changes nothing and replies as if it had).
import type { BridgeEvent } from '../../api/bridge';
import type {
  BacktestCancelledPayload,
  BacktestCompletePayload,
  BacktestDetail,
  BacktestErrorPayload,
  RunBacktestRequest,
} from '../../api/types';

export const RUN_EVENTS = ['backtest:complete', 'backtest:cancelled', 'backtest:error'] as const;
type RunEventName = (typeof RUN_EVENTS)[number];
type RunEventPayload = BacktestCompletePayload | BacktestCancelledPayload | BacktestErrorPayload;

export interface RunSequenceDeps {
  listenEvent: <T>(name: string, handler: (event: BridgeEvent<T>) => void) => Promise<() => Promise<void>>;
  startBacktest: (request: RunBacktestRequest) => Promise<number>;
  cancelBacktest: (backtestId: number) => Promise<void>;
}

export type RunOutcome =
  // cancelTooLate: Cancel was pressed, and the run completed all the same.
  | { kind: 'complete'; detail: BacktestDetail; cancelTooLate?: true }
  | { kind: 'cancelled' }
  | { kind: 'error'; error: string }
  // The subscription or the start was refused: the run never began.
  | { kind: 'failed'; error: string };

export interface RunSequence {
  // Starts a run; `onEnd` is called once, after the run has ended, unless the sequence was disposed.
  start: (request: RunBacktestRequest, onEnd: (outcome: RunOutcome) => void) => Promise<void>;
  cancel: () => void;
  // The page goes away: the subscriptions are removed and nothing more is reported; the run itself
  // goes on in the background.
  dispose: () => void;
  isRunning: () => boolean;
}

export function createRunSequence(deps: RunSequenceDeps): RunSequence {
  let running = false;
  let runId: number | null = null;
  let held: [RunEventName, RunEventPayload][] = [];
  let cancelPending = false;
  let cancelAsked = false;
  let unsubscribes: (() => Promise<void>)[] = [];
  let onEnd: ((outcome: RunOutcome) => void) | null = null;
  // Each start has its own generation: a late reply of an earlier run changes nothing.
  let generation = 0;

  const unsubscribeAll = () => {
    const pending = unsubscribes;
    unsubscribes = [];
    for (const unsubscribe of pending) unsubscribe().catch(() => {});
  };

  const end = (outcome: RunOutcome) => {
    unsubscribeAll();
    runId = null;
    running = false;
    held = [];
    cancelPending = false;
    cancelAsked = false;
    generation += 1;
    const report = onEnd;
    onEnd = null;
    report?.(outcome);
  };

  const handle = (name: RunEventName, payload: RunEventPayload) => {
    if (!running) return;
    if (runId === null) {
      held.push([name, payload]);
      return;
    }
    if (payload.backtest_id !== runId) return;
    if (name === 'backtest:complete') {
      const detail = (payload as BacktestCompletePayload).detail;
      end(cancelAsked ? { kind: 'complete', detail, cancelTooLate: true } : { kind: 'complete', detail });
    }
    else if (name === 'backtest:cancelled') end({ kind: 'cancelled' });
    else end({ kind: 'error', error: (payload as BacktestErrorPayload).error });
  };

  return {
    async start(request, reportEnd) {
      unsubscribeAll();
      generation += 1;
      const mine = generation;
      running = true;
      runId = null;
      held = [];
      cancelPending = false;
      cancelAsked = false;
      onEnd = reportEnd;
      try {
        for (const name of RUN_EVENTS) {
          const unsubscribe = await deps.listenEvent<RunEventPayload>(name, (event) => {
            if (generation === mine) handle(name, event.payload);
          });
          if (generation !== mine) {
            unsubscribe().catch(() => {});
            return;
          }
          unsubscribes.push(unsubscribe);
        }
      } catch (error) {
        if (generation === mine) end({ kind: 'failed', error: String(error) });
        return;
      }
      let id: number;
      try {
        id = await deps.startBacktest(request);
      } catch (error) {
        if (generation === mine) end({ kind: 'failed', error: String(error) });
        return;
      }
      if (generation !== mine) return;
      runId = id;
      if (cancelPending) {
        cancelPending = false;
        deps.cancelBacktest(id).catch(() => {});
      }
      const replay = held;
      held = [];
      for (const [name, payload] of replay) {
        if (generation !== mine) break;
        handle(name, payload);
      }
    },
    cancel() {
      if (!running) return;
      cancelAsked = true;
      if (runId === null) {
        cancelPending = true;
        return;
      }
      deps.cancelBacktest(runId).catch(() => {});
    },
    dispose() {
      generation += 1;
      unsubscribeAll();
      running = false;
      runId = null;
      held = [];
      onEnd = null;
    },
    isRunning: () => running,
  };
}
