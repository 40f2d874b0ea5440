// The result and comparison pages over large stored runs (5,000 bars, about 1,000 trades, a 5,000-point
// benchmark), in Chromium against the test host (production build): from navigation to the charts'
// paths and the first trade page painted; a sort click and a page change of the trade table to the
// next painted frame; the comparison chart of two 5,000-point runs drawn after the second choice.
// Goals (medians): 1,500 ms, 150 ms, 100 ms and 1,000 ms. Then, over runs of 5,000 and 20,000 points
// with a benchmark of as many, the time from the end of the detail's reply to the result page's charts
// painted, beside the floor of the same browser: the same reply's equity, benchmark and drawdown drawn
// as plain SVG paths over every point, and the comparison chart of two runs of as many points after
// the second choice. Goals: 300 ms and 500 ms, within 2x of the floor, and 1,000 ms. Given
// several hosts (KELVATRO_BENCH_HOSTS, bench/ui/variants.mjs) that part runs them side by side, each
// load on each in turn. Run by scripts/bench.sh; not a test.
import { importPrices, invoke, launchBrowser, openApp, startHost, usPriceCsv } from '../../tests/e2e/ui_harness.mjs';
import { seedRun } from '../../tests/e2e/result_runs.mjs';
import { median, report, sideBySide } from './report.mjs';
import { benchVariants, labelled } from './variants.mjs';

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

// ---- The charts' time after the reply, at 5,000 and 20,000 points ---------------------------------

const SIZES = [5000, 20000];
const PAINT_GOALS = { 5000: 300, 20000: 500 };

// One host per build, each holding one run with a benchmark per size, over daily prices that wander
// (so the drawdown has depth) from 1970 on.
const variants = [];
for (const { label, binary } of benchVariants()) {
  const variantHost = await startHost({ binary });
  await invoke(variantHost, 'complete_onboarding');
  const runs = {};
  for (const size of SIZES) {
    const start = '1970-01-01';
    const wandering = await importPrices(variantHost, `W${size}`, usPriceCsv({ days: size, start, close: (i) => 100 + 30 * Math.sin(i / 700) + 5 * Math.sin(i / 37) + jitter(i) }));
    const steady = await importPrices(variantHost, `S${size}`, usPriceCsv({ days: size, start, close: (i) => 100 + i / 100 }));
    const run = await seedRun(variantHost, wandering.instrument_id, {
      name: `${size} points`, from_date: start, to_date: '2030-12-31', lot_size: 1, benchmark_instrument_id: steady.instrument_id,
      strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 20, long_period: 80 }], combining_mode: 'Any' },
    });
    runs[size] = { id: run.backtest.id, points: run.equity_curve.length, benchmark: run.benchmark_equity_curve?.length ?? 0 };
    // The run the comparison page sets beside this one: the benchmark's instrument over the same days.
    const other = await seedRun(variantHost, steady.instrument_id, {
      name: `${size} points, other`, from_date: start, to_date: '2030-12-31', lot_size: 1,
      strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }], combining_mode: 'Any' },
    });
    runs[size].other = other.backtest.id;
  }
  variants.push({ label, host: variantHost, runs, charts: {}, floors: {}, compares: {} });
}

// Each measure ends at the frame after the one that shows the charts (they are on screen) and counts
// from the end of the detail's reply in the page's clock, the resource entry of its request.

async function chartsAfterReply(variantHost, id) {
  const app = await openApp(browser, variantHost, { route: `/backtest/${id}`, waitFor: null });
  const painted = await app.page.evaluate(async () => {
    const replyEnd = () =>
      performance.getEntriesByType('resource').filter((entry) => entry.name.includes('/__ipc/invoke/get_backtest_detail')).at(-1).responseEnd;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const drawn = () =>
      document.querySelectorAll('.recharts-line-curve[d]').length === 2 &&
      document.querySelector('.recharts-area-area[d]') !== null &&
      document.querySelectorAll('.recharts-bar-rectangle').length > 0;
    while (!drawn()) await frame();
    await frame();
    await frame();
    return performance.now() - replyEnd();
  });
  await app.close();
  return painted;
}

