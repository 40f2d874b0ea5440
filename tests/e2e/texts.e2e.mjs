// Every screen in Japanese with real-shaped data, read for the native side's own English: a price file
// whose spreadsheet left ",,,,,," lines below its rows (with a gap and a bad row in it), a file with no
// rows, an import into a source switched off, a run, a run's address that holds no run and a stored
// run without results. No text the native side writes may reach a Japanese screen as it came, and no
// database text of a source or a strategy may reach either language. Screenshots of every screen at
// 1200 and 768 px in both languages and themes go under artifacts/texts.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { answerCommand, invoke, jpPriceCsv, launchBrowser, openApp, startHost } from './ui_harness.mjs';
import { seedRun } from './result_runs.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'texts');

// What the native side writes in its own words, and the identifiers it stores.
const NATIVE_ENGLISH = [
  /Empty CSV/, /Encoding detection failed/, /Unknown CSV format/, /data_source_disabled/, /business days/,
  /parse error/, /validation error/, /not found/, /has status:/, /No results available/, /\bCompleted\b/, /Custom CSV/,
  /Row \d+:/, /expected at least/, /repeated date/, /A database error occurred/, /Failed to load data/, /must be/,
];
const IDENTIFIERS = [
  /sbi_hyper_sbi2/, /rakuten_marketspeed2/, /yahoo_finance_(vip|us)/, /investing_com/, /custom_csv/, /SbiHyperSbi2/,
  /MovingAverageCross/, /BollingerBands/, /RsiReversal/,
];

// Each pattern found in `text`, with the line it stands in.
function strays(text, patterns) {
  const lines = text.split('\n');
  return patterns.filter((pattern) => pattern.test(text)).map((pattern) => `${pattern}: ${lines.find((line) => pattern.test(line))}`);
}
const bodyText = (page) => page.locator('body').innerText();

// The broker tool's file: forty days, a bad close, a gap of two months, the rest, and the lines of bare
// commas a spreadsheet writes below them.
function spreadsheetFile() {
  const first = jpPriceCsv({ days: 40, start: '2022-01-04' }).trimEnd().split('\n');
  const rest = jpPriceCsv({ days: 300, start: '2022-04-01' }).trimEnd().split('\n').slice(1);
  const bad = '2022/03/01,1000,1000,1000,abc,1000,100,1000,1000,10000';
  return [...first, bad, ...rest, ',,,,,,,,,', ',,,,,,,,,', ',,,,,,,,,'].join('\r\n') + '\r\n';
}
const csvFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });

let browser;
let host;
let runId;
before(async () => {
  browser = await launchBrowser();
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  mkdirSync(ARTIFACTS, { recursive: true });
});
after(async () => {
  await browser?.close();
  host?.stop();
});

