// The result page of a stored run and the comparison page in Chromium against the test host, over runs
// made with the synchronous run command across two calendar years: a Japanese run with a benchmark, a
// second run of the same instrument, and a United States run with more than 50 trades. Screenshots
// of the result page in both themes are kept under the build folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  answerCommand, holdCommand, importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost, until, usPriceCsv, watchCommand,
} from './ui_harness.mjs';
import { seedRun } from './result_runs.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'results');

let browser;
let host;
let exportDir;
// The seeded runs' details: `withBenchmark` and `second` on one Japanese instrument, `manyTrades` on
// a United States one.
const runs = {};

before(async () => {
  browser = await launchBrowser();
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  exportDir = realpathSync(mkdtempSync(path.join(tmpdir(), 'kelvatro-e2e-export-')));
  const settings = await invoke(host, 'get_settings');
  await invoke(host, 'save_settings', { settings: { ...settings, export_directory: exportDir } });

  // Two calendar years of weekdays, 2022 and 2023.
  const toyota = await importPrices(host, '7203', jpPriceCsv({ days: 520 }), { name: 'Toyota' });
  const etf = await importPrices(host, '1306', jpPriceCsv({ days: 520, close: (i) => 2000 + i }), { name: 'TOPIX ETF' });
  const oscillator = await importPrices(host, 'OSC', usPriceCsv({ days: 730, close: (i) => 100 + 10 * Math.sin(i / 2) }));
  runs.withBenchmark = await seedRun(host, toyota.instrument_id, {
    name: 'Benchmark run', benchmark_instrument_id: etf.instrument_id, take_profit_pct: '0.1', stop_loss_pct: '0.05',
  });
  runs.second = await seedRun(host, toyota.instrument_id, {
    name: 'Second run',
    strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 10, long_period: 40 }], combining_mode: 'Any' },
  });
  runs.manyTrades = await seedRun(host, oscillator.instrument_id, {
    name: 'Many trades', lot_size: 1,
    strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 2, long_period: 5 }], combining_mode: 'Any' },
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (exportDir) rmSync(exportDir, { recursive: true, force: true });
});

const resultRoute = (detail) => `/backtest/${detail.backtest.id}`;
const CHART_LINE = '.recharts-line-curve';

async function openResult(detail, options = {}) {
  const app = await openApp(browser, host, { route: resultRoute(detail), ...options });
  await app.page.locator(CHART_LINE).first().waitFor({ state: 'attached' });
  return app;
}

const texts = (locator) => locator.evaluateAll((elements) => elements.map((element) => element.textContent));

// Points at the middle of a chart block's drawing and resolves with the lines of its tooltip.
async function tooltipLines(page, container) {
  const chart = container.locator('.recharts-wrapper');
  await chart.scrollIntoViewIfNeeded();
  const box = await chart.boundingBox();
  await page.mouse.move(box.x + box.width / 2 - 5, box.y + box.height / 2);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const tooltip = container.locator('.chart-tooltip');
  await tooltip.waitFor();
  return texts(tooltip.locator(':scope > div'));
}

