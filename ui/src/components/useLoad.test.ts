import { describe, expect, it } from 'vitest';
import { createReplyGate, startLoad, type Scheduler } from './useLoad';

// A request the test settles by hand.
function pending() {
  let settle: { resolve: (value: string) => void; reject: (reason: unknown) => void } = { resolve: () => {}, reject: () => {} };
  const promise = new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// A step: send request i through the gate, settle it (reply or fail), or drop everything still to come.
type Step = ['send', number] | ['reply', number] | ['fail', number] | ['drop'];

describe('the latest reply wins', () => {
  it.each<[string, Step[], string[]]>([
    ['one request, its reply', [['send', 0], ['reply', 0]], ['reply 0']],
    ['one request, its failure as text', [['send', 0], ['fail', 0]], ['failure Error: 0']],
    ['a later request supersedes an earlier one that replies last', [['send', 0], ['send', 1], ['reply', 1], ['reply', 0]], ['reply 1']],
    ['an earlier reply that comes first is dropped too', [['send', 0], ['send', 1], ['reply', 0], ['reply', 1]], ['reply 1']],
    ['a superseded failure is dropped', [['send', 0], ['send', 1], ['fail', 0], ['reply', 1]], ['reply 1']],
    ['a reply before the next request is kept', [['send', 0], ['reply', 0], ['send', 1], ['fail', 1]], ['reply 0', 'failure Error: 1']],
    ['drop sends nothing on', [['send', 0], ['drop'], ['reply', 0]], []],
    ['a request after a drop is followed again', [['send', 0], ['drop'], ['send', 1], ['reply', 0], ['reply', 1]], ['reply 1']],
  ])('%s', async (_name, steps, expected) => {
    const gate = createReplyGate();
    const requests = [pending(), pending()];
    const seen: string[] = [];
    for (const step of steps) {
      if (step[0] === 'send') gate.follow(requests[step[1]].promise, (reply) => seen.push(`reply ${reply}`), (text) => seen.push(`failure ${text}`));
      else if (step[0] === 'reply') requests[step[1]].resolve(String(step[1]));
      else if (step[0] === 'fail') requests[step[1]].reject(new Error(String(step[1])));
      else gate.drop();
      await flush();
    }
    expect(seen).toEqual(expected);
  });
});

// A scheduler whose timers run when the test says so.
function manualScheduler() {
  const timers = new Map<number, { run: () => void; delayMs: number }>();
  let next = 0;
  const scheduler: Scheduler = {
    later: (run, delayMs) => {
      timers.set(++next, { run, delayMs });
      return next;
    },
    cancel: (handle) => timers.delete(handle as number),
  };
  const fire = () => {
    for (const [handle, timer] of [...timers]) {
      timers.delete(handle);
      timer.run();
    }
  };
  return { scheduler, timers, fire };
}

describe('a load with a delay', () => {
  it.each<[string, boolean, number, string[]]>([
    // stopped before the timer: nothing sent, nothing shown
    ['stopped before its delay ends', true, 0, []],
    // sent after the delay, replied
    ['left to run', false, 1, ['reply x']],
  ])('%s', async (_name, stopEarly, sends, expected) => {
    const { scheduler, timers, fire } = manualScheduler();
    const seen: string[] = [];
    let sent = 0;
    const stop = startLoad(
      {
        request: () => {
          sent += 1;
          return Promise.resolve('x');
        },
        onReply: (reply) => seen.push(`reply ${reply}`),
        onFailure: (text) => seen.push(`failure ${text}`),
        delayMs: 500,
      },
      createReplyGate(),
      scheduler,
    );
    expect([...timers.values()].map((timer) => timer.delayMs)).toEqual([500]);
    if (stopEarly) stop();
    fire();
    await flush();
    expect(sent).toBe(sends);
    expect(seen).toEqual(expected);
  });

  it('drops the reply of a request already sent when it is stopped', async () => {
    const { scheduler, fire } = manualScheduler();
    const request = pending();
    const seen: string[] = [];
    const stop = startLoad({ request: () => request.promise, onReply: (reply) => seen.push(reply), onFailure: () => {}, delayMs: 300 }, createReplyGate(), scheduler);
    fire();
    stop();
    request.resolve('late');
    await flush();
    expect(seen).toEqual([]);
  });

  it('sends a load without a delay at once, without a timer', async () => {
    const { scheduler, timers } = manualScheduler();
    const seen: string[] = [];
    startLoad({ request: Promise.resolve('now'), onReply: (reply) => seen.push(reply), onFailure: () => {} }, createReplyGate(), scheduler);
    await flush();
    expect(timers.size).toBe(0);
    expect(seen).toEqual(['now']);
  });
});
