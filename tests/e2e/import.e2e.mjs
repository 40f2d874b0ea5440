// The import page in Chromium against the test host: a known layout imported with its form values as
// sent, the toast's life on a fake clock, the diagnosis and the way on; the column-mapping flow for an
// unknown layout with the delimiter warning, a saved mapping offered and loaded again, and too few
// columns; the drop zone's checks; the size limit before any request; the format table's links; the
// Japanese texts. Screenshots in both themes and languages are kept under the build folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, ftruncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { importPrices, invoke, jpPriceCsv, launchBrowser, openApp, recordedCalls, startHost, until, watchCommand } from './ui_harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'import');
// The addresses of the format table, read from the one table the page uses.
const SOURCE_LINKS = Object.fromEntries(
  [...readFileSync(path.join(here, '../../ui/src/screens/import/sourceLinks.ts'), 'utf8').matchAll(/^\s+(\w+): '(https:[^']+)'/gm)]
    .map((match) => [match[1], match[2]]),
);

let browser;
let host;
let scratch;

before(async () => {
  browser = await launchBrowser();
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  scratch = mkdtempSync(path.join(tmpdir(), 'kelvatro-e2e-import-'));
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const csvFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });

// A file no layout recognises: tab-separated, six columns under headers no parser knows.
function unknownTabCsv(rows = 8, headers = ['when', 'first', 'max', 'min', 'last', 'qty']) {
  const lines = [headers.join('\t')];
  for (let i = 0; i < rows; i += 1) {
    const day = String(4 + i).padStart(2, '0');
    lines.push(`2024/03/${day}\t10${i}\t11${i}\t9${i}\t10${i}.5\t${1000 + i}`);
  }
  return `${lines.join('\n')}\n`;
}

async function openImport(options = {}) {
  return openApp(browser, host, { route: '/import', ...options });
}

const runButton = (page) => page.getByRole('button', { name: /^(Run Import|Importing\.\.\.)$/ });
const errorPanel = (page) => page.locator('.alert-error');

async function chooseAndRun(page, file, code) {
  await page.locator('#import-file').setInputFiles(file);
  await page.locator('#import-code').fill(code);
  await runButton(page).click();
}

