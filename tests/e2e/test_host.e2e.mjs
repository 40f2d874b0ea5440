// End-to-end tests of the loopback test host in Debian's Chromium, driven by playwright-core: the
// page reaches the native side through the bridge (version and health reply), events reach a listener
// registered before they were emitted, a background backtest on imported prices announces its end on
// the event stream, and the host's gate refuses foreign origins and hosts and requests without the
// token, and each screen's code arrives when the screen is first opened. Run with: KELVATRO_TEST_HOST=<kelvatro-test-host> node --test tests/e2e/test_host.e2e.mjs
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { invoke, launchBrowser, openApp, rawRequest, startHost, withClient } from './ui_harness.mjs';

let host;
let hostInfo;
let browser;

before(async () => {
  host = await startHost();
  hostInfo = host;
  await invoke(host, 'complete_onboarding');
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// The interface's frame, loaded through the host with the tab's token.
async function openPage() {
  const app = await openApp(browser, host);
  return { context: app.context, page: app.page, app };
}

describe('the page through the bridge', () => {
  it('reaches the shell and the native side: the version and the health reply', async () => {
    const { context, page, app } = await openPage();
    const replies = await withClient(page, async (client) => [
      await client.invokeCommand('plugin:app|version', {}),
      (await client.api.healthCheck()).message,
    ]);
    assert.deepEqual(replies, ['1.0.0', 'Database ready with 12 tables']);
    assert.equal(await page.title(), 'Kelvatro');
    app.assertClean();
    await context.close();
  });

  it('keeps the token for the tab: it leaves the address bar and a reload still reaches the native side', async () => {
    const { context, page } = await openPage();
    assert.equal(new URL(page.url()).hash, '');
    await page.reload();
    await page.locator('.app-layout').waitFor({ timeout: 10000 });
    const health = await withClient(page, async (client) => (await client.api.healthCheck()).ok);
    assert.equal(health, true);
    await context.close();
  });

  it('serves the entry document on a deep route and nothing for an unknown asset', async () => {
    const { context, page } = await openPage();
    const deep = await page.goto(`${hostInfo.origin}/backtest/7`);
    assert.equal(deep.status(), 200);
    assert.match(deep.headers()['content-type'], /^text\/html/);
    await page.locator('.app-layout').waitFor({ timeout: 10000 });
    const missing = await rawRequest(hostInfo.port, {
      path: '/assets/index-00000000.js', headers: { Host: `127.0.0.1:${hostInfo.port}` },
    });
    assert.equal(missing.status, 404);
    await context.close();
  });

  it('sends the policy with the host origin as the bridge source and blocks any other host', async () => {
    const { context, page } = await openPage();
    const response = await page.goto(`${hostInfo.origin}/`);
    const csp = response.headers()['content-security-policy'];
    assert.ok(csp.startsWith("default-src 'self'; script-src 'self' 'sha256-"), csp);
    assert.ok(csp.endsWith(`connect-src ${hostInfo.origin} https://*.ingest.sentry.io`), csp);
    await page.locator('.app-layout').waitFor({ timeout: 10000 });
    const blocked = await page.evaluate(async () => {
      const violation = new Promise((resolve) =>
        document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true }));
      await fetch('http://127.0.0.2:9/').catch(() => {});
      return violation;
    });
    assert.equal(blocked, 'connect-src');
    await context.close();
  });
});

