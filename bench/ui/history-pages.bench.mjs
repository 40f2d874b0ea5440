// The screens that show a few of many stored runs, at 1,000 and 10,000 runs, in Chromium against the
// test host: from a sidebar click to the history's first page of rows painted (goal 300 ms; and from a
// navigation, the page's own start included, without a goal here), from a click on Next or Previous to
// the new page's rows painted (goal 100 ms), from a typed page number to the middle page painted (goal
// 100 ms; "never" for a build without the field, where the middle is a hundred Next clicks away), and
// from a sidebar click to the dashboard's latest run and to the comparison page's choices painted (goal
// 300 ms each). Given several hosts (KELVATRO_BENCH_HOSTS, bench/ui/variants.mjs)
// each gets its own data folder filled the same way, the loads alternate between them, and their
// figures are printed side by side. Medians. Run by scripts/bench.sh; not a test.
import { importPrices, invoke, launchBrowser, openApp, startHost, usPriceCsv } from '../../tests/e2e/ui_harness.mjs';
import { runRequest } from '../../tests/e2e/result_runs.mjs';
import { median, report, sideBySide } from './report.mjs';
import { benchVariants, labelled } from './variants.mjs';

const SIZES = [1000, 10000];
const LOADS = 7;
const CLICKS = 10;
const JUMPS = 5;
// Runs stored at once: the host stores them one after the other, the requests overlap.
const IN_FLIGHT = 4;

const browser = await launchBrowser();
const variants = [];
for (const { label, binary } of benchVariants()) {
  const host = await startHost({ binary });
  await invoke(host, 'complete_onboarding');
  const prices = await importPrices(host, 'BENCH', usPriceCsv({ days: 120, start: '2023-01-02' }), { name: 'Bench instrument' });
  variants.push({ label, host, instrumentId: prices.instrument_id, stored: 0 });
}

// Fills every variant's folder up to `count` runs, named as the history benchmark names them.
async function storeRuns(count) {
  for (const variant of variants) {
    let next = variant.stored;
    const worker = async () => {
      while (next < count) {
        const i = next;
        next += 1;
        const type = i % 2 === 0 ? 'MovingAverageCross' : 'BuyAndHold';
        const strategy = type === 'BuyAndHold' ? { type } : { type, short_period: 5, long_period: 25 };
        await invoke(variant.host, 'run_backtest', {
          request: runRequest(variant.instrumentId, {
            name: `Run ${String(i).padStart(5, '0')} ${i % 3 === 0 ? 'swing' : 'trend'}`,
            from_date: '2023-01-01', to_date: '2023-12-31', lot_size: 1,
            strategy_composition: { strategies: [strategy], combining_mode: 'Any' },
          }),
        });
      }
    };
    await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
    variant.stored = count;
  }
}

// From the start of navigation, when `selector` is first in the document and the frame after it has
// been painted.
const paintedScript = (selector) => `
  window.__painted = null;
  new MutationObserver((_, observer) => {
    if (window.__painted === null && document.querySelector(${JSON.stringify(selector)})) {
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => (window.__painted = performance.now())));
    }
  }).observe(document, { childList: true, subtree: true });
`;

// From a click on the sidebar link `link` of the screen at `from` (its own load finished: `ready`) to
// the frame after `selector` first appeared: the screen as the user reaches it in the running page.
async function clickToPaint(host, from, ready, link, selector) {
  const app = await openApp(browser, host, { route: from });
  const { page } = app;
  await page.locator(ready).first().waitFor({ timeout: 60000 });
  await page.evaluate((target) => {
    window.__painted = null;
    window.__clicked = null;
    document.addEventListener('click', () => {
      window.__clicked = performance.now();
      new MutationObserver((_, observer) => {
        if (window.__painted === null && document.querySelector(target)) {
          observer.disconnect();
          requestAnimationFrame(() => requestAnimationFrame(() => (window.__painted = performance.now())));
        }
      }).observe(document, { childList: true, subtree: true });
    }, { capture: true, once: true });
  }, selector);
  await page.locator('.sidebar-nav a', { hasText: new RegExp(`^${link}$`) }).click();
  await page.waitForFunction(() => window.__painted !== null, null, { timeout: 60000 });
  const value = await page.evaluate(() => window.__painted - window.__clicked);
  await app.close();
  return value;
}