describe('the result page', () => {
  it('shows a run with a benchmark: definition, coloured cards, both lines with a legend, drawdown, annual bars', async () => {
    const detail = runs.withBenchmark;
    assert.ok(detail.trades.length > 0 && detail.benchmark_equity_curve.length > 0);
    assert.equal(detail.adjustment_method, 'none');
    const app = await openResult(detail);
    const { page } = app;
    assert.equal(await page.locator('h2.page-title').textContent(), 'Benchmark run');

    const info = page.locator('.card.mb-16 .data-table').first().locator('tr');
    assert.deepEqual(await texts(info.locator('td:first-child')), [
      'Strategy', 'Period', 'Trade Count', 'Status', 'Price Adjustment', 'Initial Capital', 'Position Sizing',
      'Take Profit (%)', 'Stop Loss (%)', 'Commission Rate', 'Slippage Rate',
    ]);
    assert.deepEqual(await texts(info.locator('td:last-child')), [
      'Moving Average Cross', '2022-01-01 ~ 2023-12-31', String(detail.result.trade_count), 'Completed', 'No adjustment',
      '¥10,000,000', 'All-In', '10%', '5%', '0.1%', '0.1%',
    ]);
    assert.equal(await page.locator('.badge.badge-completed').count(), 1);

    const cards = page.locator('.metrics-grid .metric-card');
    assert.equal(await cards.count(), 11);
    const card = async (label) => {
      const value = cards.filter({ has: page.locator('.metric-label', { hasText: new RegExp(`^${label}$`) }) }).locator('.metric-label + div');
      return { text: await value.textContent(), className: await value.getAttribute('class') };
    };
    assert.ok(Number(detail.result.total_return) > 0 && Number(detail.result.max_drawdown) !== 0);
    const total = await card('Total Return');
    assert.match(total.text, /^▲ \+\d+\.\d\d%$/);
    assert.equal(total.className, 'text-amount text-pnl-positive');
    const drawdown = await card('Max Drawdown');
    assert.match(drawdown.text, /^▼ -\d+\.\d\d%$/);
    assert.equal(drawdown.className, 'text-amount text-pnl-negative');
    // A rate is no gain: no sign. A profit factor without a losing trade has no figure and says why.
    assert.deepEqual(await card('Win Rate'), { text: '100.00%', className: 'text-ratio' });
    assert.equal(detail.result.profit_factor, '9999');
    assert.deepEqual(await card('Profit Factor'), { text: '—', className: 'text-ratio' });
    const noLoss = 'No losing trade: with a gross loss of zero the profit factor has no value';
    const profitFactor = cards.filter({ has: page.locator('.metric-label', { hasText: /^Profit Factor$/ }) });
    assert.equal(await profitFactor.locator('.metric-label + div').getAttribute('title'), noLoss);
    assert.equal(await profitFactor.locator('.metric-note').textContent(), noLoss);
    assert.match((await card('Benchmark Return')).text, /^▲ \+/);
    assert.match((await card('Excess Return')).text, /^[▲▼] /);

    const lines = page.locator(CHART_LINE);
    assert.equal(await lines.count(), 2, 'the equity and the benchmark line');
    assert.match(await lines.first().getAttribute('d'), /^M[\d.]+,[\d.]+C/);
    assert.equal(await page.locator(`${CHART_LINE}[stroke-dasharray="5 3"]`).count(), 1);
    assert.deepEqual(await texts(page.locator('.recharts-legend-item-text')), ['Strategy', 'Benchmark']);
    assert.match(await page.locator('.recharts-area-area').getAttribute('d'), /^M/);
    assert.equal(await page.locator('.recharts-area-area').getAttribute('fill'), 'var(--error-color, #ef4444)');
    const annual = page.locator('.chart-container', { has: page.locator('h3', { hasText: 'Annual Returns' }) });
    assert.deepEqual(await texts(annual.locator('.recharts-xAxis-tick-labels text')), ['2022', '2023']);
    assert.deepEqual(await annual.locator('.recharts-bar-rectangle path').evaluateAll((bars) => bars.map((bar) => bar.getAttribute('fill'))), ['var(--success)', 'var(--success)']);

    const [date, value, change, benchmark] = await tooltipLines(page, page.locator('.chart-container').first());
    assert.match(date, /^\d{4}-\d\d-\d\d$/);
    assert.match(value, /^¥\d{1,3}(,\d{3})*(\.\d+)?$/);
    assert.match(change, /^Return: [+-]?\d+\.\d\d%$/);
    assert.match(benchmark, /^Benchmark: ¥\d/);
    assert.deepEqual((await tooltipLines(page, annual)).map((line) => /^(\d{4}|[+-]\d+\.\d\d%)$/.test(line)), [true, true]);

    assert.equal(await page.getByRole('note').textContent(), await page.locator('p.result-disclaimer').textContent());
    assert.deepEqual(await texts(page.locator('.result-actions button')), [
      'Back to History', 'Copy Results', 'Clone and Edit', 'Export Trades (CSV)', 'Re-run',
    ]);
    app.assertClean();
    await app.close();
  });

  // 20,000 daily points from 1970: the equity doubles, then falls by half over 9,000 days, crashes on
  // one day to 30 % of its peak at the bottom of that fall, and recovers.
  function longDrawdownRun(detail) {
    const count = 20000;
    const bottom = 12000;
    const equity = Array.from({ length: count }, (_, i) => {
      if (i === bottom) return 3_000_000;
      if (i <= 3000) return 5_000_000 + (i / 3000) * 5_000_000;
      if (i <= bottom) return 10_000_000 - ((i - 3000) / (bottom - 3000)) * 5_000_000;
      return 5_000_000 + (i - bottom) * 400;
    });
    const dates = Array.from({ length: count }, (_, i) => new Date(i * 86400000).toISOString().slice(0, 10));
    const curve = equity.map((value) => value.toFixed(2));
    return { ...detail, equity_curve: curve, equity_curve_dates: dates, benchmark_equity_curve: curve, benchmark_equity_dates: dates };
  }

  it('draws 20,000 points as few per pixel column, keeps the one-day bottom of a long drawdown, and its tooltips read stored dates and values', async () => {
    const detail = longDrawdownRun(runs.withBenchmark);
    const app = await openApp(browser, host, {
      route: resultRoute(detail),
      beforeLoad: (page) => answerCommand(page, 'get_backtest_detail', () => ({ body: detail })),
    });
    const { page } = app;
    await page.locator(CHART_LINE).first().waitFor({ state: 'attached' });
    // A monotone line is one move and a curve segment per point after it.
    const drawn = (await page.locator(CHART_LINE).first().getAttribute('d')).split('C').length;
    assert.ok(drawn > 500 && drawn < 20000 / 4, `${drawn} of 20000 points drawn`);

    // The deepest point of the drawdown's area, read through its value axis: -70 %, not the -50 % of
    // the days around it.
    const drawdownBlock = page.locator('.chart-container').nth(1);
    const area = await drawdownBlock.locator('.recharts-area-area').getAttribute('d');
    const lowest = Math.max(...[...area.matchAll(/-?[\d.]+,(-?[\d.]+)/g)].map((match) => Number(match[1])));
    const ticks = await drawdownBlock.locator('.recharts-yAxis-tick-labels text').evaluateAll((labels) =>
      labels.map((label) => ({ value: Number(label.textContent.replace('%', '')), y: Number(label.getAttribute('y')) })));
    const [top, bottomTick] = [ticks[0], ticks.at(-1)];
    const deepest = top.value + ((lowest - top.y) / (bottomTick.y - top.y)) * (bottomTick.value - top.value);
    assert.ok(Math.abs(deepest - -70) < 2, `the drawn drawdown reaches ${deepest.toFixed(1)}%`);

    const stored = new Map(detail.equity_curve_dates.map((date, i) => [date, Number(detail.equity_curve[i])]));
    let peak = -Infinity;
    const drawdowns = new Map(detail.equity_curve_dates.map((date, i) => {
      peak = Math.max(peak, Number(detail.equity_curve[i]));
      return [date, ((Number(detail.equity_curve[i]) - peak) / peak) * 100];
    }));
    const equityBlock = page.locator('.chart-container').nth(0);
    const seen = new Set();
    for (const at of [0.1, 0.3, 0.5, 0.7, 0.9]) {
      // The pointer is in the other chart (or nowhere yet), so this one's tooltip is gone before it
      // is pointed at: the lines read are those of the new place.
      const lines = async (container) => {
        await container.locator('.chart-tooltip').waitFor({ state: 'detached' });
        const chart = container.locator('.recharts-wrapper');
        await chart.scrollIntoViewIfNeeded();
        const box = await chart.boundingBox();
        // Past the value axis (60 wide at most) and the margins, into the plot.
        await page.mouse.move(box.x + 65 + (box.width - 75) * at, box.y + box.height / 2);
        const tooltip = container.locator('.chart-tooltip');
        await tooltip.waitFor();
        return texts(tooltip.locator(':scope > div'));
      };
      const [date, value, , benchmark] = await lines(equityBlock);
      assert.ok(stored.has(date), `${date} is a stored date`);
      // Within the rounding of the money's shown digits.
      assert.ok(Math.abs(Number(value.replace(/[^\d.-]/g, '')) - stored.get(date)) <= 0.5, `${value} on ${date}`);
      assert.equal(benchmark.replace(/^.*: /, ''), value, 'the benchmark of the same day');
      seen.add(date);
      const [drawdownDate, drawdown] = await lines(drawdownBlock);
      assert.ok(drawdowns.has(drawdownDate), `${drawdownDate} is a stored date`);
      assert.ok(Math.abs(Number(drawdown.replace('%', '')) - drawdowns.get(drawdownDate)) < 0.006, `${drawdown} on ${drawdownDate}`);
    }
    assert.equal(seen.size, 5, 'each place on the axis shows its own date');
    app.assertClean();
    await app.close();
  });

  it('shows a run without a benchmark with one line, no legend and no benchmark or excess card', async () => {
    const app = await openResult(runs.second);
    const { page } = app;
    assert.equal(await page.locator('.metrics-grid .metric-card').count(), 9);
    assert.equal(await page.locator(CHART_LINE).count(), 1);
    assert.equal(await page.locator(`${CHART_LINE}[stroke-dasharray]`).count(), 0);
    assert.equal(await page.locator('.recharts-legend-wrapper').count(), 0);
    app.assertClean();
    await app.close();
  });

  it('shows the invalid-id text for "/backtest/abc" without asking, and a refused id with its text', async () => {
    let calls;
    const app = await openApp(browser, host, {
      route: '/backtest/abc',
      beforeLoad: async (page) => {
        calls = await watchCommand(page, 'get_backtest_detail');
      },
    });
    await app.page.locator('.alert.alert-error').waitFor();
    assert.equal(await app.page.locator('.alert.alert-error').textContent(), 'Invalid backtest ID');
    assert.equal(await app.page.locator('h2.page-title').textContent(), 'Backtest Result');
    assert.deepEqual(calls, []);
    app.assertClean();
    await app.close();

    const missing = await openApp(browser, host, { route: '/backtest/999' });
    await missing.page.locator('.alert.alert-error').waitFor();
    assert.equal(await missing.page.locator('.alert.alert-error').textContent(), 'No backtest with ID 999 was found');
    missing.assertClean();
    await missing.close();
  });

  it('compares with the newest other run of the instrument in percentage points; a late reply changes nothing', async () => {
    const current = runs.withBenchmark;
    const other = runs.second;
    const app = await openResult(current);
    const { page } = app;
    const select = page.locator('#comparison-target-select');
    await page.locator('.comparison-metric-card').first().waitFor();
    assert.equal(await page.locator('label[for="comparison-target-select"]').textContent(), 'Compare with');
    assert.equal(await select.inputValue(), String(other.backtest.id));
    assert.deepEqual(await texts(select.locator('option')), ['No comparison available', 'Previous (Second run (Moving Average Cross))']);

    const cards = page.locator('.comparison-metric-card');
    assert.deepEqual(await texts(cards.locator('.comparison-metric-label')), ['Total Return', 'CAGR', 'Max Drawdown', 'Sharpe Ratio']);
    const diffs = await texts(cards.locator('.comparison-metric-diff'));
    assert.match(diffs[0], /^Diff: \+\d+\.\d\dpp$/);
    assert.match(diffs[2], /^Diff: [+-]\d+\.\d\dpp$/);
    assert.match(diffs[3], /^Diff: [+-]?\d+\.\d\d$/);
    assert.ok(Number(current.result.total_return) > Number(other.result.total_return));
    assert.equal(await cards.first().locator('.comparison-metric-diff').getAttribute('class'), 'comparison-metric-diff text-mono text-pnl-positive');
    // The second run fell further, so the shallower drawdown on screen is the better one.
    assert.ok(Number(other.result.max_drawdown) > Number(current.result.max_drawdown));
    assert.equal(await cards.nth(2).locator('.comparison-metric-diff').getAttribute('class'), 'comparison-metric-diff text-mono text-pnl-positive');

    await select.selectOption('');
    assert.equal(await page.locator('.comparison-metrics').count(), 0);

    const held = await holdCommand(page, 'get_backtest_detail');
    await select.selectOption(String(other.backtest.id));
    while (held.calls.length < 1) await page.waitForTimeout(10);
    assert.deepEqual(held.calls, [{ backtestId: other.backtest.id }]);
    await select.selectOption('');
    await held.release();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.comparison-metrics').count(), 0, 'the reply for the earlier choice is dropped');
    app.assertClean();
    await app.close();
  });
});