describe("the screens' code", () => {
  it('is fetched when a screen is first opened, the chart library with the first screen that draws charts', async () => {
    // Every script the page fetches: [file name, content type, cache control, its text].
    const scripts = [];
    const app = await openApp(browser, host, {
      beforeLoad: (page) =>
        page.on('response', (response) => {
          if (!response.url().endsWith('.js')) return;
          const headers = response.headers();
          scripts.push(response.text().then((text) => [
            new URL(response.url()).pathname.split('/').pop(), headers['content-type'], headers['cache-control'], text,
          ]));
        }),
    });
    const { page } = app;
    const fetched = async () => Promise.all(scripts);
    const title = (text) => page.locator('h2.page-title', { hasText: text }).waitFor({ timeout: 10000 });
    const names = async () => (await fetched()).map(([name]) => name);
    const drawsCharts = async () => (await fetched()).some(([, , , text]) => text.includes('recharts-'));

    await title('Dashboard');
    let seen = await names();
    assert.ok(seen.some((name) => /^index-[A-Za-z0-9_-]{8}\.js$/.test(name)), seen.join(' '));
    assert.ok(seen.some((name) => name.startsWith('chunk-DashboardScreen-')), seen.join(' '));
    for (const screen of ['History', 'Compare', 'BacktestResult', 'Import', 'Settings', 'Onboarding']) {
      assert.ok(!seen.some((name) => name.startsWith(`chunk-${screen}Screen-`)), `${screen}: ${seen.join(' ')}`);
    }
    assert.equal(await drawsCharts(), false);

    const history = page.waitForResponse((response) => /\/chunk-HistoryScreen-[^/]+\.js$/.test(response.url()));
    await page.locator('.sidebar-nav a[href="/history"]').click();
    await history;
    await title('Backtest History');
    assert.equal(await drawsCharts(), false);

    await page.locator('.sidebar-nav a[href="/compare"]').click();
    await title('Compare Backtests');
    seen = await names();
    assert.ok(seen.some((name) => name.startsWith('chunk-CompareScreen-')), seen.join(' '));
    assert.equal(await drawsCharts(), true);
    // Each fetched once, served as a script and kept for good (its name changes with its content).
    assert.equal(new Set(seen).size, seen.length, seen.join(' '));
    for (const [name, type, cache] of await fetched()) {
      assert.equal(type, 'text/javascript; charset=utf-8', name);
      assert.equal(cache, 'public, max-age=31536000, immutable', name);
    }
    app.assertClean();
    await app.close();
  });
  it('that cannot be fetched leaves the frame for the failure page and its reload button', async () => {
    const app = await openApp(browser, host, {
      waitFor: '.sidebar-nav a.active',
      beforeLoad: (page) => page.route(/\/chunk-HistoryScreen-[^/]+\.js$/, (route) => route.fulfill({ status: 404, body: 'Not found' })),
    });
    const { page } = app;
    await page.locator('.sidebar-nav a[href="/history"]').click();
    const fallback = page.locator('.error-boundary-fallback');
    await fallback.waitFor({ timeout: 10000 });
    assert.equal(await fallback.locator('h1').textContent(), 'An unexpected error occurred');
    assert.equal(await fallback.getByRole('button').textContent(), 'Reload');
    app.assertClean();
    await app.close();
  });
});