// The floor: the same command asked from a page of the same host, its reply parsed and its three
// curves drawn as plain SVG paths through every point at the chart's size.
async function floorAfterReply(variantHost, id) {
  const app = await openApp(browser, variantHost, { route: '/settings' });
  const painted = await app.page.evaluate(async ({ id: runId, token }) => {
    const replyEnd = () =>
      performance.getEntriesByType('resource').filter((entry) => entry.name.includes('/__ipc/invoke/get_backtest_detail')).at(-1).responseEnd;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    await frame();
    const response = await fetch('/__ipc/invoke/get_backtest_detail', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Kelvatro-Token': token },
      body: JSON.stringify({ backtestId: runId }),
    });
    const detail = JSON.parse(await response.text());
    const width = 1100;
    const path = (values, height) => {
      let low = Infinity;
      let high = -Infinity;
      for (const value of values) {
        low = Math.min(low, value);
        high = Math.max(high, value);
      }
      const scale = high > low ? height / (high - low) : 0;
      const step = width / Math.max(1, values.length - 1);
      let d = '';
      values.forEach((value, i) => (d += `${i === 0 ? 'M' : 'L'}${(i * step).toFixed(1)},${(height - (value - low) * scale).toFixed(1)}`));
      return d;
    };
    const equity = detail.equity_curve.map(Number);
    const benchmark = (detail.benchmark_equity_curve ?? []).map(Number);
    let peak = equity[0] ?? 0;
    const drawdown = equity.map((value) => {
      peak = Math.max(peak, value);
      return peak === 0 ? 0 : ((value - peak) / peak) * 100;
    });
    const svg = (paths, height) =>
      `<svg width="${width}" height="${height}">${paths.map((d) => `<path d="${d}" fill="none" stroke="black"/>`).join('')}</svg>`;
    const holder = document.createElement('div');
    holder.innerHTML = svg([path(equity, 320), path(benchmark, 320)], 320) + svg([path(drawdown, 150)], 150);
    document.body.append(holder);
    await frame();
    await frame();
    return performance.now() - replyEnd();
  }, { id, token: variantHost.token });
  await app.close();
  return painted;
}

// The comparison page with A chosen: from B's choice to both lines drawn and painted.
async function comparisonAfterChoice(variantHost, idA, idB) {
  const app = await openApp(browser, variantHost, { route: '/compare' });
  await app.page.locator('#compare-select-a').selectOption(String(idA));
  const painted = await app.page.evaluate(async (id) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const select = document.querySelector('#compare-select-b');
    const start = performance.now();
    select.value = String(id);
    select.dispatchEvent(new Event('change', { bubbles: true }));
    while (document.querySelectorAll('.recharts-line-curve[d]').length < 2) await frame();
    await frame();
    await frame();
    return performance.now() - start;
  }, idB);
  await app.close();
  return painted;
}

for (let i = 0; i < LOADS; i += 1) {
  for (const { host: variantHost, runs, charts, floors, compares } of variants) {
    for (const size of SIZES) {
      (charts[size] ??= []).push(await chartsAfterReply(variantHost, runs[size].id));
      (floors[size] ??= []).push(await floorAfterReply(variantHost, runs[size].id));
      (compares[size] ??= []).push(await comparisonAfterChoice(variantHost, runs[size].id, runs[size].other));
    }
  }
}
await browser.close();

const results = variants.map(({ label, runs, charts, floors, compares }) => {
  const measures = SIZES.flatMap((size) => {
    const chart = median(charts[size]);
    const floor = median(floors[size]);
    const points = `${runs[size].points.toLocaleString('en-US')} points`;
    return [
      { name: `charts painted after the reply, ${points}`, value: chart, unit: 'ms', goal: PAINT_GOALS[size], samples: charts[size] },
      { name: `plain SVG paths after the reply, ${points}`, value: floor, unit: 'ms', samples: floors[size] },
      { name: `charts over plain paths, ${points}`, value: chart / floor, unit: 'x', goal: 2 },
      { name: `comparison chart after the second choice, two runs of ${points}`, value: median(compares[size]), unit: 'ms', goal: 1000, samples: compares[size] },
    ];
  });
  const title = labelled(`result charts after the detail's reply (benchmarks of ${SIZES.map((size) => runs[size].benchmark).join(' and ')} points)`, label);
  report(title, measures);
  return { label, measures };
});
if (results.length > 1) sideBySide("result charts after the detail's reply", results);
for (const { host: variantHost } of variants) await variantHost.stop();