describe('the import in Japanese', () => {
  it('skips the trailing comma lines, words the warnings, the gap and the layout, and words each refusal', async () => {
    const app = await openApp(browser, host, { route: '/import', locale: 'ja-JP' });
    const { page } = app;
    const run = page.getByRole('button', { name: 'インポート実行', exact: true });
    await page.locator('#import-file').setInputFiles(csvFile('toyota.csv', spreadsheetFile()));
    await page.locator('#import-code').fill('7203');
    await page.locator('#import-name').fill('トヨタ自動車');
    await run.click();
    await page.locator('.alert-success', { hasText: 'インポート完了: 340件' }).waitFor();
    // One warning only, the bad close: the comma lines are no rows.
    const result = page.locator('.card', { has: page.locator('.alert-success') });
    assert.deepEqual(await result.locator('.warnings-list li').allTextContents(),
      ['42行目: 終値の値「abc」を数値として読めません']);
    const diagnosis = page.locator('.card', { has: page.getByRole('heading', { name: 'データ診断' }) });
    assert.equal(await diagnosis.locator('tbody td').first().textContent(), 'SBI証券 HYPER SBI 2');
    assert.match((await diagnosis.locator('.warnings-list li').allTextContents()).join('\n'), /^2022-02-28 → 2022-04-01（23営業日）$/m);
    assert.deepEqual(strays(await bodyText(page), [...NATIVE_ENGLISH, ...IDENTIFIERS]), []);
    await result.screenshot({ path: path.join(ARTIFACTS, 'import-result-ja.png') });
    await diagnosis.screenshot({ path: path.join(ARTIFACTS, 'import-diagnosis-ja.png') });

    // A file of a header and comma lines only: nothing to import.
    await page.locator('#import-file').setInputFiles(csvFile('empty.csv', `${jpPriceCsv({ days: 0 })},,,,,,,,,\r\n`));
    await page.locator('#import-code').fill('6758');
    await run.click();
    await page.locator('.alert-error', { hasText: 'ファイルにデータ行がありません' }).waitFor();
    assert.equal(await page.locator('#import-code').inputValue(), '6758', 'the form keeps what was typed');
    assert.deepEqual(strays(await bodyText(page), NATIVE_ENGLISH), []);
    await page.screenshot({ path: path.join(ARTIFACTS, 'import-empty-ja.png') });

    // The source switched off refuses the next file into it.
    const sbi = (await invoke(host, 'list_data_sources')).find((source) => source.source_type === 'SbiHyperSbi2');
    await invoke(host, 'toggle_data_source', { sourceId: sbi.id, isEnabled: false });
    await page.locator('#import-file').setInputFiles(csvFile('more.csv', jpPriceCsv({ days: 5, start: '2024-01-04' })));
    await run.click();
    await page.locator('.alert-error', { hasText: 'データソースが無効' }).waitFor();
    assert.deepEqual(strays(await bodyText(page), NATIVE_ENGLISH), []);
    app.assertClean();
    await app.close();

    // The rest of the sweep shows the source switched off on its screen, and a run over the imported days.
    const toyota = (await invoke(host, 'search_instruments', { query: '7203', marketCode: null, sectorCode: null }))[0];
    runId = (await seedRun(host, toyota.id, {
      name: 'トヨタ 移動平均',
      strategy_composition: {
        strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }, { type: 'BollingerBands', period: 20, std_dev_multiplier: '2' }],
        combining_mode: 'Any',
      },
    })).backtest.id;
  });
});

// [route, what shows the screen has loaded]
const SCREENS = [
  ['/', '.metric-tooltip'],
  ['/import', '#import-file'],
  ['/instruments', 'tbody tr'],
  ['/data-sources', 'tbody tr'],
  ['/backtest/new', '.page-title'],
  ['/backtest/{run}', '.metric-card'],
  ['/history', 'tbody tr'],
  ['/compare', 'select'],
  ['/settings', '.page-title'],
  ['/backtest/99999', '.alert-error'],
];

describe('every screen', () => {
  for (const [locale, language] of [['ja-JP', 'ja'], ['en-US', 'en']]) {
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [1200, 768]) {
        it(`in ${language}, ${colorScheme}, ${width} px`, async () => {
          assert.ok(runId !== undefined, 'the import test stored its run');
          const app = await openApp(browser, host, { route: '/', locale, colorScheme, viewport: { width, height: 900 } });
          const { page } = app;
          for (const [route, loaded] of SCREENS) {
            await page.goto(`${host.origin}${route.replace('{run}', String(runId))}`);
            await page.locator(loaded).first().waitFor();
            await page.waitForFunction(() => document.querySelector('.spinner') === null, null, { timeout: 5000 })
              .catch(() => { throw new Error(`${route} still loading: ${page.url()}`); });
            const text = await bodyText(page);
            const patterns = language === 'ja' ? [...NATIVE_ENGLISH, ...IDENTIFIERS] : IDENTIFIERS;
            assert.deepEqual(strays(text, patterns), [], `${route} in ${language}`);
            const name = route === '/' ? 'dashboard' : route.slice(1).replace('{run}', 'run').replaceAll('/', '-');
            await page.screenshot({ path: path.join(ARTIFACTS, `${name}-${language}-${colorScheme}-${width}.png`), fullPage: true });
          }
          app.assertClean();
          await app.close();
        });
      }
    }
  }

  it('words a stored run without results in Japanese', async () => {
    const app = await openApp(browser, host, {
      route: '/backtest/5',
      locale: 'ja-JP',
      waitFor: null,
      beforeLoad: (page) =>
        answerCommand(page, 'get_backtest_detail', () => ({ status: 400, body: "Backtest 'SMA 5/25' has status: failed. No results available." })),
    });
    await app.page.locator('.alert-error', { hasText: 'バックテスト「SMA 5/25」には結果がありません（状態: 失敗）。' }).waitFor();
    assert.deepEqual(strays(await bodyText(app.page), NATIVE_ENGLISH), []);
    app.assertClean();
    await app.close();
  });
});