describe('events', () => {
  it('reach a listener registered before they were emitted, with the payload as sent', async () => {
    const { context, page } = await openPage();
    const received = await page.evaluate(async () => {
      const client = window.__kelvatroTestClient;
      const events = [];
      const unlisten = await client.listenEvent('test:ping', (event) => events.push(event.payload));
      await client.invokeCommand('emit_test_event', { n: 1, text: 'line\u2028separator' });
      await client.invokeCommand('emit_test_event', { n: 2 });
      const deadline = Date.now() + 5000;
      while (events.length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      await unlisten();
      await client.invokeCommand('emit_test_event', { n: 3 });
      await new Promise((r) => setTimeout(r, 300));
      return events;
    });
    // In emission order, the line separator intact, nothing after the unsubscribe.
    assert.deepEqual(received, [{ n: 1, text: 'line\u2028separator' }, { n: 2 }]);
    await context.close();
  });
});

describe('background backtest', () => {
  it('starts a run on imported prices and receives its backtest:complete on the event stream', async () => {
    const { context, page } = await openPage();
    // 120 calendar days of a triangle wave in the US portal layout, so that a 5/25 cross trades.
    const lines = ['Date,Open,High,Low,Close,Adj Close,Volume'];
    for (let i = 0; i < 120; i += 1) {
      const day = new Date(Date.UTC(2024, 0, 1 + i)).toISOString().slice(0, 10);
      const phase = i % 20;
      const close = (100 + 3 * (phase < 10 ? phase : 20 - phase)).toFixed(2);
      lines.push(`${day},${close},${close},${close},${close},${close},1000`);
    }
    const csv = `${lines.join('\n')}\n`;

    const outcome = await page.evaluate(async (csvText) => {
      const client = window.__kelvatroTestClient;
      const imported = await client.invokeCommand('import_csv_file', {
        fileBytes: Array.from(new TextEncoder().encode(csvText)),
        instrumentCode: 'E2E1', instrumentName: null, instrumentType: null, marketName: null,
      });
      // Registered before the call: the event may arrive before the reply does.
      const events = [];
      const unlisten = await client.listenEvent('backtest:complete', (event) => events.push(event.payload));
      const id = await client.invokeCommand('start_backtest', {
        request: {
          name: 'E2E cross', instrument_id: imported.instrument_id, from_date: '2024-01-01', to_date: '2024-12-31',
          strategy_composition: {
            strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }], combining_mode: 'Any',
          },
          initial_cash: '1000000',
          position_sizing: { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null },
          commission: { rate: '0.001', minimum: '0' },
          slippage: { rate: '0.001' },
        },
      });
      const deadline = Date.now() + 20000;
      while (events.length < 1 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      await unlisten();
      return { rows: imported.row_count, id, events };
    }, csv);

    assert.equal(outcome.rows, 120);
    assert.equal(typeof outcome.id, 'number');
    assert.equal(outcome.events.length, 1);
    const [payload] = outcome.events;
    assert.deepEqual(Object.keys(payload), ['backtest_id', 'detail']);
    assert.equal(payload.backtest_id, outcome.id);
    assert.equal(payload.detail.backtest.id, outcome.id);
    assert.equal(payload.detail.backtest.status, 'Completed');
    assert.equal(payload.detail.equity_curve.length, 120);
    await context.close();
  });
});

describe('commands through the page', () => {
  it('reject with the native text, the name decoded exactly once', async () => {
    const { context, page } = await openPage();
    const errors = await page.evaluate(async () => {
      const client = window.__kelvatroTestClient;
      const names = ['health_check ', 'Health_Check', '%41', 'plugin:window|set_title'];
      return Promise.all(names.map((name) => client.invokeCommand(name, {}).then(() => 'resolved', (e) => e)));
    });
    assert.deepEqual(errors, [
      'Command health_check  not found',
      'Command Health_Check not found',
      'Command %41 not found',
      'plugin:window|set_title not allowed',
    ]);
    await context.close();
  });

  it('records the dialog, opener and restart fakes and refuses URLs outside the opener scope', async () => {
    const { context, page } = await openPage();
    const outcome = await page.evaluate(async () => {
      const client = window.__kelvatroTestClient;
      const refused = await client.invokeCommand('plugin:opener|open_url', { url: 'file:///etc/passwd', with: null })
        .then(() => 'resolved', (e) => e);
      await client.invokeCommand('plugin:opener|open_url', { url: 'mailto:someone@example.com', with: null });
      const chosen = await client.invokeCommand('plugin:dialog|open', { options: { directory: true } });
      await client.invokeCommand('plugin:process|restart', {});
      return { refused, chosen };
    });
    assert.equal(outcome.refused, 'Not allowed to open url file:///etc/passwd');
    assert.equal(outcome.chosen, null);
    const calls = await rawRequest(hostInfo.port, {
      path: '/__ipc/test/calls',
      headers: { Host: `127.0.0.1:${hostInfo.port}`, 'X-Kelvatro-Token': hostInfo.token },
    });
    const recorded = JSON.parse(calls.body).map((call) => call.command);
    assert.deepEqual(recorded.slice(-3), ['plugin:opener|open_url', 'plugin:dialog|open', 'plugin:process|restart']);
    await context.close();
  });
});