describe('the trade table', () => {
  // The engine closes every position on the last bar, so the open trade, and the entry legs of a
  // pyramided trade, come into the stored run's reply here.
  function withOpenTrade(detail) {
    const trades = detail.trades.map((trade) => ({ ...trade }));
    Object.assign(trades.at(-1), { exit_date: null, exit_price: null, net_profit: null });
    trades[1].legs_json = JSON.stringify([
      { date: trades[1].entry_date, price: '100.5', quantity: 600 },
      { date: trades[1].entry_date, price: '101.25', quantity: 400 },
    ]);
    trades[2].legs_json = JSON.stringify([{ date: trades[2].entry_date, price: '100.5', quantity: 600 }]);
    return { ...detail, trades };
  }

  it('pages 51 trades or more, sorts by keyboard and mouse with the open trade at the end, keeps the cumulative sums', async () => {
    const detail = withOpenTrade(runs.manyTrades);
    assert.ok(detail.trades.length >= 51 && detail.trades.length <= 100);
    const app = await openApp(browser, host, {
      route: resultRoute(detail),
      beforeLoad: (page) => answerCommand(page, 'get_backtest_detail', () => ({ body: detail })),
    });
    const { page } = app;
    const rows = page.locator('.data-table tbody tr:not(.leg-row)').filter({ has: page.locator('td:nth-child(9)') });
    await page.locator('.pagination').waitFor();
    const info = page.locator('.pagination-info');
    const cellsOf = (column) => texts(rows.locator(`td:nth-child(${column})`));
    const header = (label) => page.locator('th.sortable-header', { hasText: label });
    const lastExit = async () => (await cellsOf(4)).at(-1);

    assert.equal(await info.textContent(), '1 / 2');
    assert.equal(await page.getByRole('button', { name: 'Previous' }).isDisabled(), true);
    // The cumulative value of every trade, by entry date, in the stored order.
    const cumulative = new Map();
    const collect = async () => {
      const dates = await cellsOf(3);
      const sums = await cellsOf(9);
      dates.forEach((date, i) => cumulative.set(date, sums[i]));
    };
    await collect();
    await page.getByRole('button', { name: 'Next' }).click();
    assert.equal(await info.textContent(), '2 / 2');
    assert.equal((await cellsOf(1))[0], '51');
    await collect();
    assert.equal(cumulative.size, detail.trades.length);
    const open = detail.trades.at(-1);
    assert.equal(await lastExit(), '-');
    assert.equal(cumulative.get(open.entry_date), cumulative.get(detail.trades.at(-2).entry_date), 'an open trade adds nothing');

    const exitHeader = header('Exit Date');
    assert.equal(await exitHeader.getAttribute('aria-sort'), 'none');
    assert.equal(await header('Entry Date').getAttribute('aria-sort'), 'ascending');
    await exitHeader.click();
    assert.equal(await info.textContent(), '1 / 2', 'a sort returns to the first page');
    assert.equal(await exitHeader.getAttribute('aria-sort'), 'ascending');
    assert.equal(await exitHeader.textContent(), 'Exit Date ▲');
    assert.equal(await header('Entry Date').getAttribute('aria-sort'), 'none');
    await page.getByRole('button', { name: 'Next' }).click();
    assert.equal(await lastExit(), '-', 'ascending puts the open trade last');
    await exitHeader.click();
    assert.equal(await info.textContent(), '1 / 2');
    assert.equal(await exitHeader.getAttribute('aria-sort'), 'descending');
    assert.equal((await cellsOf(4))[0], '-', 'descending puts the open trade first');
    assert.equal((await cellsOf(3))[0], open.entry_date);

    const pnlHeader = header('P&L').first();
    await pnlHeader.focus();
    await page.keyboard.press('Enter');
    assert.equal(await pnlHeader.getAttribute('aria-sort'), 'ascending');
    const profits = (await cellsOf(8)).map((text) => Number(text.replace(/[↑↓ ,]/g, '')));
    assert.deepEqual(profits, [...profits].sort((a, b) => a - b), 'profits ascending by number');
    await page.keyboard.press(' ');
    assert.equal(await pnlHeader.getAttribute('aria-sort'), 'descending');
    assert.equal((await cellsOf(8))[0], '-', 'the open trade leads a descending profit sort');
    const dates = await cellsOf(3);
    const sums = await cellsOf(9);
    dates.forEach((date, i) => assert.equal(sums[i], cumulative.get(date), `cumulative of ${date} under the profit sort`));
    const signs = await rows.locator('td:nth-child(9)').evaluateAll((cells) => cells.map((cell) => cell.className));
    sums.forEach((sum, i) => assert.equal(signs[i], sum.startsWith('↓') ? 'text-right text-pnl-negative' : sum.startsWith('↑') ? 'text-right text-pnl-positive' : 'text-right'));
    app.assertClean();
    await app.close();
  });

  it('opens the entry legs of a pyramided trade, one trade at a time', async () => {
    const detail = withOpenTrade(runs.manyTrades);
    const app = await openApp(browser, host, {
      route: resultRoute(detail),
      beforeLoad: (page) => answerCommand(page, 'get_backtest_detail', () => ({ body: detail })),
    });
    const { page } = app;
    await page.locator('.pagination').waitFor();
    const tags = page.locator('.tag.leg-tag');
    assert.deepEqual(await texts(tags), ['2 entries'], 'a single leg is no pyramid');
    const row = page.locator('tr.clickable-row');
    assert.equal(await row.count(), 1);
    await row.click();
    assert.deepEqual(await texts(page.locator('tr.leg-row td:nth-child(2)')), ['Entry #1', 'Entry #2']);
    assert.deepEqual(await texts(page.locator('tr.leg-row td:nth-child(5)')), ['100.5', '101.25']);
    assert.deepEqual(await texts(page.locator('tr.leg-row td:nth-child(7)')), ['600', '400']);
    await row.press('Enter');
    assert.equal(await page.locator('tr.leg-row').count(), 0);
    await row.press(' ');
    assert.equal(await page.locator('tr.leg-row').count(), 2);
    app.assertClean();
    await app.close();
  });
});

