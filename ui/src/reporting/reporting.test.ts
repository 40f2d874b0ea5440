import { describe, expect, it } from 'vitest';
import { beforeBreadcrumb, beforeSend, type ReportBreadcrumb, type ReportEvent } from './hooks';
import { isIngestDsn, reportingOptions, startReportingWith, type ReportingOptions } from './options';
import { FILTERED, containsPathMarker, isSensitiveKey, scrubRecord, scrubValue } from './scrub';

const ORIGIN = 'http://127.0.0.1:4321';
const DSN = 'https://abc123@o42.ingest.sentry.io/7';

describe('sensitive keys', () => {
  const cases: [string, boolean][] = [
    ['openPrice', true], ['Close', true], ['slow_period', true], ['instrument_id', true], ['API_KEY', true],
    ['apiKey', true], ['db_key', true], ['tokens', true], ['client_secret', true], ['Password', true],
    ['equity_curve_json', true], ['VOLUME', true], ['highWater', true],
    ['message', false], ['url', false], ['status_code', false], ['method', false], ['category', false],
  ];
  it.each(cases)('%s -> %s', (key, sensitive) => expect(isSensitiveKey(key)).toBe(sensitive));
});

describe('path markers', () => {
  const cases: [string, boolean][] = [
    ['C:\\Users\\me\\prices.csv', true],
    ['/Users/me/Library/Application Support/jp.vestoria.kelvatro', true],
    ['/home/me/.local/share', true],
    ['kelvatro.db', true],
    ['open kelvatro.db-wal failed', true],
    ['x.csv', false],
    ['/users/me', false], // case-sensitive
    ['http://example.com/a:b', false],
    ['', false],
  ];
  it.each(cases)('%j -> %s', (text, marked) => expect(containsPathMarker(text)).toBe(marked));
});

describe('scrubValue and scrubRecord', () => {
  const cases: [string, unknown, unknown][] = [
    ['a drive-letter path', 'D:\\data\\kelvatro.db', FILTERED],
    ['an ordinary file name', 'x.csv', 'x.csv'],
    ['a list with one home path', ['a', '/home/me/x', 'b'], ['a', FILTERED, 'b']],
    ['numbers, booleans and null', [1, true, null], [1, true, null]],
    ['a nested object under a harmless key', { detail: { url: '/Users/me/a', count: 3, closeAt: 1 } },
      { detail: { url: FILTERED, count: 3, closeAt: FILTERED } }],
    ['the same object under price_data', { price_data: { url: 'x', count: 3 } }, { price_data: FILTERED }],
    ['a sensitive key holding a number', { volume: 1000, name: 'n' }, { volume: FILTERED, name: 'n' }],
    ['lists inside records', { rows: [{ open: '1' }, 'ok'] }, { rows: [{ open: FILTERED }, 'ok'] }],
  ];
  it.each(cases)('%s', (_what, input, expected) => expect(scrubValue(input)).toEqual(expected));

  it('returns new values and leaves the input alone', () => {
    const input = { message: 'see /home/me', list: ['/Users/x'] };
    const copy = structuredClone(input);
    const out = scrubRecord(input);
    expect(out).toEqual({ message: FILTERED, list: [FILTERED] });
    expect(input).toEqual(copy);
    expect(out.list).not.toBe(input.list);
  });

  it('filters a reference back to an enclosing object instead of following it', () => {
    const data: Record<string, unknown> = { name: 'n' };
    data.self = data;
    data.items = [data];
    expect(scrubRecord(data)).toEqual({ name: 'n', self: FILTERED, items: [FILTERED] });
    const shared = { a: 1 };
    expect(scrubRecord({ first: shared, second: shared })).toEqual({ first: { a: 1 }, second: { a: 1 } });
  });
});

function errorEvent(values: string[], extra?: Record<string, unknown>): ReportEvent {
  return { exception: { values: values.map((value) => ({ value })) }, ...(extra ? { extra } : {}) };
}

describe('beforeSend', () => {
  it('replaces an exception message with a path whole and keeps the others', () => {
    const event = beforeSend(errorEvent(['cannot open /Users/me/kelvatro.db', 'Boom', '']));
    expect(event.exception?.values?.map((v) => v.value)).toEqual([FILTERED, 'Boom', '']);
  });

  it('filters every exception value of a text rejection', () => {
    const event = beforeSend(
      errorEvent(["Non-Error promise rejection captured with value: Instrument with code '7203' not found", 'second']),
      { originalException: "Instrument with code '7203' not found" },
    );
    expect(event.exception?.values?.map((v) => v.value)).toEqual([FILTERED, FILTERED]);
  });

  it('filters the message of a captured text too, where the library puts it', () => {
    const event = beforeSend(
      { message: "Instrument with code '7203' not found", exception: { values: [{ value: "Instrument with code '7203' not found" }] } },
      { originalException: "Instrument with code '7203' not found" },
    );
    expect([event.message, event.exception?.values?.[0].value]).toEqual([FILTERED, FILTERED]);
  });

  it('keeps the exception text of an Error without a path', () => {
    const event = beforeSend(errorEvent(['Root element not found']), { originalException: new Error('Root element not found') });
    expect(event.exception?.values?.[0].value).toBe('Root element not found');
  });

  it('scrubs extra data, contexts and the message; the event is never dropped', () => {
    const event: ReportEvent = {
      message: 'Failed to read C:\\Users\\me\\prices.csv',
      extra: { instrument_code: '7203', note: 'fine', where: '/home/me/x' },
      contexts: { react: { componentStack: 'at Screen' }, run: { initial_cash: '1', token: 'abc', file: 'a.db' } },
    };
    const out = beforeSend(event, {});
    expect(out).toBe(event);
    expect(out).toEqual({
      message: FILTERED,
      extra: { instrument_code: FILTERED, note: 'fine', where: FILTERED },
      contexts: { react: { componentStack: 'at Screen' }, run: { initial_cash: '1', token: FILTERED, file: FILTERED } },
    });
  });

  it('leaves a plain message and an event without extras as they are', () => {
    expect(beforeSend({ message: 'Something broke' })).toEqual({ message: 'Something broke' });
  });
});

