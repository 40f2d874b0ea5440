// The result and comparison pages over large stored runs (5,000 bars, about 1,000 trades, a 5,000-point
// benchmark), in Chromium against the test host (production build): from navigation to the charts'
// paths and the first trade page painted; a sort click and a page change of the trade table to the
// next painted frame; the comparison chart of two 5,000-point runs drawn after the second choice.
// Goals (medians): 1,500 ms, 150 ms, 100 ms and 1,000 ms. Run by scripts/bench.sh; not a test.
import { importPrices, invoke, launchBrowser, openApp, startHost, usPriceCsv } from '../../tests/e2e/ui_harness.mjs';
import { seedRun } from '../../tests/e2e/result_runs.mjs';
import { median, report } from './report.mjs';

const BARS = 5000;
const LOADS = 10;
const CLICKS = 10;

// Prices that wander around a slow wave, so that a fast moving-average cross trades every few bars.
const jitter = (i) => (Math.sin(i * 12.9898) * 43758.5453) % 1;
const host = await startHost();
await invoke(host, 'complete_onboarding');
const traded = await importPrices(host, 'BENCH', usPriceCsv({ days: BARS, start: '2010-01-04', close: (i) => 100 + 20 * Math.sin(i / 200) + 2 * jitter(i) }));
const index = await importPrices(host, 'INDEX', usPriceCsv({ days: BARS, start: '2010-01-04', close: (i) => 100 + i / 50 }));
const period = { from_date: '2010-01-01', to_date: '2024-12-31', lot_size: 1 };
const large = await seedRun(host, traded.instrument_id, {
  ...period, name: 'Large run', benchmark_instrument_id: index.instrument_id,
  strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 1, long_period: 4 }], combining_mode: 'Any' },
});
const other = await seedRun(host, index.instrument_id, {
  ...period, name: 'Other run',
  strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }], combining_mode: 'Any' },
});
const browser = await launchBrowser();

// Each measure waits in the page, frame by frame, until its change shows, then for the frame after
// the one that shows it: the change is on screen.
const loads = [];
let app;
for (let i = 0; i < LOADS; i += 1) {
  await app?.close();
  app = await openApp(browser, host, { route: `/backtest/${large.backtest.id}`, waitFor: null });
  loads.push(await app.page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const tradeRows = () => [...document.querySelectorAll('.data-table tbody tr')].filter((row) => row.children.length === 9);
    const drawn = () =>
      document.querySelectorAll('.recharts-line-curve[d]').length === 2 &&
      document.querySelector('.recharts-area-area[d]') !== null &&
      document.querySelectorAll('.recharts-bar-rectangle').length > 0 &&
      tradeRows().length === 50;
    while (!drawn()) await frame();
    await frame();
    await frame();
    // performance.now() counts from the start of the navigation.
    return performance.now();
  }));
}

// Clicks on the sortable headers in turn.
const { page } = app;
const sorts = [];
for (let i = 0; i < CLICKS; i += 1) {
  sorts.push(await page.evaluate(async (n) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const headers = [...document.querySelectorAll('th.sortable-header')];
    const header = headers[n % headers.length];
    const before = header.getAttribute('aria-sort');
    const start = performance.now();
    header.click();
    while (header.getAttribute('aria-sort') === before) await frame();
    await frame();
    await frame();
    return performance.now() - start;
  }, i));
}

// Next and previous in turn.
const pages = [];
for (let i = 0; i < CLICKS; i += 1) {
  pages.push(await page.evaluate(async (forward) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const info = document.querySelector('.pagination-info');
    const buttons = document.querySelectorAll('.pagination button');
    const before = info.textContent;
    const start = performance.now();
    buttons[forward ? 1 : 0].click();
    while (info.textContent === before) await frame();
    await frame();
    await frame();
    return performance.now() - start;
  }, i % 2 === 0));
}
await app.close();

// The comparison page: A chosen once, then B chosen again and again; each time until both lines are
// drawn over the new points and painted.
const compare = await openApp(browser, host, { route: '/compare' });
await compare.page.locator('#compare-select-a').selectOption(String(large.backtest.id));
const draws = [];
for (let i = 0; i < LOADS; i += 1) {
  await compare.page.locator('#compare-select-b').selectOption('');
  await compare.page.locator('.compare-table').waitFor({ state: 'detached' });
  draws.push(await compare.page.evaluate(async (id) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const select = document.querySelector('#compare-select-b');
    const start = performance.now();
    select.value = String(id);
    select.dispatchEvent(new Event('change', { bubbles: true }));
    while (document.querySelectorAll('.recharts-line-curve[d]').length < 2) await frame();
    await frame();
    await frame();
    return performance.now() - start;
  }, other.backtest.id));
}
await compare.close();
await browser.close();
await host.stop();

report(
  `result pages (${large.equity_curve.length} equity points, ${large.trades.length} trades, ` +
    `${large.benchmark_equity_curve.length} benchmark points; compared with ${other.equity_curve.length} points)`,
  [
    { name: 'navigation to charts and first trade page', value: median(loads), unit: 'ms', goal: 1500, samples: loads },
    { name: 'trade sort click to paint', value: median(sorts), unit: 'ms', goal: 150, samples: sorts },
    { name: 'trade page change to paint', value: median(pages), unit: 'ms', goal: 100, samples: pages },
    { name: 'comparison chart after the second choice', value: median(draws), unit: 'ms', goal: 1000, samples: draws },
  ],
);