describe('a known layout', () => {
  it('sends the trimmed code, null optional fields and the kind; the toast leaves after 3 s; the diagnosis and the way on', async () => {
    const app = await openImport({ clock: new Date('2024-06-03T09:00:00+09:00') });
    const { page } = app;
    const imports = await watchCommand(page, 'import_csv_file');
    // From here the page's time moves only when the test moves it.
    await page.clock.pauseAt(new Date('2024-06-03T09:01:00+09:00'));
    const text = jpPriceCsv({ days: 30 });
    await chooseAndRun(page, csvFile('toyota.csv', text), ' 7203 ');
    await page.locator('.alert-success', { hasText: 'Import complete: 30 records imported' }).waitFor();

    assert.equal(imports.length, 1);
    const { fileBytes, ...rest } = imports[0];
    assert.deepEqual(rest, { instrumentCode: '7203', instrumentName: null, instrumentType: 'stock', marketName: null, replaceStoredDays: false });
    assert.deepEqual(fileBytes, Array.from(Buffer.from(text, 'utf8')), 'the bytes travel as a list of numbers');

    const toast = page.locator('.toast-success');
    await toast.waitFor();
    await page.clock.runFor(2900);
    assert.equal(await toast.count(), 1);
    await page.clock.runFor(200);
    await until(async () => (await toast.count()) === 0, { what: 'the toast gone' });

    const diagnosis = page.locator('.card', { has: page.getByRole('heading', { name: 'Data Diagnosis' }) });
    const cells = await diagnosis.locator('tbody td').allTextContents();
    assert.equal(cells[1], 'JP');
    assert.match(cells[2], /^2022-01-04 - 2022-02-1\d$/);
    assert.equal(cells[3], '30');
    await diagnosis.getByText('✓ No issues found').waitFor();

    await page.getByRole('button', { name: 'Set Up a Backtest' }).click();
    await page.waitForURL('**/backtest/new');
    app.assertClean();
    await app.close();
  });

  // An import into a source switched off is refused in a sentence of the page's language, and the form stays.
  it('words the refusal of a source switched off in both languages and keeps the form', async () => {
    await importPrices(host, '6501', jpPriceCsv({ days: 5 }), { name: 'Hitachi' });
    const sbi = (await invoke(host, 'list_data_sources')).find((source) => source.source_type === 'SbiHyperSbi2');
    await invoke(host, 'toggle_data_source', { sourceId: sbi.id, isEnabled: false });
    try {
      for (const [locale, run, sentence] of [
        ['en-US', 'Run Import', 'The data source this file imports into is switched off, so the import was refused. Switch it back on in Data Sources to import.'],
        ['ja-JP', 'インポート実行', 'このファイルの取り込み先のデータソースが無効になっているため、インポートできません。データソース画面で「有効」に戻すと取り込めます。'],
      ]) {
        const app = await openImport({ locale });
        const { page } = app;
        await page.locator('#import-file').setInputFiles(csvFile('off.csv', jpPriceCsv({ days: 5, start: '2023-01-02' })));
        await page.locator('#import-code').fill('6502');
        await page.getByRole('button', { name: run, exact: true }).click();
        await errorPanel(page).filter({ hasText: sentence }).waitFor();
        assert.equal(await errorPanel(page).textContent(), sentence);
        assert.equal(await page.locator('#import-code').inputValue(), '6502', 'the form keeps what was typed');
        app.assertClean();
        await app.close();
      }
    } finally {
      await invoke(host, 'toggle_data_source', { sourceId: sbi.id, isEnabled: true });
    }
  });

  it('shows a native refusal unchanged and keeps the form', async () => {
    const app = await openImport();
    const { page } = app;
    await chooseAndRun(page, csvFile('long.csv', jpPriceCsv({ days: 5 })), 'X'.repeat(21));
    await errorPanel(page).filter({ hasText: 'Instrument code must be 20 characters or less' }).waitFor();
    assert.equal(await page.locator('#import-code').inputValue(), 'X'.repeat(21));
    assert.equal(await page.getByRole('heading', { name: 'Column Mapping' }).count(), 0);
    app.assertClean();
    await app.close();
  });
});