describe('copy and export', () => {
  it('exports the trades on a Japanese page into the export folder, and says where', async () => {
    const detail = runs.withBenchmark;
    const app = await openResult(detail, { locale: 'ja-JP' });
    const { page } = app;
    await page.getByRole('button', { name: '取引一覧をCSV出力' }).click();
    const toast = page.locator('.toast.toast-success');
    await toast.waitFor();
    const file = path.join(exportDir, `backtest_trades_${detail.backtest.id}.csv`);
    assert.equal(await toast.locator('span').textContent(), `保存しました: ${file}`);
    const bytes = readFileSync(file);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = bytes.subarray(3).toString('utf8');
    const lines = text.split('\n');
    assert.equal(lines[0], 'No,方向,エントリー日,エグジット日,エントリー価格,エグジット価格,数量,損益');
    assert.equal(lines.length, detail.trades.length + 1);
    assert.ok(!text.endsWith('\n') && !text.includes('\r'));
    const first = detail.trades[0];
    assert.equal(lines[1], ['1', '買', first.entry_date, first.exit_date, first.entry_price, first.exit_price, String(first.quantity), first.net_profit].join(','));

    // A refused write: the native side names the folder and the reason, the page says it in Japanese
    // and points to the export-folder setting.
    await answerCommand(page, 'save_export_file', () => ({ status: 400, body: `Failed to save the export file: ${exportDir}: Permission denied` }));
    await page.getByRole('button', { name: '取引一覧をCSV出力' }).click();
    await page.locator('.toast.toast-error').waitFor();
    assert.equal(await page.locator('.toast.toast-error span').textContent(),
      `${exportDir} に保存できませんでした（書き込む権限がありません）。設定の「保存先フォルダ」で別のフォルダを選んでください。`);
    app.assertClean();
    await app.close();
  });

  it('names the chart export by the date in UTC: 08:30 on 16 March 2024 in Tokyo gives 2024-03-15', async () => {
    const detail = runs.second;
    const app = await openResult(detail, { clock: new Date('2024-03-16T08:30:00+09:00'), timezoneId: 'Asia/Tokyo' });
    const { page } = app;
    await page.getByRole('button', { name: 'Export CSV' }).click();
    await page.locator('.toast.toast-success').waitFor();
    const file = path.join(exportDir, 'equity_curve_2024-03-15.csv');
    assert.equal(await page.locator('.toast.toast-success span').textContent(), `Saved: ${file}`);
    const lines = readFileSync(file, 'utf8').split('\n');
    assert.equal(lines[0], '\uFEFFDate,Equity');
    assert.equal(lines.length, detail.equity_curve.length + 1);
    assert.equal(lines[1], `${detail.equity_curve_dates[0]},${String(Number(detail.equity_curve[0]))}`);
    app.assertClean();
    await app.close();
  });

  it('copies the filled metrics text to the clipboard', async () => {
    const { backtest, result } = runs.second;
    const app = await openResult(runs.second, { permissions: ['clipboard-read', 'clipboard-write'] });
    const { page } = app;
    await page.getByRole('button', { name: 'Copy Results' }).click();
    const percent = (value) => (Number(value) * 100).toFixed(2);
    // Whole yen, grouped; no minus on an amount that rounds to zero.
    const yen = (value) => Number(value).toLocaleString('en-US', { maximumFractionDigits: 0 }).replace(/^-0$/, '0');
    const expected = [
      'Backtest: Second run', 'Strategy: Moving Average Cross', `Period: ${backtest.from_date} ~ ${backtest.to_date}`,
      `Trade Count: ${result.trade_count}`, `Total Return: ${percent(result.total_return)}%`, `CAGR: ${percent(result.cagr)}%`,
      `Max Drawdown: -${percent(result.max_drawdown)}%`, `Win Rate: ${percent(result.win_rate)}%`,
      `Sharpe Ratio: ${Number(result.sharpe_ratio).toFixed(2)}`,
      `Profit Factor: ${result.profit_factor === '9999' ? '—' : Number(result.profit_factor).toFixed(2)}`,
      `Avg Profit: ${yen(result.avg_profit)}`, `Avg Loss: ${yen(result.avg_loss)}`,
    ].join('\n');
    await page.waitForFunction((text) => navigator.clipboard.readText().then((copied) => copied === text), expected);
    app.assertClean();
    await app.close();
  });

  // 250 shares in lots of 100 trade 200: the sizing row and the copied text say both counts, in either
  // language; the top of the page is kept as a screenshot in both themes at two widths.
  it('says what a fixed count traded where the lots rounded it down, in both languages', async () => {
    const sony = await importPrices(host, '6758', jpPriceCsv({ days: 520 }), { name: 'Sony' });
    const fixed = await seedRun(host, sony.instrument_id, {
      name: 'Fixed 250', position_sizing: { sizing_type: 'FixedShares', fixed_shares: 250, fixed_amount: null },
    });
    assert.ok(fixed.trades.length > 0 && fixed.trades.every((trade) => trade.quantity === 200), 'the engine traded 200 shares');
    mkdirSync(ARTIFACTS, { recursive: true });
    for (const [locale, sizingRow, lastLine] of [
      ['en-US', 'Fixed 250 shares250 shares asked, 200 traded: lots of 100',
        'Position Sizing: Fixed 250 shares (250 shares asked, 200 traded: lots of 100)'],
      ['ja-JP', '固定250株250株の指定に対し、100株単位のため売買は200株',
        'ポジションサイジング: 固定250株（250株の指定に対し、100株単位のため売買は200株）'],
    ]) {
      for (const colorScheme of ['light', 'dark']) {
        for (const width of [1200, 768]) {
          const app = await openResult(fixed, { locale, colorScheme, viewport: { width, height: 900 }, permissions: ['clipboard-read', 'clipboard-write'] });
          const { page } = app;
          const row = page.locator('.card .data-table tr').filter({ has: page.getByRole('note') }).last();
          assert.equal(await row.locator('td').last().textContent(), sizingRow);
          const table = await page.locator('.card .data-table').first().boundingBox();
          await page.screenshot({ path: path.join(ARTIFACTS, `result-header-${locale}-${colorScheme}-${width}.png`),
            clip: { x: 0, y: 0, width, height: Math.min(900, table.y + table.height + 16) } });
          await page.locator('.result-actions button').nth(1).click();
          await page.waitForFunction((line) => navigator.clipboard.readText().then((copied) => copied.split('\n').pop() === line), lastLine);
          app.assertClean();
          await app.close();
        }
      }
    }
  });
});

