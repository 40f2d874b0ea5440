// What every end-to-end test of the interface shares: the loopback test host on a fresh data folder,
// Debian's Chromium through playwright-core, the page opened with its token under a fixed locale,
// time zone and colour scheme, and a watch on the page that fails the test on a content-security
// violation, a page error, an unhandled rejection or a missing text key. Commands can be counted,
// held or answered with `page.route` on their `/__ipc/invoke/<command>` address; data is seeded
// through the page's own command client (`window.__kelvatroTestClient`) or straight over HTTP.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../ui/package.json'));
export const { chromium } = require('playwright-core');

export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const hostBinary = process.env.KELVATRO_TEST_HOST;
if (!hostBinary) throw new Error('KELVATRO_TEST_HOST must name the kelvatro-test-host executable');

// Starts the test host (`binary`, another build's host when given) on a random port over a fresh data
// folder (or `dataHome` when given) and resolves once it printed its address and token.
export async function startHost({ dataHome, args = ['--port', '0'], binary = hostBinary } = {}) {
  const ownFolder = dataHome === undefined;
  const home = dataHome ?? mkdtempSync(path.join(tmpdir(), 'kelvatro-e2e-data-'));
  const child = spawn(binary, args, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, XDG_DATA_HOME: home },
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const info = await new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const newline = stdout.indexOf('\n');
      if (newline < 0) return;
      const line = stdout.slice(0, newline);
      const match = /^Kelvatro test host listening on (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]{32})$/.exec(line);
      if (match) resolve({ line, origin: match[1], port: Number(match[2]), token: match[3] });
      else reject(new Error(`unexpected first line: ${line}`));
    });
    child.on('exit', (code) => reject(new Error(`test host exited with ${code}: ${stderr}`)));
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    ...info,
    child,
    dataHome: home,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
      if (ownFolder) rmSync(home, { recursive: true, force: true });
    },
  };
}

// A request with any headers, so that Host and Origin can be anything. Each goes on a connection of its
// own: a kept-alive one may be closed by the host's idle timeout just as the next request is written on
// it, which a slow machine turns into a "socket hang up".
export function rawRequest(port, { method = 'GET', path: target = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path: target, headers, agent: false }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (text += chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: text }));
    });
    request.on('error', reject);
    if (body !== undefined) request.end(body);
    else request.end();
  });
}

// One command sent to the host from the test itself (no page needed): resolves with the parsed reply,
// rejects with the error text.
export async function invoke(host, command, args = {}) {
  const response = await rawRequest(host.port, {
    method: 'POST',
    path: `/__ipc/invoke/${encodeURIComponent(command)}`,
    headers: { Host: `127.0.0.1:${host.port}`, 'Content-Type': 'application/json', 'X-Kelvatro-Token': host.token },
    body: JSON.stringify(args),
  });
  const value = JSON.parse(response.body);
  if (response.status !== 200) throw new Error(typeof value === 'string' ? value : response.body);
  return value;
}

// The calls the host's fakes recorded (dialog, opener, restart).
export async function recordedCalls(host) {
  const response = await rawRequest(host.port, {
    path: '/__ipc/test/calls',
    headers: { Host: `127.0.0.1:${host.port}`, 'X-Kelvatro-Token': host.token },
  });
  return JSON.parse(response.body);
}

// What the host's dialog fake answers from now on (a path text, a list or null).
export async function setDialogReply(host, value) {
  const response = await rawRequest(host.port, {
    method: 'PUT',
    path: '/__ipc/test/dialog-reply',
    headers: { Host: `127.0.0.1:${host.port}`, 'Content-Type': 'application/json', 'X-Kelvatro-Token': host.token },
    body: JSON.stringify(value),
  });
  assert.equal(response.status, 200, response.body);
}

export function launchBrowser() {
  // Playwright gives the browser a fresh temporary --user-data-dir of its own.
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
}

const MISSING_KEY = '[i18n] Missing translation key: ';

// Reports from inside the page that playwright does not surface on its own.
const WATCH_SCRIPT = `
  document.addEventListener('securitypolicyviolation', (e) =>
    console.error('[e2e:csp] ' + e.violatedDirective + ' ' + e.blockedURI));
  window.addEventListener('unhandledrejection', (e) =>
    console.error('[e2e:unhandled] ' + String(e.reason)));
`;