describe('the gate', () => {
  const invoke = (headers) => ({
    method: 'POST', path: '/__ipc/invoke/health_check', body: '{}',
    headers: { 'Content-Type': 'application/json', ...headers },
  });

  it('refuses a foreign Origin or Host with 403 and a missing or wrong token with 401', async () => {
    const own = `127.0.0.1:${hostInfo.port}`;
    const token = hostInfo.token;
    // [what, request, expected status]
    const cases = [
      ['own origin with token', invoke({ Host: own, Origin: hostInfo.origin, 'X-Kelvatro-Token': token }), 200],
      ['foreign origin', invoke({ Host: own, Origin: 'http://evil.example', 'X-Kelvatro-Token': token }), 403],
      ['origin of another port', invoke({ Host: own, Origin: 'http://127.0.0.1:1', 'X-Kelvatro-Token': token }), 403],
      ['foreign host', invoke({ Host: `localhost:${hostInfo.port}`, 'X-Kelvatro-Token': token }), 403],
      ['rebinding host', invoke({ Host: 'evil.example', 'X-Kelvatro-Token': token }), 403],
      ['no token', invoke({ Host: own }), 401],
      ['wrong token', invoke({ Host: own, 'X-Kelvatro-Token': '0'.repeat(32) }), 401],
      ['events without token', { path: '/__ipc/events', headers: { Host: own } }, 401],
      ['calls without token', { path: '/__ipc/test/calls', headers: { Host: own } }, 401],
      ['page without token', { path: '/', headers: { Host: own } }, 200],
      ['page from a foreign host', { path: '/', headers: { Host: 'evil.example' } }, 403],
    ];
    for (const [what, request, expected] of cases) {
      const response = await rawRequest(hostInfo.port, request);
      assert.equal(response.status, expected, what);
    }
  });

  it('answers a page of another origin with 403, not the reply', async () => {
    // A second server on another port stands for any foreign page in the same browser.
    const foreign = http.createServer((_, res) => res.end('<!doctype html><title>foreign</title>'));
    await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${foreign.address().port}/`);
    const status = await page.evaluate(async ({ origin, token }) => {
      const response = await fetch(`${origin}/__ipc/invoke/health_check`, {
        method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain', 'X-Kelvatro-Token': token }, body: '{}',
      }).catch((e) => String(e));
      return typeof response === 'string' ? response : response.type;
    }, { origin: hostInfo.origin, token: hostInfo.token });
    // The reply is opaque to that page either way; the host log is what matters: check it directly.
    assert.ok(['opaque', 'TypeError: Failed to fetch'].includes(status), status);
    const direct = await rawRequest(hostInfo.port, invoke({
      Host: `127.0.0.1:${hostInfo.port}`, Origin: `http://127.0.0.1:${foreign.address().port}`, 'X-Kelvatro-Token': hostInfo.token,
    }));
    assert.equal(direct.status, 403);
    await context.close();
    foreign.close();
  });
});

describe('start-up', () => {
  it('ends with status 101 when its port is taken', async () => {
    const second = startHost({ dataHome: host.dataHome, args: ['--port', String(hostInfo.port)] });
    await assert.rejects(second, /test host exited with 101: .*cannot listen on 127\.0\.0\.1:\d+/s);
  });

  it('refuses a second host on the same data folder and leaves the first one serving', async () => {
    const second = startHost({ dataHome: host.dataHome });
    await assert.rejects(second, /test host exited with 101: error while running application: Kelvatro is already running with the data folder .*jp\.vestoria\.kelvatro: use its window, or quit it before starting Kelvatro again/s);
    const { context, page } = await openPage();
    const health = await withClient(page, async (client) => (await client.api.healthCheck()).ok);
    assert.equal(health, true);
    await context.close();
  });
});