describe('the comparison page', () => {
  it('compares two runs in percent with both lines; each side disables the other side\'s run; money in each run\'s currency', async () => {
    const [a, b, us] = [runs.withBenchmark, runs.second, runs.manyTrades];
    const app = await openApp(browser, host, { route: '/compare' });
    const { page } = app;
    const selectA = page.locator('#compare-select-a');
    const selectB = page.locator('#compare-select-b');
    await selectA.waitFor();
    assert.equal(await page.locator('.loading').textContent(), 'Select two backtests to compare');
    await selectA.selectOption(String(a.backtest.id));
    assert.equal(await selectB.locator(`option[value="${a.backtest.id}"]`).isDisabled(), true);
    assert.equal(await selectB.locator(`option[value="${b.backtest.id}"]`).isDisabled(), false);
    await selectB.selectOption(String(b.backtest.id));
    assert.equal(await selectA.locator(`option[value="${b.backtest.id}"]`).isDisabled(), true);
    await page.locator('.compare-table').waitFor();

    const row = (label) => page.locator('.compare-table tbody tr', { has: page.locator('td:first-child', { hasText: new RegExp(`^${label}$`) }) });
    const cells = async (label) => texts(row(label).locator('td'));
    const diffClassOf = (label) => row(label).locator('td:last-child').getAttribute('class');
    assert.equal(await page.locator('.compare-table tbody tr').count(), 9);
    assert.match((await cells('Total Return'))[3], /^[+-]\d+\.\d\dpp$/);
    assert.equal(await diffClassOf('Total Return'), 'text-mono diff-positive');
    assert.equal(await diffClassOf('Trade Count'), 'text-mono diff-neutral');
    assert.equal(await page.locator(CHART_LINE).count(), 2);
    for (const line of await page.locator(CHART_LINE).all()) assert.match(await line.getAttribute('d'), /^M/);
    assert.deepEqual(await texts(page.locator('.recharts-legend-item-text')), ['A', 'B']);
    const [, lineA, lineB] = await tooltipLines(page, page.locator('.chart-container'));
    assert.match(lineA, /^A: [+-]?\d+\.\d\d%$/);
    assert.match(lineB, /^B: [+-]?\d+\.\d\d%$/);

    // A reply for B's earlier choice does not replace the later one.
    const held = await holdCommand(page, 'get_backtest_detail');
    await selectB.selectOption(String(us.backtest.id));
    await selectB.selectOption(String(b.backtest.id));
    while (held.calls.length < 2) await page.waitForTimeout(10);
    assert.deepEqual(held.calls, [{ backtestId: us.backtest.id }, { backtestId: b.backtest.id }]);
    await held.release(0);
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.compare-table').count(), 0, 'the earlier choice\'s reply is dropped');
    await held.release();
    await page.locator('.compare-table').waitFor();
    assert.match((await cells('Avg Profit'))[2], /^¥/);
    await page.unroute('**/__ipc/invoke/get_backtest_detail');

    await selectB.selectOption(String(us.backtest.id));
    await page.waitForFunction(() => document.querySelectorAll('.compare-table tbody tr')[7]?.children[2].textContent.startsWith('$'));
    const money = await cells('Avg Profit');
    assert.match(money[1], /^¥/);
    assert.match(money[2], /^\$/);
    assert.equal(money[3], '-', 'yen minus dollars is no figure');
    assert.equal(await diffClassOf('Avg Profit'), 'text-mono diff-neutral');
    assert.equal(await selectB.inputValue(), String(us.backtest.id));
    app.assertClean();
    await app.close();
  });
});