describe('the column-mapping flow', () => {
  it('opens the card with five rows and the tabs it split them by, warns on Comma, saves the mapping, and offers it for the next unknown file', async () => {
    const app = await openImport();
    const { page } = app;
    const previews = await watchCommand(page, 'preview_csv_file');
    const customs = await watchCommand(page, 'import_csv_custom');
    await chooseAndRun(page, csvFile('odd.csv', unknownTabCsv()), '9101');

    const card = page.locator('.card', { has: page.getByRole('heading', { name: 'Column Mapping' }) });
    await card.waitFor();
    assert.deepEqual(previews.map(({ fileBytes, ...rest }) => rest), [{ previewRows: null }]);
    assert.deepEqual(previews[0].fileBytes, Array.from(Buffer.from(unknownTabCsv(), 'utf8')));
    assert.equal(await card.locator('tbody tr').count(), 5);
    assert.deepEqual(await card.locator('thead th').allTextContents(), ['0: when', '1: first', '2: max', '3: min', '4: last', '5: qty']);
    // The rows were split by tabs, so the delimiter starts as Tab.
    assert.equal(await card.locator('#mapping-delimiter').inputValue(), 'Tab');
    assert.equal(await card.locator('.field-warning').count(), 0);
    assert.equal(await card.locator('#mapping-saved').count(), 0, 'no saved mappings yet');

    // A second run of the same file brings a new preview: the mapping starts afresh, the name stays.
    await card.locator('#mapping-save-name').fill('  Tab export  ');
    await card.locator('#mapping-open_col').selectOption('5');
    await runButton(page).click();
    await until(() => previews.length === 2, { what: 'the second preview' });
    await until(async () => (await card.locator('#mapping-open_col').inputValue()) === '1', { what: 'the mapping reset' });
    assert.equal(await card.locator('#mapping-save-name').inputValue(), '  Tab export  ');

    await card.locator('#mapping-delimiter').selectOption('Comma');
    await card.locator('.field-warning', { hasText: 'Delimiter changed' }).waitFor();
    await card.locator('#mapping-delimiter').selectOption('Tab');
    await until(async () => (await card.locator('.field-warning').count()) === 0, { what: 'the warning gone' });
    // The main form's values at the moment of the call.
    await page.locator('#import-name').fill('  NYK Line ');
    await card.getByRole('button', { name: 'Import with This Mapping' }).click();
    await page.locator('.alert-success', { hasText: 'Import complete: 8 records imported' }).waitFor();
    assert.equal(await card.count(), 0, 'the card closes');
    assert.equal(customs.length, 1);
    const { fileBytes, ...sent } = customs[0];
    assert.equal(fileBytes.length, Buffer.byteLength(unknownTabCsv()));
    assert.deepEqual(sent, {
      instrumentCode: '9101',
      columnMapping: {
        date_col: 0, open_col: 1, high_col: 2, low_col: 3, close_col: 4, volume_col: 5,
        has_header: true, date_format: 'SlashYmd', delimiter: 'Tab',
      },
      instrumentName: 'NYK Line',
      instrumentType: 'stock',
      marketName: null,
      saveMappingName: 'Tab export',
      replaceStoredDays: false,
    });
    const result = page.locator('.card', { has: page.locator('.alert-success') }).first();
    assert.equal(await result.locator('tbody tr').nth(1).locator('td').textContent(), 'Custom CSV');
    const diagnosis = page.locator('.card', { has: page.getByRole('heading', { name: 'Data Diagnosis' }) });
    assert.equal(await diagnosis.locator('tbody td').first().textContent(), 'Custom CSV');
    assert.equal(await diagnosis.locator('tbody td').nth(1).textContent(), 'Unknown');

    // The next unknown file, in another column order: the saved mapping is offered and loads whole.
    await chooseAndRun(page, csvFile('other.csv', unknownTabCsv(3, ['a', 'b', 'c', 'd', 'e', 'f'])), '9104');
    await card.waitFor();
    assert.equal(await card.locator('#mapping-save-name').inputValue(), '', 'a new file starts a new card');
    await card.locator('#mapping-open_col').selectOption('5');
    const saved = card.locator('#mapping-saved');
    assert.deepEqual(await saved.locator('option').allTextContents(), ['Please select', 'Tab export']);
    await saved.selectOption('Tab export');
    const values = await card.locator('select').evaluateAll((selects) => selects.map((select) => [select.id, select.value]));
    assert.deepEqual(Object.fromEntries(values), {
      'mapping-saved': 'Tab export',
      'mapping-date_col': '0', 'mapping-open_col': '1', 'mapping-high_col': '2', 'mapping-low_col': '3',
      'mapping-close_col': '4', 'mapping-volume_col': '5', 'mapping-date-format': 'SlashYmd', 'mapping-delimiter': 'Tab',
    });
    assert.equal(await card.locator('#mapping-save-name').inputValue(), 'Tab export');
    assert.equal(await card.getByLabel('First row is a header').isChecked(), true);

    // Cancel closes the card and clears the error panel.
    await card.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await card.count(), 0);
    app.assertClean();
    await app.close();
  });

  // A tab file in Japanese: the card names the tabs it split the rows by, and the import goes through as it stands.
  it('starts the mapping of a tab file with Tab and imports it unchanged (ja-JP)', async () => {
    const app = await openImport({ locale: 'ja-JP' });
    const { page } = app;
    await page.locator('#import-file').setInputFiles(csvFile('tabs-ja.csv', unknownTabCsv(6)));
    await page.locator('#import-code').fill('9107');
    await page.getByRole('button', { name: 'インポート実行' }).click();
    const card = page.locator('.card', { has: page.getByRole('heading', { name: 'カラムマッピング' }) });
    await card.waitFor();
    const delimiter = card.locator('#mapping-delimiter');
    assert.equal(await delimiter.inputValue(), 'Tab');
    assert.equal(await delimiter.locator('option:checked').textContent(), 'タブ');
    assert.equal(await card.locator('.field-warning').count(), 0);
    await card.getByRole('button', { name: 'このマッピングでインポート' }).click();
    await page.locator('.alert-success', { hasText: 'インポート完了: 6件のデータを取り込みました' }).waitFor();
    app.assertClean();
    await app.close();
  });

  // A custom mapping decides no market: the one chosen on the form is the instrument's, in either language.
  for (const [locale, labels] of [
    ['en-US', { market: 'Market (Japan/US)', byFile: "Decided by the file's layout", run: 'Run Import', custom: 'Import with This Mapping', done: 'Import complete: 6 records imported' }],
    ['ja-JP', { market: '市場区分', byFile: 'ファイルの形式で決める', run: 'インポート実行', custom: 'このマッピングでインポート', done: 'インポート完了: 6件のデータを取り込みました' }],
  ]) {
    it(`gives a file imported through a mapping the market chosen on the form (${locale})`, async () => {
      const code = locale === 'en-US' ? 'AMD' : 'INTC';
      const app = await openImport({ locale });
      const { page } = app;
      const customs = await watchCommand(page, 'import_csv_custom');
      const market = page.getByLabel(labels.market, { exact: true });
      assert.equal(await market.locator('option:checked').textContent(), labels.byFile);
      await page.locator('#import-file').setInputFiles(csvFile(`${code}.csv`, unknownTabCsv(6)));
      await page.locator('#import-code').fill(code);
      await market.focus();
      await market.selectOption('US');
      await page.getByRole('button', { name: labels.run, exact: true }).click();
      const card = page.locator('.card', { has: page.locator('#mapping-delimiter') });
      await card.waitFor();
      await card.getByRole('button', { name: labels.custom, exact: true }).click();
      await page.locator('.alert-success', { hasText: labels.done }).waitFor();
      assert.equal(customs.at(-1).marketCode, 'US');
      const [found] = await invoke(host, 'search_instruments', { query: code, marketCode: 'US', sectorCode: null });
      assert.equal(found?.code, code, 'the US filter finds it');
      app.assertClean();
      await app.close();
    });
  }

  it('brings the card into view with the format of its first dates, and a refusal of the mapping too', async () => {
    const lines = ['when,first,max,min,last,qty'];
    for (let i = 0; i < 8; i += 1) lines.push(`2004-08-${String(19 + i).padStart(2, '0')},10${i},11${i},9${i},10${i}.5,${1000 + i}`);
    const app = await openImport({ viewport: { width: 1200, height: 800 } });
    const { page } = app;
    await chooseAndRun(page, csvFile('hyphens.csv', `${lines.join('\n')}\n`), '9102');
    const card = page.locator('.card', { has: page.getByRole('heading', { name: 'Column Mapping' }) });
    await card.waitFor();
    const inView = (locator) => locator.evaluate((element) => {
      const box = element.getBoundingClientRect();
      return box.top >= 0 && box.top < window.innerHeight;
    });
    await until(() => inView(card), { what: 'the card in view' });
    assert.equal(await card.locator('#mapping-date-format').inputValue(), 'HyphenYmd', 'the preview shows 2004-08-19');

    // A mapping the native side refuses: the panel above the card comes into view.
    await card.locator('#mapping-date-format').selectOption('SlashDmy');
    await card.getByRole('button', { name: 'Import with This Mapping' }).click();
    await errorPanel(page).waitFor();
    await until(() => inView(errorPanel(page)), { what: 'the refusal in view' });
    assert.equal(await card.count(), 1, 'the card stays for another try');
    app.assertClean();
    await app.close();
  });

  it('keeps a suggested SlashMdy as a disabled extra option and sends it until another format is chosen', async () => {
    const app = await openImport({
      beforeLoad: async (page) => {
        await page.route('**/__ipc/invoke/preview_csv_file', (route) => route.fulfill({
          status: 200,
          contentType: 'application/json',
          body: JSON.stringify({
            headers: ['Date', 'Open', 'High', 'Low', 'Close', 'Volume'],
            rows: [['03/04/2024', '1', '2', '0.5', '1.5', '10']],
            total_columns: 6,
            suggested_mapping: {
              date_col: 0, open_col: 1, high_col: 2, low_col: 3, close_col: 4, volume_col: 5,
              has_header: true, date_format: 'SlashMdy', delimiter: 'Comma',
            },
          }),
        }));
      },
    });
    const { page } = app;
    const customs = [];
    await page.route('**/__ipc/invoke/import_csv_custom', async (route) => {
      customs.push(JSON.parse(route.request().postData()));
      await route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Empty CSV: no data rows found') });
    });
    await chooseAndRun(page, csvFile('us.csv', 'Day,O,H,L,C,V\n03/04/2024,1,2,0.5,1.5,10\n'), 'MDY');
    const format = page.locator('#mapping-date-format');
    await format.waitFor();
    assert.equal(await format.inputValue(), 'SlashMdy');
    const kept = format.locator('option[value="SlashMdy"]');
    assert.equal(await kept.textContent(), 'MM/DD/YYYY');
    assert.equal(await kept.isDisabled(), true);
    await page.getByRole('button', { name: 'Import with This Mapping' }).click();
    await errorPanel(page).filter({ hasText: 'The file holds no data rows' }).waitFor();
    assert.equal(customs.at(-1).columnMapping.date_format, 'SlashMdy');
    assert.equal(await page.locator('#mapping-date-format').count(), 1, 'a failed custom import keeps the card');

    await format.selectOption('HyphenYmd');
    assert.equal(await kept.count(), 0, 'the extra option goes once another format is chosen');
    await page.getByRole('button', { name: 'Import with This Mapping' }).click();
    await until(() => customs.length === 2, { what: 'the second custom import' });
    assert.equal(customs[1].columnMapping.date_format, 'HyphenYmd');
    app.assertClean();
    await app.close();
  });

  it('shows the too-few-columns panel for a 4-column file and disables the custom import', async () => {
    const app = await openImport();
    const { page } = app;
    await chooseAndRun(page, csvFile('four.csv', 'w,x,y,z\n2024/01/04,1,2,3\n'), '1111');
    await page.locator('.alert-error', { hasText: 'CSV has insufficient columns (4 columns)' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Import with This Mapping' }).isDisabled(), true);
    const chosen = await page.locator('.card select[id^="mapping-"][id$="_col"]').evaluateAll((selects) => selects.map((select) => select.value));
    assert.deepEqual(chosen, ['0', '1', '2', '3', '3', '3']);
    app.assertClean();
    await app.close();
  });
});

describe('choosing a file', () => {
  // A drop takes what the file chooser takes: the same endings, in any case.
  const dropFile = async (page, name) => {
    const transfer = await page.evaluateHandle((fileName) => {
      const data = new DataTransfer();
      data.items.add(new File(['Date,Open\n'], fileName, { type: 'text/csv' }));
      return data;
    }, name);
    await page.locator('.drop-zone').dispatchEvent('dragover', { dataTransfer: transfer });
    await page.locator('.drop-zone.drop-zone-active').waitFor();
    await page.locator('.drop-zone').dispatchEvent('drop', { dataTransfer: transfer });
  };

  for (const [locale, refusal, selected] of [
    ['en-US', 'Only CSV files are supported', (name) => `Selected: ${name}`],
    ['ja-JP', 'CSVファイルのみ対応しています', (name) => `選択中: ${name}`],
  ]) {
    it(`takes a dropped ".CSV" and ".txt" as the chooser does, refuses "prices.xlsx" and keeps the earlier choice (${locale})`, async () => {
      const app = await openImport({ locale });
      const { page } = app;
      assert.equal(await page.locator('#import-file').getAttribute('accept'), '.csv,.txt');
      await page.locator('#import-file').setInputFiles(csvFile('first.csv', 'x'));
      await page.getByText(selected('first.csv'), { exact: true }).waitFor();
      await dropFile(page, 'prices.xlsx');
      await errorPanel(page).filter({ hasText: refusal }).waitFor();
      assert.equal(await page.locator('.drop-zone-active').count(), 0);
      await page.getByText(selected('first.csv'), { exact: true }).waitFor();

      // An accepted drop replaces the choice and clears the error.
      for (const name of ['B.CSV', 'export.txt', 'b.csv']) {
        await dropFile(page, name);
        await page.getByText(selected(name), { exact: true }).waitFor();
        assert.equal(await errorPanel(page).count(), 0);
      }
      app.assertClean();
      await app.close();
    });
  }

  it('lets a drop outside the zone not navigate', async () => {
    const app = await openImport();
    const { page } = app;
    await page.locator('h2.page-title').waitFor();
    // Outside the zone the page cancels the browser's own handling (opening the file).
    const cancelled = await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['x'], 'c.csv', { type: 'text/csv' }));
      const event = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
      document.querySelector('h2.page-title').dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(cancelled, true);
    assert.equal(page.url(), `${host.origin}/import`);
    app.assertClean();
    await app.close();
  });

  it('refuses a file of 100 MiB + 1 byte before reading it, with no request', async () => {
    const big = path.join(scratch, 'big.csv');
    const fd = openSync(big, 'w');
    ftruncateSync(fd, 100 * 1024 * 1024 + 1);
    closeSync(fd);
    const app = await openImport();
    const { page } = app;
    const requests = [];
    page.on('request', (request) => {
      if (request.url().includes('/__ipc/invoke/')) requests.push(request.url());
    });
    await chooseAndRun(page, big, '7203');
    await errorPanel(page).filter({ hasText: 'File is too large (max 100MB)' }).waitFor();
    assert.deepEqual(requests.filter((url) => /import_csv|preview_csv/.test(url)), []);
    app.assertClean();
    await app.close();
  });

  it('reaches the hidden picker by keyboard', async () => {
    const app = await openImport();
    const { page } = app;
    const input = page.locator('#import-file');
    assert.notEqual(await input.evaluate((element) => getComputedStyle(element).display), 'none');
    await input.focus();
    assert.equal(await input.evaluate((element) => element === document.activeElement), true);
    app.assertClean();
    await app.close();
  });
});

