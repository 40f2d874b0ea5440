// The run sequence against fake subscriptions and commands, in every order the bridge can deliver:
// events before and after the start reply, another run's events, each outcome, refused subscriptions
// and starts, and a Cancel pressed before the id is known.
import { describe, expect, it } from 'vitest';
import type { BridgeEvent } from '../../api/bridge';
import type { BacktestDetail, RunBacktestRequest } from '../../api/types';
import { createRunSequence, type RunOutcome } from './runSequence';

const request = { name: 'r' } as RunBacktestRequest;
const detail = (id: number) => ({ backtest: { id } }) as unknown as BacktestDetail;

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// A fake bridge: records the order of calls, delivers events to current subscribers, and lets the
// test decide when `start_backtest` replies and which subscription fails.
function fakeBridge({ refuse }: { refuse?: string } = {}) {
  const log: string[] = [];
  const handlers = new Map<string, (event: BridgeEvent<unknown>) => void>();
  const start = deferred<number>();
  const cancels: number[] = [];
  const deps = {
    listenEvent: async <T,>(name: string, handler: (event: BridgeEvent<T>) => void) => {
      log.push(`listen ${name}`);
      if (name === refuse) throw `Subscription to ${name} refused`;
      handlers.set(name, handler as (event: BridgeEvent<unknown>) => void);
      return async () => {
        log.push(`unlisten ${name}`);
        handlers.delete(name);
      };
    },
    startBacktest: (r: RunBacktestRequest) => {
      log.push(`start ${r.name}`);
      return start.promise;
    },
    cancelBacktest: async (id: number) => {
      cancels.push(id);
      throw 'cancel refused';
    },
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.({ event, id: 0, payload });
  return { deps, log, start, cancels, emit, handlers };
}

function run(bridge: ReturnType<typeof fakeBridge>) {
  const sequence = createRunSequence(bridge.deps);
  const outcomes: RunOutcome[] = [];
  const started = sequence.start(request, (outcome) => outcomes.push(outcome));
  return { sequence, outcomes, started };
}

describe('run sequence', () => {
  it('subscribes to the three events in order before it starts the run', async () => {
    const bridge = fakeBridge();
    run(bridge);
    await flush();
    expect(bridge.log).toEqual(['listen backtest:complete', 'listen backtest:cancelled', 'listen backtest:error', 'start r']);
  });

  it('ends on its own completion, unsubscribing first', async () => {
    const bridge = fakeBridge();
    const { sequence, outcomes } = run(bridge);
    await flush();
    bridge.start.resolve(5);
    await flush();
    expect(sequence.isRunning()).toBe(true);
    bridge.emit('backtest:complete', { backtest_id: 5, detail: detail(5) });
    expect(outcomes).toEqual([{ kind: 'complete', detail: detail(5) }]);
    expect(sequence.isRunning()).toBe(false);
    expect(bridge.log.slice(4)).toEqual(['unlisten backtest:complete', 'unlisten backtest:cancelled', 'unlisten backtest:error']);
  });

  it('holds a completion that arrives before the start reply and replays it once the id is known', async () => {
    const bridge = fakeBridge();
    const { outcomes } = run(bridge);
    await flush();
    bridge.emit('backtest:complete', { backtest_id: 8, detail: detail(8) });
    expect(outcomes).toEqual([]);
    bridge.start.resolve(8);
    await flush();
    expect(outcomes).toEqual([{ kind: 'complete', detail: detail(8) }]);
  });

  it('ignores another run held before the reply, and the first own event of the held ones ends it', async () => {
    const bridge = fakeBridge();
    const { outcomes } = run(bridge);
    await flush();
    bridge.emit('backtest:complete', { backtest_id: 99, detail: detail(99) });
    bridge.emit('backtest:error', { backtest_id: 8, error: 'Data conversion error: x' });
    bridge.emit('backtest:complete', { backtest_id: 8, detail: detail(8) });
    bridge.start.resolve(8);
    await flush();
    expect(outcomes).toEqual([{ kind: 'error', error: 'Data conversion error: x' }]);
  });

  it('ignores events of other runs after the reply', async () => {
    const bridge = fakeBridge();
    const { sequence, outcomes } = run(bridge);
    await flush();
    bridge.start.resolve(3);
    await flush();
    bridge.emit('backtest:cancelled', { backtest_id: 4 });
    bridge.emit('backtest:error', { backtest_id: 4, error: 'other' });
    expect(outcomes).toEqual([]);
    expect(sequence.isRunning()).toBe(true);
    bridge.emit('backtest:cancelled', { backtest_id: 3 });
    expect(outcomes).toEqual([{ kind: 'cancelled' }]);
  });

  it('reports the error event text unchanged', async () => {
    const bridge = fakeBridge();
    const { outcomes } = run(bridge);
    await flush();
    bridge.start.resolve(3);
    await flush();
    bridge.emit('backtest:error', { backtest_id: 3, error: 'Data conversion error: Insufficient data' });
    expect(outcomes).toEqual([{ kind: 'error', error: 'Data conversion error: Insufficient data' }]);
  });

  it('removes the subscriptions made when the second one is refused, and never starts', async () => {
    const bridge = fakeBridge({ refuse: 'backtest:cancelled' });
    const { sequence, outcomes } = run(bridge);
    await flush();
    expect(outcomes).toEqual([{ kind: 'failed', error: 'Subscription to backtest:cancelled refused' }]);
    expect(bridge.log).toEqual(['listen backtest:complete', 'listen backtest:cancelled', 'unlisten backtest:complete']);
    expect(sequence.isRunning()).toBe(false);
  });

  it('ends with the refusal text of the start and leaves no subscription', async () => {
    const bridge = fakeBridge();
    const { outcomes } = run(bridge);
    await flush();
    bridge.start.reject('Invalid date range: from_date must be before to_date');
    await flush();
    expect(outcomes).toEqual([{ kind: 'failed', error: 'Invalid date range: from_date must be before to_date' }]);
    expect(bridge.handlers.size).toBe(0);
  });

  it('sends a Cancel pressed before the id once the id arrives, once, and ignores its failure', async () => {
    const bridge = fakeBridge();
    const { sequence, outcomes } = run(bridge);
    await flush();
    sequence.cancel();
    sequence.cancel();
    expect(bridge.cancels).toEqual([]);
    bridge.start.resolve(12);
    await flush();
    expect(bridge.cancels).toEqual([12]);
    expect(sequence.isRunning()).toBe(true);
    sequence.cancel();
    await flush();
    expect(bridge.cancels).toEqual([12, 12]);
    bridge.emit('backtest:cancelled', { backtest_id: 12 });
    expect(outcomes).toEqual([{ kind: 'cancelled' }]);
  });

  // Cancel pressed at either point of the run, then its completion: [case, when Cancel is pressed].
  const lateCancels: [string, 'before the id' | 'after the id'][] = [
    ['pressed before the id was known', 'before the id'],
    ['pressed once the id was known', 'after the id'],
  ];
  it.each(lateCancels)('marks a completion after a Cancel %s as a cancel that came too late', async (_label, when) => {
    const bridge = fakeBridge();
    const { sequence, outcomes } = run(bridge);
    await flush();
    if (when === 'before the id') sequence.cancel();
    bridge.start.resolve(6);
    await flush();
    if (when === 'after the id') sequence.cancel();
    bridge.emit('backtest:complete', { backtest_id: 6, detail: detail(6) });
    expect(outcomes).toEqual([{ kind: 'complete', detail: detail(6), cancelTooLate: true }]);
  });

  it('never marks a completion without a Cancel, nor one after a Cancel of the run before', async () => {
    const bridge = fakeBridge();
    const { sequence, outcomes } = run(bridge);
    await flush();
    bridge.start.resolve(6);
    await flush();
    sequence.cancel();
    bridge.emit('backtest:cancelled', { backtest_id: 6 });
    const second = fakeBridge();
    const next = createRunSequence(second.deps);
    void next.start(request, (outcome) => outcomes.push(outcome));
    await flush();
    second.start.resolve(7);
    await flush();
    second.emit('backtest:complete', { backtest_id: 7, detail: detail(7) });
    // The same sequence started again after its own cancelled run.
    void sequence.start(request, (outcome) => outcomes.push(outcome));
    await flush();
    bridge.emit('backtest:complete', { backtest_id: 6, detail: detail(6) });
    expect(outcomes).toStrictEqual([{ kind: 'cancelled' }, { kind: 'complete', detail: detail(7) }, { kind: 'complete', detail: detail(6) }]);
  });

  it('stops listening and reports nothing once the page is gone', async () => {
    const bridge = fakeBridge();
    const { sequence, outcomes } = run(bridge);
    await flush();
    sequence.dispose();
    expect(bridge.handlers.size).toBe(0);
    bridge.start.resolve(2);
    await flush();
    bridge.emit('backtest:complete', { backtest_id: 2, detail: detail(2) });
    expect(outcomes).toEqual([]);
  });

  it('a page left while subscribing removes the subscription that was still on its way', async () => {
    const bridge = fakeBridge();
    const sequence = createRunSequence(bridge.deps);
    void sequence.start(request, () => {});
    sequence.dispose();
    await flush();
    expect(bridge.handlers.size).toBe(0);
    expect(bridge.log).not.toContain('start r');
  });
});
