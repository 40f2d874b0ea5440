// What a trader's data path tells in Chromium against the test host: the import form forgets the last
// instrument's code and name when the next file is chosen after a finished import; a file in another
// column order, or one whose every row is refused, opens the column mapping (the refused rows' warnings
// above it); and a benchmark whose prices cover only part of a run is named on the result page with its
// first and last day, with no excess return. Screenshots are kept under the build folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { importPrices, invoke, launchBrowser, openApp, startHost, usPriceCsv } from './ui_harness.mjs';
import { seedRun } from './result_runs.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? mkdtempSync(path.join(tmpdir(), 'kelvatro-e2e-')), 'price_data');

let browser;
let host;

before(async () => {
  browser = await launchBrowser();
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  mkdirSync(ARTIFACTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const csvFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });
const runButton = (page) => page.getByRole('button', { name: /^(Run Import|Importing\.\.\.)$/ });

// Two days of the US portal's export, six-decimal prices, in the given column order.
const ORCL_DAYS = [
  ['2014-12-30', '45.810001', '45.990002', '45.290001', '45.439999', '44.052193', '9588600'],
  ['2014-12-31', '45.459999', '45.650002', '44.959999', '44.970001', '43.596550', '10446300'],
];
function usExport(order) {
  const header = { current: 'Date,Open,High,Low,Close,Adj Close,Volume', older: 'Date,Open,High,Low,Close,Volume,Adj Close' }[order];
  const rows = ORCL_DAYS.map(([d, o, h, l, c, adj, v]) => (order === 'current' ? [d, o, h, l, c, adj, v] : [d, o, h, l, c, v, adj]).join(','));
  return `${[header, ...rows].join('\n')}\n`;
}

describe('the import form', () => {
  it('clears the code and name when the next file is chosen after a finished import', async () => {
    const app = await openApp(browser, host, { route: '/import' });
    const { page } = app;
    await page.locator('#import-file').setInputFiles(csvFile('orcl.csv', usExport('current')));
    await page.locator('#import-code').fill('ORCL');
    await page.locator('#import-name').fill('Oracle');
    await runButton(page).click();
    await page.locator('.alert-success', { hasText: 'Import complete: 2 records imported' }).waitFor();

    await page.locator('#import-file').setInputFiles(csvFile('nvda.csv', usExport('current')));
    assert.equal(await page.locator('#import-code').inputValue(), '');
    assert.equal(await page.locator('#import-name').inputValue(), '');
    assert.equal(await runButton(page).isDisabled(), true, 'nothing is imported under the previous code');
    assert.equal(await page.locator('.alert-success').count(), 0, 'the finished import is no longer shown');

    // Before any import finished, a new choice keeps what was typed.
    await page.locator('#import-code').fill('NVDA');
    await page.locator('#import-file').setInputFiles(csvFile('nvda-2.csv', usExport('current')));
    assert.equal(await page.locator('#import-code').inputValue(), 'NVDA');
    app.assertClean();
    await app.close();
  });

  it('offers the column mapping for the older column order, and for a file whose every row is refused', async () => {
    const app = await openApp(browser, host, { route: '/import' });
    const { page } = app;
    await page.locator('#import-file').setInputFiles(csvFile('orcl-old.csv', usExport('older')));
    await page.locator('#import-code').fill('ORCL2');
    await runButton(page).click();
    await page.locator('#mapping-date-format').waitFor();
    assert.equal(await page.locator('.alert-error').count(), 0);
    assert.equal(await page.locator('.alert-warning', { hasText: 'no row could be read' }).count(), 0);

    const zeros = 'Date,Open,High,Low,Close,Adj Close,Volume\n2014-12-30,0,0,0,0,1,100\n2014-12-31,0,0,0,0,1,100\n';
    await page.locator('#import-file').setInputFiles(csvFile('zeros.csv', zeros));
    await runButton(page).click();
    const note = page.locator('.alert-warning', { hasText: 'no row could be read in that format' });
    await note.waitFor();
    await page.locator('#mapping-date-format').waitFor();
    assert.ok((await note.textContent()).includes('Recognised as Yahoo Finance (US) by its header'));
    assert.deepEqual(await note.locator('li').allTextContents(), [
      'Row 2: prices do not fit together: the open (0) is zero or below',
      'Row 3: prices do not fit together: the open (0) is zero or below',
    ]);
    await note.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(ARTIFACTS, 'import-refused-rows.png') });
    app.assertClean();
    await app.close();
  });
});

describe('a benchmark over part of the run', () => {
  it('is named with its first and last day, and no excess return is shown', async () => {
    // The run's instrument has two years; the benchmark's history starts a year later.
    const stock = await importPrices(host, 'LONG', usPriceCsv({ days: 730, start: '2022-01-03' }));
    const late = await importPrices(host, 'LATE', usPriceCsv({ days: 363, start: '2023-01-02', close: (i) => 50 + i / 10 }));
    const detail = await seedRun(host, stock.instrument_id, { name: 'Short benchmark', benchmark_instrument_id: late.instrument_id });
    assert.deepEqual(detail.benchmark_partial_range, ['2023-01-02', '2023-12-30']);
    assert.equal(detail.result.excess_return, null);
    assert.notEqual(detail.result.benchmark_return, null);

    const app = await openApp(browser, host, { route: `/backtest/${detail.backtest.id}` });
    const { page } = app;
    const note = page.locator('.alert-warning[role="note"]');
    await note.waitFor();
    assert.equal(
      await note.textContent(),
      "The benchmark has prices only from 2023-01-02 to 2023-12-30, not for the whole period of this run: its return is not compared with the run's (no excess return).",
    );
    const labels = await page.locator('.metrics-grid .metric-label').allTextContents();
    assert.ok(labels.includes('Benchmark Return'), labels.join(', '));
    assert.ok(!labels.includes('Excess Return'), labels.join(', '));
    await note.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(ARTIFACTS, 'result-partial-benchmark.png') });
    app.assertClean();
    await app.close();

    // The Japanese page says the same.
    const ja = await openApp(browser, host, { route: `/backtest/${detail.backtest.id}`, locale: 'ja-JP' });
    await ja.page.locator('.alert-warning[role="note"]', { hasText: '2023-01-02 から 2023-12-30 まで' }).waitFor();
    ja.assertClean();
    await ja.close();
  });
});
