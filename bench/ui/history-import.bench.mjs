// The history page over 1,000 stored runs and the import of large files, in Chromium against the test
// host. History: from navigation to the first page of rows painted (goal 500 ms), and from a keystroke
// in the name filter or a click on a sortable header to the next painted frame (goal 100 ms). Import:
// a 20 MB and a 100 MiB price file from the click on Run Import to the reply shown, with the page's
// peak JS heap over the import (Performance.getMetrics, sampled every 20 ms; goal at most 3 × the
// file size). Medians. Run by scripts/bench.sh; not a test.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { importPrices, invoke, launchBrowser, openApp, startHost, usPriceCsv } from '../../tests/e2e/ui_harness.mjs';
import { seedRun } from '../../tests/e2e/result_runs.mjs';
import { launchRawPage } from './raw_cdp.mjs';
import { median, report } from './report.mjs';

// The import measures need Node's WebSocket, behind a flag on Node 20: run again with it.
if (typeof WebSocket === 'undefined') {
  const again = spawnSync(process.execPath, ['--experimental-websocket', ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(again.status ?? 1);
}

const RUNS = 1000;
const LOADS = 7;
const KEYS = 20;
const CLICKS = 20;
const MB = 1000 * 1000;
const MIB = 1024 * 1024;

const host = await startHost();
await invoke(host, 'complete_onboarding');
const prices = await importPrices(host, 'BENCH', usPriceCsv({ days: 120, start: '2023-01-02' }), { name: 'Bench instrument' });
const strategies = ['MovingAverageCross', 'BuyAndHold'];
for (let i = 0; i < RUNS; i += 1) {
  const type = strategies[i % 2];
  const strategy = type === 'BuyAndHold' ? { type } : { type, short_period: 5, long_period: 25 };
  await seedRun(host, prices.instrument_id, {
    name: `Run ${String(i).padStart(4, '0')} ${i % 3 === 0 ? 'swing' : 'trend'}`,
    from_date: '2023-01-01', to_date: '2023-12-31', lot_size: 1,
    strategy_composition: { strategies: [strategy], combining_mode: 'Any' },
  });
}
const browser = await launchBrowser();

// ---- History ----

// Records, from the start of navigation, when the first row of the table is in the document and the
// frame after it has been painted.
const FIRST_ROWS = `
  window.__firstRows = null;
  new MutationObserver((_, observer) => {
    if (window.__firstRows === null && document.querySelector('tbody tr.clickable')) {
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => (window.__firstRows = performance.now())));
    }
  }).observe(document, { childList: true, subtree: true });
`;

const loads = [];
for (let i = 0; i < LOADS; i += 1) {
  const app = await openApp(browser, host, { route: '/history', waitFor: null, beforeLoad: (page) => page.addInitScript(FIRST_ROWS) });
  await app.page.waitForFunction(() => window.__firstRows !== null, null, { timeout: 30000 });
  loads.push(await app.page.evaluate(() => window.__firstRows));
  await app.close();
}

const app = await openApp(browser, host, { route: '/history' });
const { page } = app;
await page.locator('tbody tr.clickable').nth(49).waitFor();
await page.evaluate(() => {
  window.__toPaint = [];
  const mark = () => {
    const start = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => window.__toPaint.push(performance.now() - start)));
  };
  window.addEventListener('keydown', mark, true);
  window.addEventListener('click', mark, true);
});
const filter = page.locator('#history-filter-name');
await filter.focus();
const keys = [];
for (let i = 0; i < KEYS; i += 1) keys.push(i % 4 === 3 ? 'Backspace' : 'run '[i % 4]);
for (const key of keys) {
  await page.keyboard.press(key);
  await page.waitForTimeout(40);
}
await page.waitForTimeout(150);
const keystrokes = await page.evaluate(() => window.__toPaint.splice(0));
await filter.fill('');
const headers = ['Name', 'Strategy', 'Status', 'Period', 'Created'];
for (let i = 0; i < CLICKS; i += 1) {
  await page.locator('th.sortable-header', { hasText: headers[i % headers.length] }).click();
  await page.waitForTimeout(40);
}
await page.waitForTimeout(150);
const sorts = await page.evaluate(() => window.__toPaint.splice(0));
await app.close();
report(`history (${RUNS} runs)`, [
  { name: 'navigation to first page painted', value: median(loads), unit: 'ms', goal: 500, samples: loads },
  { name: 'filter keystroke to paint', value: median(keystrokes), unit: 'ms', goal: 100, samples: keystrokes },
  { name: 'sort click to paint', value: median(sorts), unit: 'ms', goal: 100, samples: sorts },
]);

