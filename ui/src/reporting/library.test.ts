// The hooks inside the reporting library itself (its client with a transport that keeps what would
// be sent): what actually leaves the page for the events the interface can raise.
import { describe, expect, it } from 'vitest';
import { BrowserClient, Scope, createTransport, defaultStackParser } from '@sentry/react';
import { reportingOptions } from './options';
import { FILTERED } from './scrub';

type SentEvent = { message?: string; exception?: { values: { value: string }[] }; extra?: Record<string, unknown>; release?: string; environment?: string };

async function send(capture: (scope: Scope) => void): Promise<SentEvent> {
  const bodies: string[] = [];
  const client = new BrowserClient({
    ...reportingOptions('https://key@o1.ingest.sentry.io/2', 'http://127.0.0.1:1'),
    integrations: [],
    stackParser: defaultStackParser,
    transport: (options) =>
      createTransport(options, async (request) => {
        bodies.push(typeof request.body === 'string' ? request.body : new TextDecoder().decode(request.body));
        return { statusCode: 200 };
      }),
  });
  const scope = new Scope();
  scope.setClient(client);
  client.init();
  capture(scope);
  await client.flush(2000);
  expect(bodies).toHaveLength(1);
  // An envelope: a header line, an item header line, then the event.
  return JSON.parse(bodies[0].split('\n')[2]) as SentEvent;
}

describe('what the library sends', () => {
  it('a rejected command text leaves neither as the message nor as the exception', async () => {
    const event = await send((scope) => scope.captureException("Instrument with code '7203' not found"));
    expect(event.message).toBe(FILTERED);
    expect(event.exception?.values.map((value) => value.value)).toEqual([FILTERED]);
    expect(JSON.stringify(event)).not.toContain('7203');
  });

  it('an Error naming the database file is filtered whole; the release and environment are fixed', async () => {
    const event = await send((scope) => scope.captureException(new Error('cannot open /Users/me/Library/kelvatro.db')));
    expect(event.exception?.values.map((value) => value.value)).toEqual([FILTERED]);
    expect([event.release, event.environment]).toEqual(['kelvatro@0.1.0', 'production']);
  });

  it('extra data is scrubbed by key and by path', async () => {
    const event = await send((scope) => {
      scope.setExtra('close_price', '2500');
      scope.setExtra('file', 'C:\\Users\\me\\prices.csv');
      scope.setExtra('screen', 'settings');
      scope.captureException(new Error('Boom'));
    });
    expect(event.extra).toEqual({ close_price: FILTERED, file: FILTERED, screen: 'settings' });
    expect(event.exception?.values[0].value).toBe('Boom');
  });
});