describe('the format table and the Japanese texts', () => {
  it('opens a source guide through the opener with the table address, not in the window', async () => {
    const app = await openImport();
    const { page } = app;
    const link = page.getByRole('link', { name: 'MarketSpeed II' });
    await link.click();
    await until(async () => (await recordedCalls(host)).some((call) => call.command === 'plugin:opener|open_url'), { what: 'the opener call' });
    const opened = (await recordedCalls(host)).filter((call) => call.command === 'plugin:opener|open_url').map((call) => call.args.url);
    assert.deepEqual(opened, [SOURCE_LINKS.rakuten]);
    assert.equal(page.url(), `${host.origin}/import`);
    assert.equal(await page.getByRole('link').filter({ hasText: /Custom CSV/ }).count(), 0, 'the last row has no link');
    assert.equal(await page.locator('.info-card a').count(), 5);
    app.assertClean();
    await app.close();
  });

  it('shows the size refusal in Japanese on a Japanese system', async () => {
    const big = path.join(scratch, 'big-ja.csv');
    const fd = openSync(big, 'w');
    ftruncateSync(fd, 100 * 1024 * 1024 + 1);
    closeSync(fd);
    const app = await openImport({ locale: 'ja-JP' });
    const { page } = app;
    await page.locator('#import-file').setInputFiles(big);
    await page.locator('#import-code').fill('7203');
    await page.getByRole('button', { name: 'インポート実行' }).click();
    await errorPanel(page).filter({ hasText: 'ファイルサイズが大きすぎます（上限: 100MB）' }).waitFor();
    app.assertClean();
    await app.close();
  });

  it('keeps screenshots of the mapping card in both themes and languages', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    for (const colorScheme of ['light', 'dark']) {
      for (const [lang, locale] of [['en', 'en-US'], ['ja', 'ja-JP']]) {
        const app = await openImport({ colorScheme, locale, storage: { 'kelvatro-lang': lang, 'kelvatro-theme': colorScheme } });
        const { page } = app;
        await page.locator('#import-file').setInputFiles(csvFile('odd.csv', unknownTabCsv()));
        await page.locator('#import-code').fill('9101');
        await page.locator('.btn-primary').first().click();
        await page.locator('#mapping-delimiter').waitFor();
        await page.screenshot({ path: path.join(ARTIFACTS, `import-${colorScheme}-${lang}.png`) });
        app.assertClean();
        await app.close();
      }
    }
  });
});