// Opens the interface at `route` in a new browser context. `storage` entries are put into local
// storage before the page's script runs; `clock` installs playwright's fake clock (at that time) first.
// `beforeLoad(page)` runs before the first load (to route commands the screen sends as it mounts).
// The returned `problems` list fills as the page reports trouble; `assertClean` fails the test on it.
export async function openApp(browser, host, {
  route = '/', locale = 'en-US', timezoneId = 'Asia/Tokyo', colorScheme = 'light', viewport = { width: 1200, height: 800 },
  storage = {}, clock, permissions = [], waitFor = '.app-layout, .onboarding-page', beforeLoad,
} = {}) {
  const context = await browser.newContext({ locale, timezoneId, colorScheme, viewport, permissions });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    const text = message.text();
    if (text.startsWith(MISSING_KEY)) problems.push(`missing text key: ${text.slice(MISSING_KEY.length)}`);
    else if (text.startsWith('[e2e:csp] ')) problems.push(`content-security violation: ${text.slice(10)}`);
    else if (text.startsWith('[e2e:unhandled] ')) problems.push(`unhandled rejection: ${text.slice(16)}`);
  });
  await page.addInitScript(WATCH_SCRIPT);
  if (Object.keys(storage).length > 0) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem('e2e-storage-seeded')) return;
      sessionStorage.setItem('e2e-storage-seeded', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
  }
  if (clock !== undefined) await page.clock.install({ time: clock });
  if (beforeLoad) await beforeLoad(page);
  await page.goto(`${host.origin}${route}#token=${host.token}`);
  if (waitFor) await page.locator(waitFor).first().waitFor({ timeout: 10000 });
  return {
    context,
    page,
    problems,
    assertClean() {
      assert.deepEqual(problems, [], 'the page reported problems');
    },
    async close() {
      await context.close();
    },
  };
}

// Runs `fn` inside the page with the page's own command client as its first argument.
export function withClient(page, fn, arg) {
  return page.evaluate(
    ([source, value]) => {
      // A function crosses into the page only as its source text; it is rebuilt here from that text.
      const run = new Function(`return (${source});`)();
      return run(window.__kelvatroTestClient, value);
    },
    [fn.toString(), arg],
  );
}

// Waits in the test (not in the page, whose clock may be fake) until `condition()` holds, for up to
// `timeout` ms.
export async function until(condition, { timeout = 10000, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Counts the page's calls of `command` and keeps their argument objects; the calls go through.
export async function watchCommand(page, command) {
  const calls = [];
  await page.route(`**/__ipc/invoke/${encodeURIComponent(command)}`, async (route) => {
    calls.push(JSON.parse(route.request().postData() ?? '{}'));
    await route.continue();
  });
  return calls;
}

// Holds each call of `command` until `release()`; the held calls then go to the host in their order.
export async function holdCommand(page, command) {
  const held = [];
  const calls = [];
  await page.route(`**/__ipc/invoke/${encodeURIComponent(command)}`, (route) => {
    calls.push(JSON.parse(route.request().postData() ?? '{}'));
    held.push(route);
  });
  return {
    calls,
    held,
    async release(index) {
      if (index !== undefined) {
        const [route] = held.splice(index, 1);
        await route.continue();
        return;
      }
      while (held.length > 0) await held.shift().continue();
    },
  };
}

// Answers every call of `command` with `respond(args)`: { status, body } where body is a JSON value
// (status 200 for a reply, 400 for an error text).
export async function answerCommand(page, command, respond) {
  const calls = [];
  await page.route(`**/__ipc/invoke/${encodeURIComponent(command)}`, async (route) => {
    const args = JSON.parse(route.request().postData() ?? '{}');
    calls.push(args);
    const { status = 200, body = null } = await respond(args);
    await route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
  });
  return calls;
}

// A price file in the United States portal's layout: `days` calendar days from `start` whose closes
// follow `close(i)`.
export function usPriceCsv({ days, start = '2022-01-03', close = (i) => 100 + 10 * Math.sin(i / 7) }) {
  const lines = ['Date,Open,High,Low,Close,Adj Close,Volume'];
  const first = new Date(`${start}T00:00:00Z`);
  for (let i = 0; i < days; i += 1) {
    const day = new Date(first.getTime() + i * 86400000).toISOString().slice(0, 10);
    const value = close(i).toFixed(2);
    lines.push(`${day},${value},${value},${value},${value},${value},1000`);
  }
  return `${lines.join('\n')}\n`;
}

// A price file in a Japanese broker tool's layout (dates "YYYY/MM/DD", volume in the last column):
// `days` weekdays from `start` whose closes follow `close(i)`. Its instrument's market is "JP".
export function jpPriceCsv({ days, start = '2022-01-04', close = (i) => 1000 + 100 * Math.sin(i / 9) }) {
  const lines = ['日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高'];
  const day = new Date(`${start}T00:00:00Z`);
  for (let i = 0; i < days; day.setUTCDate(day.getUTCDate() + 1)) {
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    const value = close(i).toFixed(1);
    const date = day.toISOString().slice(0, 10).replaceAll('-', '/');
    lines.push(`${date},${value},${value},${value},${value},${value},100,${value},${value},10000`);
    i += 1;
  }
  return `${lines.join('\n')}\n`;
}

// Imports a price file for `code` through the host and resolves with the import's result.
export function importPrices(host, code, csvText, extra = {}) {
  return invoke(host, 'import_csv_file', {
    fileBytes: Array.from(Buffer.from(csvText, 'utf8')),
    instrumentCode: code,
    instrumentName: extra.name ?? null,
    instrumentType: extra.type ?? null,
    marketName: extra.market ?? null,
  });
}