// The same run reads the same wherever it is shown: its currency on the result page and the comparison,
// differences of percentages in one unit with the same sign and colour, and a value in the colour of
// its own sign both in the comparison with the previous run and on its card.
describe('one run on the result page and the comparison', () => {
  const tone = (className) => /text-pnl-(positive|negative)|diff-(positive|negative)/.exec(className ?? '')?.slice(1).find(Boolean) ?? 'neutral';
  const fall = (stored) => -Math.abs(Number(stored));
  const pointText = (diff, unit) => {
    const size = Math.abs(diff * 100).toFixed(2);
    return /[1-9]/.test(size) ? `${diff < 0 ? '-' : '+'}${size}${unit}` : `${size}${unit}`;
  };

  for (const [locale, colorScheme, unit, diffLabel, noLoss, axisUnit] of [
    ['en-US', 'light', 'pp', 'Diff', 'No losing trade: with a gross loss of zero the profit factor has no value', /^¥\d+(\.\d+)?M$/],
    ['ja-JP', 'dark', 'pt', '差分', '負けトレードがないため算出できません（総損失が0）', /^¥\d+(\.\d+)?万$/],
  ]) {
    it(`shows the same differences in ${unit} and the same currency on both pages (${locale})`, async () => {
      const [current, other, us] = [runs.withBenchmark, runs.second, runs.manyTrades];
      const expected = [
        pointText(Number(current.result.total_return) - Number(other.result.total_return), unit),
        pointText(Number(current.result.cagr) - Number(other.result.cagr), unit),
        pointText(fall(current.result.max_drawdown) - fall(other.result.max_drawdown), unit),
      ];

      const result = await openResult(current, { locale });
      let page = result.page;
      const header = page.locator('.comparison-metric-card');
      await header.first().waitFor();
      const headerDiffs = await texts(header.locator('.comparison-metric-diff'));
      assert.deepEqual(headerDiffs.slice(0, 3), expected.map((text) => `${diffLabel}: ${text}`));
      const headerTones = await header.locator('.comparison-metric-diff').evaluateAll((elements) => elements.map((element) => element.className));
      // The header's value in the colour its card gives it (total return, CAGR, drawdown).
      const cards = page.locator('.metrics-grid .metric-card .metric-label + div');
      const cardClasses = await cards.evaluateAll((elements) => elements.map((element) => element.className));
      const headerValueClasses = await header.locator('.comparison-metric-label + div').evaluateAll((elements) => elements.map((element) => element.className));
      assert.deepEqual(headerValueClasses.slice(0, 3).map(tone), cardClasses.slice(0, 3).map(tone));
      assert.equal(tone(cardClasses[2]), 'negative', 'a drawdown is a fall');
      const axis = await texts(page.locator('.chart-container').first().locator('.recharts-yAxis-tick-labels text'));
      assert.ok(axis.length > 1 && axis.every((tick) => axisUnit.test(tick)), `yen ticks as money is written: ${axis}`);
      result.assertClean();
      await result.close();

      const compare = await openApp(browser, host, { route: '/compare', locale, colorScheme, viewport: { width: 1200, height: 1200 } });
      page = compare.page;
      await page.locator('#compare-select-a').selectOption(String(current.backtest.id));
      await page.locator('#compare-select-b').selectOption(String(other.backtest.id));
      await page.locator('.compare-table').waitFor();
      const rows = page.locator('.compare-table tbody tr');
      const diffCells = rows.locator('td:last-child');
      assert.deepEqual((await texts(diffCells)).slice(0, 3), expected);
      const compareTones = await diffCells.evaluateAll((elements) => elements.map((element) => element.className));
      assert.deepEqual(compareTones.slice(0, 3).map(tone), headerTones.slice(0, 3).map(tone));
      // The Sharpe ratio's difference reads the same too.
      assert.equal(await diffCells.nth(4).textContent(), headerDiffs[3].slice(`${diffLabel}: `.length));
      // A run without a losing trade has no profit factor, and the table says why.
      const profitFactor = rows.nth(5).locator('td').nth(1);
      assert.equal(await profitFactor.textContent(), '—');
      assert.equal(await profitFactor.getAttribute('title'), noLoss);
      assert.equal(await page.locator('.compare-table + .metric-note').textContent(), `— ${noLoss}`);
      assert.equal(await rows.nth(3).locator('td').nth(1).textContent(), '100.00%', 'a win rate has no sign');
      mkdirSync(ARTIFACTS, { recursive: true });
      await page.screenshot({ path: path.join(ARTIFACTS, `compare-${locale}-${colorScheme}.png`), fullPage: true });
      compare.assertClean();
      await compare.close();

      // A dollar run in dollars on both pages, its axis too.
      const usResult = await openResult(us, { locale });
      page = usResult.page;
      const info = page.locator('.card.mb-16 .data-table').first().locator('tr');
      assert.equal(await info.nth(5).locator('td').last().textContent(), '$10,000,000.00');
      const usCards = await texts(page.locator('.metrics-grid .metric-card .metric-label + div'));
      const [avgProfit, avgLoss] = usCards.slice(7, 9).map((text) => text.replace(/^[▲▼] /, ''));
      assert.match(avgProfit, /^\$\d{1,3}(,\d{3})*\.\d\d$/);
      assert.match(avgLoss, /^(-\$\d{1,3}(,\d{3})*\.\d\d|\$0\.00)$/);
      const usAxis = await texts(page.locator('.chart-container').first().locator('.recharts-yAxis-tick-labels text'));
      assert.ok(usAxis.length > 1 && usAxis.every((tick) => /^\$\d+(\.\d+)?M$/.test(tick)), `dollar ticks: ${usAxis}`);
      usResult.assertClean();
      await usResult.close();

      const usCompare = await openApp(browser, host, { route: '/compare', locale });
      page = usCompare.page;
      await page.locator('#compare-select-a').selectOption(String(us.backtest.id));
      await page.locator('#compare-select-b').selectOption(String(other.backtest.id));
      await page.locator('.compare-table').waitFor();
      const money = page.locator('.compare-table tbody tr');
      assert.equal(await money.nth(7).locator('td').nth(1).textContent(), avgProfit);
      assert.equal(await money.nth(8).locator('td').nth(1).textContent(), avgLoss);
      usCompare.assertClean();
      await usCompare.close();
    });
  }
});