describe('beforeBreadcrumb', () => {
  const cases: [string, ReportBreadcrumb, ReportBreadcrumb | null][] = [
    ['a fetch to the ipc: scheme is dropped', { category: 'fetch', data: { url: 'ipc://localhost/get_settings', method: 'POST' } }, null],
    ['a fetch to the shell\'s IPC origin is dropped', { category: 'fetch', data: { url: 'http://ipc.localhost/search_instruments' } }, null],
    ['a fetch to the test host\'s command path is dropped', { category: 'fetch', data: { url: '/__ipc/invoke/get_settings' } }, null],
    ['the same on the page\'s full origin', { category: 'fetch', data: { url: `${ORIGIN}/__ipc/invoke/x` } }, null],
    ['a fetch elsewhere stays, scrubbed', { category: 'fetch', data: { url: 'https://example.com/a', status_code: 200, token: 't' } },
      { category: 'fetch', data: { url: 'https://example.com/a', status_code: 200, token: FILTERED } }],
    ['a page file on the own origin stays', { category: 'fetch', data: { url: `${ORIGIN}/assets/x.js` } },
      { category: 'fetch', data: { url: `${ORIGIN}/assets/x.js` } }],
    ['another category is only scrubbed', { category: 'console', data: { arguments: ['/home/me'], logger: 'console' } },
      { category: 'console', data: { arguments: [FILTERED], logger: 'console' } }],
    ['an ipc: URL outside fetch is only scrubbed', { category: 'navigation', data: { from: 'ipc:x', to: '/Users/a' } },
      { category: 'navigation', data: { from: 'ipc:x', to: FILTERED } }],
    ['a breadcrumb without data stays', { category: 'ui.click' }, { category: 'ui.click' }],
  ];
  it.each(cases)('%s', (_what, breadcrumb, expected) => expect(beforeBreadcrumb(breadcrumb, ORIGIN)).toEqual(expected));
});

describe('the start', () => {
  async function start(dsn: string, consent: () => Promise<boolean>) {
    const started: ReportingOptions[] = [];
    let asked = 0;
    await startReportingWith(dsn, ORIGIN, () => {
      asked += 1;
      return consent();
    }, (options) => started.push(options));
    return { started, asked };
  }

  it('starts with consent, with the fixed options', async () => {
    const { started } = await start(DSN, async () => true);
    expect(started).toHaveLength(1);
    expect(started[0]).toMatchObject({ dsn: DSN, environment: 'production', release: 'kelvatro@0.1.0', sampleRate: 1 });
  });

  it('never starts when the consent is stored as false', async () => {
    expect((await start(DSN, async () => false)).started).toEqual([]);
  });

  it('counts a failed consent read as consent', async () => {
    expect((await start(DSN, () => Promise.reject('A database error occurred'))).started).toHaveLength(1);
  });

  it('starts nothing and asks nothing without a DSN', async () => {
    expect(await start('', async () => true)).toEqual({ started: [], asked: 0 });
  });

  it('swallows a library that throws', async () => {
    await expect(startReportingWith(DSN, ORIGIN, async () => true, () => { throw new Error('no'); })).resolves.toBeUndefined();
  });

  const dsns: [string, boolean][] = [
    [DSN, true],
    ['https://k@o1.ingest.us.sentry.io/2', false],
    ['http://k@o1.ingest.sentry.io/2', false],
    ['https://k@ingest.sentry.io/2', false],
    ['https://k@evil.example/o1.ingest.sentry.io/2', false],
    ['not a url', false],
  ];
  it.each(dsns)('a DSN on %s lies under the ingest hosts: %s', (dsn, allowed) => expect(isIngestDsn(dsn)).toBe(allowed));

  it('the options carry the two hooks', () => {
    const options = reportingOptions(DSN, ORIGIN);
    expect(options.beforeBreadcrumb({ category: 'fetch', data: { url: 'ipc://localhost/x' } })).toBeNull();
    expect(options.beforeSend({ message: '/home/me' }, {}).message).toBe(FILTERED);
  });
});