// ---- Import ----

// A price file in the United States portal's layout of at most `bytes` bytes (and less than one row
// short of it): one row per calendar day from 1900 on, with long decimals so that 100 MiB stays
// within four-digit years.
function largePriceFile(bytes) {
  const header = 'Date,Open,High,Low,Close,Adj Close,Volume\n';
  const first = Date.UTC(1900, 0, 1);
  const chunks = [header];
  let size = header.length;
  for (let i = 0; ; i += 1) {
    const day = new Date(first + i * 86400000).toISOString().slice(0, 10);
    const v = `${100 + (i % 97)}.12345678901234567890`;
    const line = `${day},${v},${v},${v},${v},${v},123456789012345\n`;
    if (size + line.length > bytes) break;
    chunks.push(line);
    size += line.length;
  }
  return chunks.join('');
}

// One import in a page driven without playwright (see raw_cdp.mjs): the time from the click to the
// reply on screen, and the largest JS heap seen meanwhile.
async function importFile(label, bytes) {
  const file = path.join(folder, `${label}.csv`);
  writeFileSync(file, largePriceFile(bytes));
  const size = statSync(file).size;
  const raw = await launchRawPage();
  const { session, evaluate } = raw;
  await session.send('Page.navigate', { url: `${host.origin}/import#token=${host.token}` });
  while (!(await evaluate("document.querySelector('#import-file') !== null"))) await new Promise((resolve) => setTimeout(resolve, 50));
  const { root } = await session.send('DOM.getDocument');
  const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#import-file' });
  await session.send('DOM.setFileInputFiles', { nodeId, files: [file] });
  await evaluate(`(() => {
    const input = document.querySelector('#import-code');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '${label.toUpperCase()}');
    input.dispatchEvent(new Event('input', { bubbles: true }));
  })()`);
  await session.send('Performance.enable');
  await session.send('HeapProfiler.collectGarbage');
  const heapNow = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'JSHeapUsedSize').value;
  };
  const before = await heapNow();
  let peak = before;
  const start = Date.now();
  await evaluate("document.querySelector('.card .btn-primary').click()");
  let text = null;
  while (text === null) {
    peak = Math.max(peak, await heapNow());
    text = await evaluate("document.querySelector('.alert-success, .alert-error')?.textContent ?? null");
    if (text === null) await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const elapsed = Date.now() - start;
  await raw.close();
  return { size, elapsed, peak, before, text };
}

const folder = mkdtempSync(path.join(tmpdir(), 'kelvatro-bench-import-'));
let mid;
let large;
try {
  mid = await importFile('i20mb', 20 * MB);
  large = await importFile('i100mib', 100 * MIB);
} finally {
  rmSync(folder, { recursive: true, force: true });
  await browser.close();
  await host.stop();
}

for (const [label, run] of [['20 MB', mid], ['100 MiB', large]]) {
  report(`import of a ${label} file (${run.size} bytes): ${run.text}`, [
    { name: 'Run Import to reply shown', value: run.elapsed, unit: 'ms' },
    { name: 'peak JS heap', value: run.peak / MB, unit: 'MB', goal: (3 * run.size) / MB },
    { name: 'JS heap before the import', value: run.before / MB, unit: 'MB' },
  ]);
}