describe('clone and edit', () => {
  it('opens the setup screen with the stored values; one changed field is one difference; the offset goes back as a fraction', async () => {
    const toyota = runs.withBenchmark.backtest.instrument_id;
    const stored = await seedRun(host, toyota, {
      // The instrument's whole price range: taking the instrument on the setup screen sets the same dates.
      name: 'Limit run', from_date: '2022-01-04', to_date: '2024-01-01', initial_cash: '5000000',
      strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 7, long_period: 30 }], combining_mode: 'Any' },
      commission: { rate: '0.002', minimum: '0' }, order_type: { type: 'Limit', offset_pct: '0.005' },
    });
    const app = await openResult(stored);
    const { page } = app;
    await page.getByRole('button', { name: 'Clone and Edit' }).click();
    await page.waitForURL((url) => url.pathname === '/backtest/new');
    const field = (label) => page.getByLabel(label, { exact: true });
    await field('Start Date').waitFor();
    assert.equal(await field('Start Date').inputValue(), '2022-01-04');
    assert.equal(await field('End Date').inputValue(), '2024-01-01');
    assert.equal(await field('Initial Capital').inputValue(), '5000000');
    assert.equal(await field('Strategy Type').inputValue(), 'MovingAverageCross');
    assert.equal(await field('Short Period').inputValue(), '7');
    assert.equal(await field('Long Period').inputValue(), '30');
    assert.equal(await field('Commission Rate').inputValue(), '0.002');
    assert.equal(await field('Order Type').inputValue(), 'Limit');
    assert.equal(await field('Price Offset (%)').inputValue(), '0.5');

    // The cloned instrument taken again through the search keeps the cloned period and lot size; then one field changes.
    await page.locator('input[role="combobox"]').fill('7203');
    const option = page.getByRole('listbox').getByRole('option').filter({ hasText: /^7203 - / });
    await option.waitFor();
    await option.dispatchEvent('mousedown');
    await page.locator('.preview-value', { hasText: /^\d+$/ }).first().waitFor();
    assert.equal(await page.locator('.clone-diff').count(), 0);
    await field('Lot Size').fill('200');
    await page.locator('.clone-diff li').first().waitFor();
    assert.deepEqual(await texts(page.locator('.clone-diff li')), ['Lot Size: 100 → 200']);

    const starts = await watchCommand(page, 'start_backtest');
    const run = page.getByRole('button', { name: 'Run Backtest' });
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll('button')].find((element) => element.textContent === 'Run Backtest');
      return button !== undefined && !button.disabled;
    });
    await run.click();
    await page.waitForURL((url) => /^\/backtest\/\d+$/.test(url.pathname), { timeout: 20000 });
    assert.equal(starts.length, 1);
    assert.deepEqual(starts[0].request.order_type, { type: 'Limit', offset_pct: '0.005' });
    assert.equal(starts[0].request.lot_size, 200);
    app.assertClean();
    await app.close();
  });
});

describe('screenshots and the re-run', () => {
  it('keeps screenshots of the result page in both themes; the dark content is #0f1419', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    for (const [colorScheme, locale] of [['light', 'en-US'], ['dark', 'ja-JP']]) {
      const app = await openResult(runs.withBenchmark, { colorScheme, locale, viewport: { width: 1200, height: 3400 } });
      const { page } = app;
      await page.locator('.comparison-metric-card').first().waitFor();
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(background, colorScheme === 'dark' ? 'rgb(15, 20, 25)' : 'rgb(245, 247, 250)');
      await page.screenshot({ path: path.join(ARTIFACTS, `result-${colorScheme}.png`), fullPage: true });
      app.assertClean();
      await app.close();
    }
  });

  // A re-run keeps the benchmark and takes the next free "name (n)", so the history can tell the runs
  // apart: the English re-run is "(2)", the Japanese one after it "(3)".
  for (const [locale, suffix, hint, reRunning, reRun] of [
    ['en-US', '(2)', 'Re-runs with the same strategy, commission, slippage, position sizing, TP/SL and benchmark, named with the next number, like "name (2)".', 'Re-running...', /^Re-run$/],
    ['ja-JP', '(3)', '戦略・手数料・スリッページ・ポジションサイジング・TP/SL・ベンチマークを引き継ぎ、「名前 (2)」のように番号を付けて再実行します', '再実行中...', /^再実行$/],
  ]) {
    it(`re-runs the stored definition with its benchmark under the next free name (${locale})`, async () => {
      const original = runs.withBenchmark;
      const app = await openResult(original, { locale });
      const { page } = app;
      const held = await holdCommand(page, 'run_backtest');
      const button = page.locator('.result-actions button').last();
      assert.equal(await button.getAttribute('title'), hint);
      await button.click();
      await until(() => held.calls.length === 1, { what: 'the run call' });
      assert.equal(await button.textContent(), reRunning);
      assert.equal(await button.isDisabled(), true);
      const { request } = held.calls[0];
      assert.equal(request.name, `Benchmark run ${suffix}`);
      assert.equal(request.benchmark_instrument_id, original.backtest.benchmark_instrument_id);
      assert.equal(typeof request.benchmark_instrument_id, 'number');
      assert.equal(request.take_profit_pct, '0.1');
      await held.release();
      await page.waitForURL((url) => url.pathname !== resultRoute(original));
      const newId = Number(new URL(page.url()).pathname.split('/').pop());
      assert.ok(newId > original.backtest.id);
      // The new run's page, not the one it repeats still drawn while the new one loads.
      await page.locator('h2.page-title', { hasText: `Benchmark run ${suffix}` }).waitFor();
      await page.locator('.result-actions button').last().filter({ hasText: reRun }).waitFor();
      await page.waitForFunction((count) => document.querySelectorAll('.metrics-grid .metric-card').length === count, 11);
      assert.equal(await page.locator('h2.page-title').textContent(), `Benchmark run ${suffix}`);
      await page.locator(`${CHART_LINE}[stroke-dasharray]`).first().waitFor();
      app.assertClean();
      await app.close();
    });
  }

  // Clone and edit takes the stored benchmark into the form and names it in the differences once it changes.
  for (const [locale, label, none] of [
    ['en-US', 'Benchmark', 'None (no benchmark comparison)'],
    ['ja-JP', 'ベンチマーク', 'なし（ベンチマーク比較しない）'],
  ]) {
    it(`clones a run with its benchmark, and lists a changed benchmark by name (${locale})`, async () => {
      const original = runs.withBenchmark;
      const app = await openResult(original, { locale });
      const { page } = app;
      await page.locator('.result-actions button').nth(2).click();
      await page.waitForURL('**/backtest/new');
      const select = page.getByLabel(label, { exact: true });
      await until(async () => (await select.inputValue()) === String(original.backtest.benchmark_instrument_id), { what: 'the stored benchmark chosen' });
      await select.selectOption('');
      const line = page.locator('.clone-diff li', { hasText: `${label}: ` });
      await line.waitFor();
      assert.equal(await line.textContent(), `${label}: 1306 - TOPIX ETF → ${none}`);
      app.assertClean();
      await app.close();
    });
  }

  // A failed re-run keeps the run on screen and says why beside the buttons, in the page's words in either language.
  for (const [locale, expected, reRunLabel] of [
    ['en-US', 'Re-run failed: Insufficient data: 8 bars available but 26 required. Import more data or change strategy.', /^Re-run$/],
    ['ja-JP', '再実行エラー: データ不足: 8件のデータに対して最低26件必要です。より多くのデータをインポートするか、戦略を変更してください。', /^再実行$/],
  ]) {
    it(`keeps the result page after a failed re-run (${locale})`, async () => {
      const original = runs.withBenchmark;
      const failing = await openResult(original, { locale, viewport: { width: 1200, height: 800 } });
      const { page } = failing;
      await answerCommand(page, 'run_backtest', () => ({ status: 400, body: 'Insufficient price data: strategy requires at least 26 bars, but only 8 available' }));
      const button = page.locator('.result-actions button').last();
      // The charts above the buttons size themselves after the first paint; on a loaded machine that can
      // follow the click and push the message down again. The page is let settle first: the buttons in
      // the same place over two looks 200 ms apart.
      const buttonTop = () => button.evaluate((element) => element.getBoundingClientRect().top);
      await until(async () => {
        const before = await buttonTop();
        await page.waitForTimeout(200);
        return before === (await buttonTop());
      }, { what: 'the page laid out' });
      await button.click();
      const alert = page.locator('.alert.alert-error');
      await alert.waitFor();
      assert.equal(await alert.textContent(), expected);
      assert.equal(await page.locator('h2.page-title').textContent(), 'Benchmark run', 'the run stays');
      assert.ok((await page.locator('.metrics-grid .metric-card').count()) >= 9, 'its metrics stay');
      assert.equal(new URL(page.url()).pathname, resultRoute(original));
      await until(() => alert.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight;
      }), { what: 'the message in view' });
      assert.match(await button.textContent(), reRunLabel);
      assert.equal(await button.isDisabled(), false, 'the re-run can be tried again');
      failing.assertClean();
      await failing.close();
    });
  }
});