async function navigationToPaint(host, route, selector) {
  const app = await openApp(browser, host, { route, waitFor: null, beforeLoad: (page) => page.addInitScript(paintedScript(selector)) });
  await app.page.waitForFunction(() => window.__painted !== null, null, { timeout: 60000 });
  const value = await app.page.evaluate(() => window.__painted);
  await app.close();
  return value;
}

// In the page: from each click or Enter of the pager to the frame after the first row's name changed.
const PAGE_CHANGES = `
  window.__pageChanges = [];
  const firstName = () => document.querySelector('tbody tr.clickable .editable-name')?.textContent;
  const watch = () => {
    const start = performance.now();
    const before = firstName();
    const check = () => {
      if (firstName() === before) return requestAnimationFrame(check);
      requestAnimationFrame(() => requestAnimationFrame(() => window.__pageChanges.push(performance.now() - start)));
    };
    requestAnimationFrame(check);
  };
  // The page-number field's Enter also clicks its button (the form's implicit submission): counted once.
  document.addEventListener('click', (event) => { if (event.target.closest('.pagination > button')) watch(); }, true);
  document.addEventListener('keydown', (event) => { if (event.key === 'Enter' && event.target.closest('.pagination-jump')) watch(); }, true);
`;

async function pageClicks(host, size) {
  const app = await openApp(browser, host, { route: '/history' });
  const { page } = app;
  await page.locator('tbody tr.clickable').nth(49).waitFor({ timeout: 60000 });
  await page.evaluate(PAGE_CHANGES);
  for (let i = 0; i < CLICKS; i += 1) {
    await page.getByRole('button', { name: i % 2 === 0 ? 'Next' : 'Previous', exact: true }).click();
    await page.waitForFunction((n) => window.__pageChanges.length === n, i + 1, { timeout: 60000 });
  }
  const clicks = await page.evaluate(() => window.__pageChanges.splice(0));
  const jumps = [];
  const field = page.getByLabel('Page number', { exact: true });
  if ((await field.count()) > 0) {
    const middle = size / 50 / 2;
    for (let i = 0; i < JUMPS; i += 1) {
      await field.fill(String(i % 2 === 0 ? middle : 1));
      await field.press('Enter');
      await page.waitForFunction((n) => window.__pageChanges.length === n, i + 1, { timeout: 60000 });
    }
    jumps.push(...(await page.evaluate(() => window.__pageChanges.splice(0))));
  }
  await app.close();
  return { clicks, jumps };
}

for (const size of SIZES) {
  await storeRuns(size);
  for (const variant of variants) {
    Object.assign(variant, { loads: [], histories: [], dashboards: [], compares: [], clicks: [], jumps: [] });
  }
  for (let i = 0; i < LOADS; i += 1) {
    for (const variant of variants) {
      const { host } = variant;
      variant.loads.push(await navigationToPaint(host, '/history', 'tbody tr.clickable'));
      variant.histories.push(await clickToPaint(host, '/dashboard', '.metric-tooltip', 'History', 'tbody tr.clickable'));
      variant.dashboards.push(await clickToPaint(host, '/import', '.app-layout', 'Dashboard', '.metric-tooltip'));
      variant.compares.push(await clickToPaint(host, '/dashboard', '.metric-tooltip', 'Compare', '#compare-select-a option:nth-child(2)'));
    }
  }
  for (const variant of variants) Object.assign(variant, await pageClicks(variant.host, size));
  const results = variants.map(({ label, loads, histories, dashboards, compares, clicks, jumps }) => {
    const measures = [
      { name: 'navigation to first history page painted', value: median(loads), unit: 'ms', samples: loads },
      { name: 'sidebar click to first history page painted', value: median(histories), unit: 'ms', goal: 300, samples: histories },
      { name: 'Next or Previous to the page painted', value: median(clicks), unit: 'ms', goal: 100, samples: clicks },
      { name: 'typed page number to the middle painted', value: jumps.length > 0 ? median(jumps) : NaN, unit: 'ms', goal: 100,
        samples: jumps.length > 0 ? jumps : undefined },
      { name: "sidebar click to the dashboard's latest run", value: median(dashboards), unit: 'ms', goal: 300, samples: dashboards },
      { name: "sidebar click to compare's choices painted", value: median(compares), unit: 'ms', goal: 300, samples: compares },
    ];
    report(labelled(`history pages (${size} runs)`, label), measures);
    return { label, measures };
  });
  if (results.length > 1) sideBySide(`history pages (${size} runs)`, results);
}

await browser.close();
for (const { host } of variants) await host.stop();