// Last in the file: it stores two more runs, which no test above may see.
describe('the comparison page\'s search', () => {
  const twins = {};
  before(async () => {
    const toyota = runs.second.backtest.instrument_id;
    const oscillator = runs.manyTrades.backtest.instrument_id;
    twins.jp = await seedRun(host, toyota, { name: 'Twin', from_date: '2022-01-01', to_date: '2022-12-31' });
    twins.us = await seedRun(host, oscillator, {
      name: 'Twin', lot_size: 1, from_date: '2023-01-01', to_date: '2023-12-31',
      strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 2, long_period: 5 }], combining_mode: 'Any' },
    });
  });

  const optionTexts = (select) => texts(select.locator('option'));
  const percent = (fraction) => `${Number(fraction) > 0 ? '+' : ''}${(Number(fraction) * 100).toFixed(2)}%`;

  for (const [lang, locale, words] of [
    ['en', 'en-US', { searchA: 'Search A (name or instrument)', searchB: 'Search B (name or instrument)', select: 'Please select' }],
    ['ja', 'ja-JP', { searchA: 'A を検索（名前・銘柄）', searchB: 'B を検索（名前・銘柄）', select: '選択してください' }],
  ]) {
    it(`finds runs by name or instrument, tells same names apart by time and return, and keeps a choice (${lang})`, async () => {
      let wholeLists;
      let pageCalls;
      const app = await openApp(browser, host, {
        route: '/compare',
        locale,
        storage: { 'kelvatro-lang': lang },
        beforeLoad: async (page) => {
          wholeLists = await watchCommand(page, 'list_backtests');
          pageCalls = await watchCommand(page, 'list_backtest_page');
        },
      });
      const { page } = app;
      const selectA = page.locator('#compare-select-a');
      const selectB = page.locator('#compare-select-b');
      await selectA.waitFor();
      const searchA = page.getByLabel(words.searchA, { exact: true });
      await searchA.fill('twin');
      await until(async () => (await selectA.locator('option').count()) === 3, { what: 'the two twins' });
      const [none, newer, older] = await optionTexts(selectA);
      assert.equal(none, words.select);
      for (const [label, twin] of [[newer, twins.us], [older, twins.jp]]) {
        assert.ok(label.startsWith('Twin ('), label);
        assert.ok(label.endsWith(` · ${percent(twin.result.total_return)}`), `${label} ends with its return`);
      }
      assert.notEqual(newer, older, 'same names told apart');
      assert.equal(await selectA.locator('option').nth(1).getAttribute('value'), String(twins.us.backtest.id), 'newest first');

      // By the instrument's code, ignoring case.
      await searchA.fill('osc');
      await until(async () => (await optionTexts(selectA)).some((text) => text.startsWith('Many trades')), { what: 'the OSC runs' });
      const oscRuns = await optionTexts(selectA);
      assert.equal(oscRuns.filter((text) => text.startsWith('Benchmark run')).length, 0);
      await selectA.selectOption(String(twins.us.backtest.id));

      // A search that no longer finds the chosen run keeps it, first.
      await searchA.fill('Second run');
      await until(async () => (await optionTexts(selectA)).some((text) => text.startsWith('Second run')), { what: 'the second run' });
      assert.equal(await selectA.inputValue(), String(twins.us.backtest.id));
      assert.equal(await selectA.locator('option').nth(1).getAttribute('value'), String(twins.us.backtest.id));

      // B by keyboard: type into its search, Tab to its select.
      await page.getByLabel(words.searchB, { exact: true }).focus();
      await page.keyboard.type('Twin');
      await until(async () => (await selectB.locator('option').count()) === 3, { what: 'B\'s twins' });
      assert.equal(await selectB.locator(`option[value="${twins.us.backtest.id}"]`).isDisabled(), true, 'A\'s run is not offered to B');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'compare-select-b');
      await selectB.selectOption(String(twins.jp.backtest.id));
      await page.locator('.compare-table').waitFor();

      assert.deepEqual(wholeLists, [], 'never the whole list');
      for (const call of pageCalls) {
        assert.equal(call.query.status, 'completed');
        assert.ok(call.query.page_size <= 50);
      }
      app.assertClean();
      await app.close();
    });
  }
});
