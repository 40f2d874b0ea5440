// The instruments screen in Chromium against the test host: its timed search and superseded replies,
// the sector code, the counts and how many summary requests are under way, editing a row, and the
// corporate-actions panel (adding, refusing, deleting after a confirmation, the warning before an action
// is stored on prices a file already adjusted, and the add form kept through Cancel and a switch of
// instrument), and the Japanese table's short cells and headers kept on one line.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  holdCommand,
  importPrices,
  invoke,
  jpPriceCsv,
  launchBrowser,
  openApp,
  startHost,
  until,
  usPriceCsv,
  watchCommand,
} from './ui_harness.mjs';
import { editedRow, rowOf, settleTasks, toastTexts } from './data_rows.mjs';
import { seedRun } from './result_runs.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'instruments');

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe('the instruments screen', () => {
  let host;
  let toyota;
  let sony;
  let kept;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    toyota = await importPrices(host, '7203', jpPriceCsv({ days: 1200 }), { name: 'Toyota Motor', market: 'TSE Prime' });
    sony = await importPrices(host, '6758', jpPriceCsv({ days: 30 }), { name: 'Sony Group' });
    // An instrument whose prices are gone but which a stored run keeps: its count is 0.
    kept = await importPrices(host, 'KEPT', usPriceCsv({ days: 400 }), { name: 'Kept by a run', type: 'etf' });
    await seedRun(host, kept.instrument_id, { lot_size: 1 });
    const [us] = (await invoke(host, 'list_data_sources')).filter((source) => source.source_type === 'YahooFinanceUs');
    await invoke(host, 'delete_data_source', { sourceId: us.id });
  });
  after(() => host?.stop());

  // Opens the dashboard with a paused clock, then goes to the instruments screen through the sidebar,
  // so the screen mounts while the page's time stands still.
  async function openPaused(beforeLoad) {
    const app = await openApp(browser, host, { route: '/dashboard', clock: new Date('2024-06-03T09:00:00+09:00'), beforeLoad });
    await app.page.locator('.metric-card').first().waitFor();
    await app.page.clock.pauseAt(new Date('2024-06-03T09:01:00+09:00'));
    return app;
  }

  it('searches once, 300 ms after it is shown, with an empty text and no filters, and lists every instrument with its counts', async () => {
    const app = await openPaused();
    const { page } = app;
    const searches = await watchCommand(page, 'search_instruments');
    const summaries = await watchCommand(page, 'get_price_summary');
    await page.locator('.sidebar-nav a[href="/instruments"]').click();
    await page.locator('h2.page-title', { hasText: 'Instruments' }).waitFor();
    await settleTasks(page);
    await page.clock.runFor(299);
    await new Promise((resolve) => setTimeout(resolve, 150));
    assert.equal(searches.length, 0, 'no search before 300 ms');
    // Before the first reply the screen is searching, never empty.
    assert.equal(await page.locator('.loading', { hasText: 'Searching' }).count(), 1);
    assert.equal(await page.getByText('No instruments found').count(), 0);
    await page.clock.runFor(1);
    await until(() => searches.length === 1, { what: 'the first search' });
    assert.deepEqual(searches, [{ query: '', marketCode: null, sectorCode: null }]);

    await rowOf(page, '7203').waitFor();
    const codes = await page.locator('tbody tr td:first-child').allTextContents();
    assert.deepEqual(codes, ['6758', '7203', 'KEPT']);
    // The replies reach their cells in the next animation frame, which the paused clock holds back.
    await until(async () => {
      await page.clock.runFor(20);
      return page.evaluate(() => [...document.querySelectorAll('tbody tr')].every((row) => row.cells[4].textContent !== '-'));
    }, { what: 'every count filled' });
    assert.deepEqual(summaries.map((call) => call.instrumentId).sort(), [toyota, sony, kept].map((r) => r.instrument_id).sort());
    const cells = async (code) => (await rowOf(page, code).locator('td').allTextContents()).slice(0, 6);
    assert.deepEqual(await cells('7203'), ['7203', 'Toyota Motor', 'Stock', 'TSE Prime', '1,200', `2022-01-04 ~ ${toyota.date_range[1]}`]);
    assert.deepEqual(await cells('6758'), ['6758', 'Sony Group', 'Stock', '-', '30', `2022-01-04 ~ ${sony.date_range[1]}`]);
    assert.deepEqual(await cells('KEPT'), ['KEPT', 'Kept by a run', 'ETF', '-', '0', '-']);
    app.assertClean();
    await app.close();
  });

  it('sends one search for a burst of typing, and a late reply for an older text never replaces the newer list', async () => {
    let searches;
    const app = await openPaused(async (page) => {
      searches = await holdCommand(page, 'search_instruments');
    });
    const { page } = app;
    await until(() => searches.calls.length === 1, { what: 'the dashboard\'s search' });
    await searches.release();
    await page.locator('.sidebar-nav a[href="/instruments"]').click();
    const field = page.getByLabel('Search', { exact: true });
    await field.waitFor();
    await settleTasks(page);
    await page.clock.runFor(300);
    await until(() => searches.calls.length === 2, { what: 'the opening search' });
    await searches.release();
    await rowOf(page, '7203').waitFor();

    for (const key of ['7', '2', '0']) {
      await field.press(key);
      await page.clock.runFor(200);
    }
    assert.equal(searches.calls.length, 2, 'no search while typing');
    await page.clock.runFor(100);
    await until(() => searches.calls.length === 3, { what: 'the search after the burst' });
    assert.deepEqual(searches.calls[2], { query: '720', marketCode: null, sectorCode: null });
    assert.equal(await page.locator('.loading').textContent(), 'Searching...');

    // A newer search goes out while "720" is held; its reply comes first, then the late one.
    await field.fill('Sony');
    await page.clock.runFor(300);
    await until(() => searches.calls.length === 4, { what: 'the search for "Sony"' });
    await searches.release(1);
    await rowOf(page, '6758').waitFor();
    await searches.release(0);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await page.locator('tbody tr td:first-child').allTextContents(), ['6758']);
    app.assertClean();
    await app.close();
  });

  it('sends a sector as its four-digit text and "All sectors" as null, with the names of the language', async () => {
    for (const [locale, first] of [['en-US', 'Fishery, Agriculture & Forestry'], ['ja-JP', '水産・農林業']]) {
      const app = await openApp(browser, host, { route: '/instruments', locale });
      const { page } = app;
      const searches = await watchCommand(page, 'search_instruments');
      await rowOf(page, '7203').waitFor();
      const before = searches.length;
      const sector = page.locator('select').nth(1);
      assert.equal(await sector.locator('option').nth(1).textContent(), first);
      assert.equal(await sector.locator('option').count(), 34);
      await sector.selectOption('0050');
      await until(() => searches.length === before + 1, { what: 'the sector search' });
      assert.deepEqual(searches.at(-1), { query: '', marketCode: null, sectorCode: '0050' });
      await page.locator('td', { hasText: locale === 'ja-JP' ? '銘柄が見つかりません' : 'No instruments found' }).waitFor();
      await sector.selectOption('');
      await page.locator('select').first().selectOption('JP');
      await until(() => searches.length > before + 1 && searches.at(-1).marketCode === 'JP', { what: 'the market search' });
      assert.deepEqual(searches.at(-1), { query: '', marketCode: 'JP', sectorCode: null });
      app.assertClean();
      await app.close();
    }
  });

  it('edits one row: blanks are refused in the page, a success replaces the row and keeps its count, a failure keeps the edit', async () => {
    const app = await openApp(browser, host, { route: '/instruments' });
    const { page } = app;
    const updates = await watchCommand(page, 'update_instrument');
    await rowOf(page, '6758').locator('td.text-right', { hasText: '30' }).waitFor();
    await rowOf(page, '6758').getByRole('button', { name: 'Edit' }).click();
    const name = editedRow(page).getByLabel('Name', { exact: true });
    const market = editedRow(page).getByLabel('Market', { exact: true });
    const code = editedRow(page).getByLabel('Code', { exact: true });
    assert.equal(await name.inputValue(), 'Sony Group');
    assert.equal(await market.inputValue(), '');
    // Another row's Edit drops this copy: one edited row at a time.
    await rowOf(page, '7203').getByRole('button', { name: 'Edit' }).click();
    assert.equal(await page.locator('input.inline-edit').count(), 3);
    assert.equal(await code.inputValue(), '7203');
    await editedRow(page).getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.locator('input.inline-edit').count(), 0);

    await rowOf(page, '6758').getByRole('button', { name: 'Edit' }).click();
    await name.fill('   ');
    await editedRow(page).getByRole('button', { name: 'Save' }).click();
    await page.locator('.toast-error').waitFor();
    assert.deepEqual(await toastTexts(page), ['Code and name are required']);
    assert.equal(updates.length, 0, 'nothing is sent');

    await name.fill(' Sony Group Corp. ');
    await market.fill('   ');
    await editedRow(page).getByLabel('Type', { exact: true }).selectOption('etf');
    await editedRow(page).getByRole('button', { name: 'Save' }).click();
    await page.locator('.toast-success').waitFor();
    assert.equal(await page.locator('.toast-success span').textContent(), 'Instrument updated');
    assert.deepEqual(updates.at(-1), {
      request: { id: sony.instrument_id, code: '6758', name: 'Sony Group Corp.', instrument_type: 'etf', market_name: null, market_code: 'JP' },
    });
    const cells = (await rowOf(page, '6758').locator('td').allTextContents()).slice(0, 5);
    assert.deepEqual(cells, ['6758', 'Sony Group Corp.', 'ETF', '-', '30']);

    // A code another instrument holds fails natively: the error toast, and the edit stays for correction.
    await rowOf(page, '6758').getByRole('button', { name: 'Edit' }).click();
    await code.fill('7203');
    await editedRow(page).getByRole('button', { name: 'Save' }).click();
    await page.locator('.toast-error span', { hasText: 'Update error: ' }).waitFor();
    assert.equal(await page.locator('.toast-error span').last().textContent(), 'Update error: A database error occurred');
    assert.equal(await code.inputValue(), '7203');
    assert.equal(await editedRow(page).getByRole('button', { name: 'Save' }).isEnabled(), true);
    app.assertClean();
    await app.close();
  });
});

// A US stock imported through a custom mapping has no market: the edit row gives it one, and the market
// filter, the currency and the lot size follow it; the edit row kept as a screenshot in both languages and
// themes at two widths.
describe('the market of an instrument the import left without one', () => {
  let host;
  const tabFile = () => {
    const lines = ['when\tfirst\tmax\tmin\tlast\tqty'];
    for (let i = 0; i < 8; i += 1) lines.push(`2024/03/${String(4 + i).padStart(2, '0')}\t10${i}\t11${i}\t9${i}\t10${i}.5\t${1000 + i}`);
    return `${lines.join('\n')}\n`;
  };
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    await invoke(host, 'import_csv_custom', {
      fileBytes: Array.from(Buffer.from(tabFile(), 'utf8')), instrumentCode: 'NVDA', instrumentName: 'NVIDIA', instrumentType: 'stock',
      marketName: null, saveMappingName: null, replaceStoredDays: false,
      columnMapping: { date_col: 0, open_col: 1, high_col: 2, low_col: 3, close_col: 4, volume_col: 5, has_header: true, date_format: 'SlashYmd', delimiter: 'Tab' },
    });
  });
  after(() => host?.stop());

  for (const [locale, labels] of [
    ['en-US', { edit: 'Edit', market: 'Market (Japan/US)', none: 'Not set', us: 'US', save: 'Save' }],
    ['ja-JP', { edit: '編集', market: '市場区分（日本株/米国株）', none: '未設定', us: '米国株', save: '保存' }],
  ]) {
    it(`gives it a market in the edit row, which the US filter then finds (${locale})`, async () => {
      const [stored] = await invoke(host, 'search_instruments', { query: 'NVDA', marketCode: null, sectorCode: null });
      if (stored.market_code !== null) {
        // The other language's run set it: start again from none is impossible, so from Japan.
        await invoke(host, 'update_instrument', { request: { id: stored.id, code: 'NVDA', name: 'NVIDIA', instrument_type: 'stock', market_name: null, market_code: 'JP' } });
      }
      mkdirSync(ARTIFACTS, { recursive: true });
      for (const colorScheme of ['light', 'dark']) {
        for (const width of [1200, 768]) {
          const app = await openApp(browser, host, { route: '/instruments', locale, colorScheme, viewport: { width, height: 700 } });
          const { page } = app;
          await rowOf(page, 'NVDA').getByRole('button', { name: labels.edit, exact: true }).click();
          const market = editedRow(page).getByLabel(labels.market, { exact: true });
          await market.waitFor();
          await editedRow(page).screenshot({ path: path.join(ARTIFACTS, `instruments-edit-row-${locale}-${colorScheme}-${width}.png`) });
          const box = await editedRow(page).boundingBox();
          await page.screenshot({ path: path.join(ARTIFACTS, `instruments-edit-row-page-${locale}-${colorScheme}-${width}.png`),
            clip: { x: 0, y: 0, width, height: Math.min(700, box.y + box.height + 16) } });
          app.assertClean();
          await app.close();
        }
      }

      const app = await openApp(browser, host, { route: '/instruments', locale });
      const { page } = app;
      const updates = await watchCommand(page, 'update_instrument');
      await rowOf(page, 'NVDA').getByRole('button', { name: labels.edit, exact: true }).click();
      const market = editedRow(page).getByLabel(labels.market, { exact: true });
      if (stored.market_code === null) assert.equal(await market.locator('option:checked').textContent(), labels.none);
      await market.focus();
      await market.selectOption('US');
      await editedRow(page).getByRole('button', { name: labels.save, exact: true }).click();
      await until(() => updates.length === 1, { what: 'the update call' });
      assert.equal(updates[0].request.market_code, 'US');
      await until(async () => (await editedRow(page).count()) === 0, { what: 'the edit closed' });
      const [found] = await invoke(host, 'search_instruments', { query: 'NVDA', marketCode: 'US', sectorCode: null });
      assert.equal(found?.market_code, 'US', 'the US filter finds it');
      assert.deepEqual(await invoke(host, 'search_instruments', { query: 'NVDA', marketCode: 'JP', sectorCode: null }), []);
      app.assertClean();
      await app.close();
    });
  }
});

describe('the price summaries of a long list', () => {
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    const csv = jpPriceCsv({ days: 10 });
    for (let i = 0; i < 12; i += 1) await importPrices(host, String(2000 + i), csv);
  });
  after(() => host?.stop());

  it('keeps at most eight requests under way and sends each listed id once, until every count is filled', async () => {
    let summaries;
    const app = await openApp(browser, host, {
      route: '/instruments',
      beforeLoad: async (page) => {
        summaries = await holdCommand(page, 'get_price_summary');
      },
    });
    const { page } = app;
    await until(() => summaries.calls.length === 8, { what: 'the first eight requests' });
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(summaries.calls.length, 8, 'no ninth request while eight are under way');
    await summaries.release(0);
    await until(() => summaries.calls.length === 9, { what: 'the ninth request' });
    await until(async () => {
      await summaries.release();
      return summaries.calls.length === 12 && summaries.held.length === 0;
    }, { what: 'all twelve requests' });
    await page.waitForFunction(() => [...document.querySelectorAll('tbody tr')].every((row) => row.cells[4].textContent === '10'));
    assert.equal(new Set(summaries.calls.map((call) => call.instrumentId)).size, 12);
    assert.equal(summaries.calls.length, 12);
    app.assertClean();
    await app.close();
  });
});

describe('a list of a whole market', () => {
  const COUNT = 150;
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    const csv = jpPriceCsv({ days: 10 });
    for (let i = 0; i < COUNT; i += 1) await importPrices(host, String(3000 + i), csv);
  });
  after(() => host?.stop());

  const drawnCodes = (page) => page.locator('.data-table tbody tr td:first-child').allTextContents();

  it('draws only the rows near the view, asks only theirs, follows a scroll, and a new search asks no known count again', async () => {
    let summaries;
    const app = await openApp(browser, host, {
      route: '/instruments',
      beforeLoad: async (page) => {
        summaries = await holdCommand(page, 'get_price_summary');
      },
    });
    const { page } = app;
    await until(() => summaries.calls.length === 8, { what: 'the first eight requests' });
    const codes = await drawnCodes(page);
    assert.ok(codes.length >= 15 && codes.length < 60, `drew ${codes.length} rows of ${COUNT}`);
    assert.deepEqual(codes.slice(0, 3), ['3000', '3001', '3002']);
    const ids = await invoke(host, 'search_instruments', { query: '', marketCode: null, sectorCode: null });
    const codeOf = new Map(ids.map((instrument) => [instrument.id, instrument.code]));
    const askedCodes = () => summaries.calls.map((call) => codeOf.get(call.instrumentId));
    const everyDrawnCounted = () =>
      page.waitForFunction(() => [...document.querySelectorAll('tbody tr')].filter((row) => row.cells.length > 1).every((row) => row.cells[4].textContent === '10'));

    // Releases every request until no new one comes for 300 ms.
    const releaseUntilQuiet = (what) =>
      until(async () => {
        await summaries.release();
        const sent = summaries.calls.length;
        await new Promise((resolve) => setTimeout(resolve, 300));
        return summaries.held.length === 0 && summaries.calls.length === sent;
      }, { what });

    // Scrolled to the end while the first eight are held: the next requests are for the rows now drawn,
    // and the rows drawn at the top that were not asked yet are never asked.
    await page.evaluate(() => {
      const content = document.querySelector('.content-body');
      content.scrollTop = content.scrollHeight;
    });
    await page.locator('.data-table tbody tr td:first-child', { hasText: /^3149$/ }).waitFor();
    await summaries.release(0);
    await until(() => summaries.calls.length === 9, { what: 'the ninth request' });
    assert.equal(askedCodes()[8] >= '3100', true, `asked ${askedCodes()[8]} after the scroll`);
    await releaseUntilQuiet('the requests of the rows drawn at the end');
    await everyDrawnCounted();
    const drawnAtEnd = await drawnCodes(page);
    assert.deepEqual(askedCodes().slice(0, 8), codes.slice(0, 8));
    assert.deepEqual(askedCodes().slice(8).sort(), [...drawnAtEnd].sort());

    // Back at the top: the rows drawn there that were never asked are asked now, the first eight not again.
    await page.evaluate(() => (document.querySelector('.content-body').scrollTop = 0));
    await page.locator('.data-table tbody tr td:first-child', { hasText: /^3000$/ }).waitFor();
    await releaseUntilQuiet('the requests of the rows drawn at the top');
    await everyDrawnCounted();
    const drawnAtTop = await drawnCodes(page);
    assert.deepEqual(askedCodes().sort(), [...drawnAtTop, ...drawnAtEnd].sort(), 'each drawn row asked once, no other');
    const asked = summaries.calls.length;
    assert.ok(asked < COUNT / 2, `asked ${asked} of ${COUNT}`);

    // A new search lists them again with their counts at once and asks for none of them.
    const searched = await watchCommand(page, 'search_instruments');
    await page.getByLabel('Market', { exact: true }).selectOption('JP');
    await until(() => searched.length === 1, { what: 'the new search' });
    await page.locator('.data-table tbody tr td:first-child').first().waitFor();
    await everyDrawnCounted();
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(summaries.calls.length, asked, 'no summary asked again');
    app.assertClean();
    await app.close();
  });
  // The panel stands below the whole table: opened from a row at the top of a long list, it comes into
  // view with the focus on its heading, which names the instrument; closed, the row is brought back into
  // view and its button has the focus again.
  for (const [locale, manage, heading, close] of [
    ['en-US', 'Splits & Dividends', 'Corporate Actions', 'Close'],
    ['ja-JP', '分割・配当', 'コーポレートアクション', '閉じる'],
  ]) {
    it(`brings the panel of a row far above it into view, focused and named, and gives the focus back on close (${locale})`, async () => {
      const app = await openApp(browser, host, { route: '/instruments', locale });
      const { page } = app;
      const listed = await invoke(host, 'search_instruments', { query: '', marketCode: null, sectorCode: null });
      const first = listed.find((instrument) => instrument.code === '3002');
      const button = rowOf(page, '3002').getByRole('button', { name: manage });
      await button.waitFor();
      const tableHeight = await page.locator('.instruments-table').evaluate((table) => table.getBoundingClientRect().height);
      assert.ok(tableHeight > 3 * 900, `the list is ${tableHeight} px high`);
      await button.focus();
      await page.keyboard.press('Enter');

      const title = page.locator('section.corporate-actions-panel h3');
      await title.waitFor();
      assert.equal(await title.textContent(), `${heading}: 3002 ${first.name}`);
      await until(() => title.evaluate((element) => element === document.activeElement), { what: 'the focus on the heading' });
      const inView = () => title.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight;
      });
      assert.equal(await inView(), true, 'the heading is in view');
      assert.equal(await rowOf(page, '3002').count(), 0, 'the row scrolled far off is not drawn');

      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), close, 'Close comes next');
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('section.corporate-actions-panel').count(), 0);
      await until(() => button.evaluate((element) => element === document.activeElement).catch(() => false), { what: 'the focus back on the row' });
      assert.equal(await button.getAttribute('aria-expanded'), 'false');
      const rowInView = await button.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight;
      });
      assert.equal(rowInView, true, 'the row is back in view');
      app.assertClean();
      await app.close();

      mkdirSync(ARTIFACTS, { recursive: true });
      for (const [width, colorScheme] of [[1200, 'light'], [1200, 'dark'], [768, 'light'], [768, 'dark']]) {
        const shot = await openApp(browser, host, { route: '/instruments', locale, colorScheme, viewport: { width, height: 800 } });
        await rowOf(shot.page, '3002').getByRole('button', { name: manage }).click();
        await shot.page.locator('section.corporate-actions-panel h3').waitFor();
        await shot.page.screenshot({ path: path.join(ARTIFACTS, `panel-${width}-${locale}-${colorScheme}.png`) });
        shot.assertClean();
        await shot.close();
      }
    });
  }
});

describe('the corporate-actions panel', () => {
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    await importPrices(host, '7203', jpPriceCsv({ days: 60 }), { name: 'Toyota Motor' });
    await importPrices(host, '6758', jpPriceCsv({ days: 60 }), { name: 'Sony Group' });
    // A US portal's export: six-decimal prices whose adjusted close differs from the close.
    await importPrices(host, 'ORCL', [
      'Date,Open,High,Low,Close,Adj Close,Volume',
      '2014-12-26,44.970001,45.230000,44.869999,45.070000,42.811165,5468300',
      '2014-12-29,44.939999,45.259998,44.869999,45.180000,42.915672,7379300',
      '2014-12-30,45.090000,45.419998,44.980000,45.060001,42.801651,6815800',
      '2014-12-31,45.150002,45.389999,44.959999,44.970001,42.716167,9409200',
      '',
    ].join('\n'), { name: 'Oracle' });
  });
  after(() => host?.stop());

  const panel = (page) => page.locator('section.card', { has: page.locator('h3', { hasText: 'Corporate Actions' }) });

  it('adds a split "2", refuses a dividend "0" in the page, deletes after a confirmation; Manage twice closes the panel', async () => {
    const app = await openApp(browser, host, { route: '/instruments' });
    const { page } = app;
    const adds = await watchCommand(page, 'add_corporate_action');
    const manage = rowOf(page, '7203').getByRole('button', { name: 'Splits & Dividends' });
    await manage.click();
    await panel(page).getByText('No corporate actions registered').waitFor();
    assert.equal(await manage.getAttribute('aria-expanded'), 'true');

    await panel(page).getByRole('button', { name: '+ Add' }).click();
    await panel(page).getByLabel('Effective Date').fill('2022-02-01');
    await panel(page).getByLabel('Ratio', { exact: true }).fill('2');
    await panel(page).getByRole('button', { name: 'Save' }).click();
    await panel(page).locator('tbody tr').first().waitFor();
    assert.deepEqual(adds, [{ request: { instrument_id: adds[0].request.instrument_id, action_type: 'split', effective_date: '2022-02-01', ratio: '2', cash_amount: null } }]);
    assert.deepEqual(await panel(page).locator('tbody tr').first().locator('td').allTextContents(), ['2022-02-01', 'Stock Split', '2', 'Delete']);
    assert.equal(await panel(page).locator('tbody td.text-mono').getAttribute('title'), 'Ratio');
    // The form closed and was reset to a split with empty fields.
    await panel(page).getByRole('button', { name: '+ Add' }).click();
    assert.equal(await panel(page).getByLabel('Type', { exact: true }).inputValue(), 'split');
    assert.equal(await panel(page).getByLabel('Ratio', { exact: true }).inputValue(), '');

    await panel(page).getByLabel('Type', { exact: true }).selectOption('dividend');
    await panel(page).getByLabel('Effective Date').fill('2022-03-01');
    for (const cash of ['0', '-5', '']) {
      await panel(page).getByLabel('Dividend per Share').fill(cash);
      await panel(page).getByRole('button', { name: 'Save' }).click();
      assert.equal(await panel(page).locator('.alert-error').textContent(), 'Dividend amount must be a positive number');
    }
    assert.equal(adds.length, 1, 'no refused dividend was sent');

    // Delete asks first; Cancel keeps the action.
    const deletes = await watchCommand(page, 'delete_corporate_action');
    const row = panel(page).locator('tbody tr').first();
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await row.locator('td').allTextContents(), ['2022-02-01', 'Stock Split', '2', 'Delete']);
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.getByRole('button', { name: 'Confirm' }).click();
    await panel(page).getByText('No corporate actions registered').waitFor();
    assert.equal(deletes.length, 1);
    assert.deepEqual(await invoke(host, 'list_corporate_actions', { instrumentId: adds[0].request.instrument_id }), []);

    await manage.click();
    assert.equal(await panel(page).count(), 0);
    assert.equal(await manage.getAttribute('aria-expanded'), 'false');
    app.assertClean();
    await app.close();
  });

  it('warns before storing a split on prices the file already adjusted, and stores it only when told to', async () => {
    const app = await openApp(browser, host, { route: '/instruments' });
    const { page } = app;
    const adds = await watchCommand(page, 'add_corporate_action');
    await rowOf(page, 'ORCL').getByRole('button', { name: 'Splits & Dividends' }).click();
    await panel(page).getByText('No corporate actions registered').waitFor();
    await panel(page).getByRole('button', { name: '+ Add' }).click();
    await panel(page).getByLabel('Effective Date').fill('2014-12-30');
    await panel(page).getByLabel('Ratio', { exact: true }).fill('2');
    await panel(page).getByRole('button', { name: 'Save' }).click();
    const warning = panel(page).locator('.alert-warning');
    await warning.waitFor();
    assert.match(await warning.textContent(), /already adjusted by its imported file \(Adj Close\)/);
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, 'file-adjusted-warning.png'), fullPage: true });
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(adds.length, 0, 'nothing is stored before the warning is answered');

    // Cancel goes back to the form with what was typed; nothing was sent.
    await warning.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await warning.count(), 0);
    assert.equal(await panel(page).getByLabel('Ratio', { exact: true }).inputValue(), '2');
    assert.equal(adds.length, 0);

    await panel(page).getByRole('button', { name: 'Save' }).click();
    await warning.getByRole('button', { name: 'Save anyway' }).click();
    await panel(page).locator('tbody tr').first().waitFor();
    assert.equal(adds.length, 1);
    assert.deepEqual(await panel(page).locator('tbody tr').first().locator('td').allTextContents(), ['2014-12-30', 'Stock Split', '2', 'Delete']);
    const orcl = adds[0].request.instrument_id;
    assert.equal((await invoke(host, 'get_price_summary', { instrumentId: orcl })).has_file_adjusted_prices, true);

    // Deleting it asks first as well.
    const row = panel(page).locator('tbody tr').first();
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.getByRole('button', { name: 'Confirm' }).click();
    await panel(page).getByText('No corporate actions registered').waitFor();
    app.assertClean();
    await app.close();
  });

  it('keeps ratio and cash apart, keeps the typed form through Cancel and a switch of instrument, and shows native refusals', async () => {
    const app = await openApp(browser, host, { route: '/instruments' });
    const { page } = app;
    const adds = await watchCommand(page, 'add_corporate_action');
    await rowOf(page, '7203').getByRole('button', { name: 'Splits & Dividends' }).click();
    await panel(page).getByText('No corporate actions registered').waitFor();
    await panel(page).getByRole('button', { name: '+ Add' }).click();
    await panel(page).getByLabel('Ratio', { exact: true }).fill('0.5');
    await panel(page).getByLabel('Type', { exact: true }).selectOption('dividend');
    await panel(page).getByLabel('Dividend per Share').fill('50');
    await panel(page).getByLabel('Type', { exact: true }).selectOption('reverse_split');
    assert.equal(await panel(page).getByLabel('Ratio', { exact: true }).inputValue(), '0.5');

    // The date is checked first.
    await panel(page).getByRole('button', { name: 'Save' }).click();
    assert.equal(await panel(page).locator('.alert-error').textContent(), 'Please enter date');
    await panel(page).getByLabel('Effective Date').fill('2022-02-01');

    await panel(page).getByRole('button', { name: 'Cancel' }).click();
    await panel(page).getByRole('button', { name: '+ Add' }).click();
    assert.equal(await panel(page).getByLabel('Type', { exact: true }).inputValue(), 'reverse_split');
    assert.equal(await panel(page).getByLabel('Ratio', { exact: true }).inputValue(), '0.5');

    // Another instrument: the panel loads its list and keeps the open form.
    const lists = await watchCommand(page, 'list_corporate_actions');
    await rowOf(page, '6758').getByRole('button', { name: 'Splits & Dividends' }).click();
    await until(() => lists.length === 1, { what: 'the other instrument\'s list' });
    assert.equal(await panel(page).getByLabel('Ratio', { exact: true }).inputValue(), '0.5');
    assert.equal(await panel(page).getByLabel('Effective Date').inputValue(), '2022-02-01');
    await panel(page).getByLabel('Type', { exact: true }).selectOption('dividend');
    assert.equal(await panel(page).getByLabel('Dividend per Share').inputValue(), '50');

    // A text the page reads as a number but the native side does not: its refusal in the page's words,
    // the form stays.
    await panel(page).getByLabel('Dividend per Share').fill('1e2');
    await panel(page).getByRole('button', { name: 'Save' }).click();
    await panel(page).locator('.alert-error', { hasText: 'Dividend amount must be a positive number' }).waitFor();
    assert.equal(adds.at(-1).request.cash_amount, '1e2');
    assert.equal(adds.at(-1).request.instrument_id, lists[0].instrumentId);
    assert.equal(await panel(page).getByLabel('Dividend per Share').inputValue(), '1e2');
    app.assertClean();
    await app.close();
  });
});

describe('taking back a delete with Escape', () => {
  let host;
  let sony;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    sony = await importPrices(host, '6758', jpPriceCsv({ days: 60 }), { name: 'Sony Group' });
    await invoke(host, 'add_corporate_action', {
      request: { instrument_id: sony.instrument_id, action_type: 'split', effective_date: '2022-02-01', ratio: '2', cash_amount: null },
    });
  });
  after(() => host?.stop());

  for (const [locale, manage, remove, cancel] of [
    ['en-US', 'Splits & Dividends', 'Delete', 'Cancel'],
    ['ja-JP', '分割・配当', '削除', 'キャンセル'],
  ]) {
    it(`keeps a corporate action when Escape answers the confirmation, the focus back on Delete (${locale})`, async () => {
      const app = await openApp(browser, host, { route: '/instruments', locale });
      const { page } = app;
      const deletes = await watchCommand(page, 'delete_corporate_action');
      await rowOf(page, '6758').getByRole('button', { name: manage }).click();
      const row = page.locator('section.corporate-actions-panel tbody tr').first();
      const askDelete = row.getByRole('button', { name: remove, exact: true });
      await askDelete.click();
      const cancelButton = row.getByRole('button', { name: cancel, exact: true });
      await cancelButton.waitFor();
      assert.equal(await cancelButton.evaluate((element) => element === document.activeElement), true, 'the focus waits on Cancel');
      await page.keyboard.press('Escape');
      await askDelete.waitFor();
      assert.equal(await askDelete.evaluate((element) => element === document.activeElement), true, 'the focus is back on Delete');
      assert.equal(await row.getByRole('button', { name: cancel, exact: true }).count(), 0);
      assert.deepEqual(deletes, []);
      assert.equal((await invoke(host, 'list_corporate_actions', { instrumentId: sony.instrument_id })).length, 1);
      app.assertClean();
      await app.close();
    });
  }
});

describe('the table in Japanese', () => {
  const LONG_NAME = 'ソフトバンクグループ株式会社 普通株式（長い名前の例、一行に収まらない長さの銘柄名）';
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    await importPrices(host, '1001', jpPriceCsv({ days: 40 }), { name: 'トヨタ自動車', market: '東証プライム' });
    await importPrices(host, '1002', jpPriceCsv({ days: 40 }), { name: LONG_NAME, market: '東証スタンダード', type: 'etf' });
    // Names of every length, so that a row whose name wraps would be higher than the others.
    const csv = jpPriceCsv({ days: 10 });
    for (let i = 0; i < 120; i += 1) {
      await importPrices(host, String(4000 + i), csv, { name: '長い銘柄名'.repeat(1 + (i * 7) % 9) });
    }
  });
  after(() => host?.stop());

  // Each drawn row's code, height and count of text lines; the table's and its container's widths.
  const tableShape = (page) =>
    page.evaluate(() => {
      const lines = (cell) => {
        const tops = new Set();
        const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.top));
        }
        return tops.size;
      };
      const table = document.querySelector('table.data-table');
      return {
        headers: [...table.querySelectorAll('thead th')].map((th) => [th.textContent, lines(th)]),
        rows: [...table.querySelectorAll('tbody tr[data-row]')].map((row) => ({
          code: row.cells[0].textContent,
          height: row.getBoundingClientRect().height,
          cells: [...row.cells].map((td) => [td.textContent, lines(td)]),
        })),
        card: { scroll: table.closest('.card').scrollWidth, client: table.closest('.card').clientWidth },
        container: { scroll: table.parentElement.scrollWidth, client: table.parentElement.clientWidth },
      };
    });

  it('keeps every cell and header on one line, the name cut with its whole text in the title, at 1200, 900 and 768 wide', async () => {
    for (const width of [1200, 900, 768]) {
      const app = await openApp(browser, host, { route: '/instruments', locale: 'ja-JP', viewport: { width, height: 800 } });
      const { page } = app;
      await until(async () => (await page.locator('tbody tr[data-row]', { hasText: ' ~ ' }).count()) >= 2, { what: 'rows with their periods' });
      const shape = await tableShape(page);
      for (const [text, n] of shape.headers) assert.equal(n, 1, `${width}: header ${text}`);
      for (const row of shape.rows) {
        for (const [text, n] of row.cells) assert.equal(n, 1, `${width}: cell ${text}`);
        // As high as the first row, which the drawing takes for every row (to a pixel: fonts differ).
        assert.ok(Math.abs(row.height - shape.rows[0].height) < 1, `${width}: the height of row ${row.code}`);
      }
      const long = page.locator('tbody td.instrument-name', { hasText: 'ソフトバンク' });
      assert.equal(await long.getAttribute('title'), LONG_NAME);
      const name = await long.evaluate((td) => ({ cut: td.firstElementChild.scrollWidth > td.firstElementChild.clientWidth, width: td.firstElementChild.clientWidth }));
      assert.equal(name.cut, true, `${width}: the long name is cut`);
      // At 768 the name gives up the most, so that the row's buttons stay in view.
      assert.ok(name.width >= (width === 768 ? 70 : 100), `${width}: the name keeps ${name.width} px`);
      assert.ok(shape.card.scroll <= shape.card.client, `${width}: the table stays inside its card`);
      // The application's window opens 1200 wide: every column in view there, no sideways scroll.
      // At 768 the menu folds away and the columns fit again.
      if (width !== 900) assert.ok(shape.container.scroll <= shape.container.client, `no sideways scroll at ${width}`);
      app.assertClean();
      await app.close();
    }
  });

  it('moves steadily down the list as the page scrolls, with drawn rows across the whole view', async () => {
    const app = await openApp(browser, host, { route: '/instruments', locale: 'ja-JP' });
    const { page } = app;
    await page.locator('tbody tr[data-row]').first().waitFor();
    // The code of the row at the top of the view and of the row at its bottom, after each step of 400 px.
    const seen = [];
    for (let step = 0; step < 12; step += 1) {
      await page.evaluate(() => (document.querySelector('.content-body').scrollTop += 400));
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      seen.push(await page.evaluate(() => {
        const view = document.querySelector('.content-body').getBoundingClientRect();
        const at = (y) => [...document.querySelectorAll('tbody tr[data-row]')]
          .find((row) => { const r = row.getBoundingClientRect(); return r.top <= y && r.bottom > y; })?.cells[0].textContent ?? null;
        const ends = document.querySelector('tbody').getBoundingClientRect().bottom < view.bottom;
        return [at(view.top + 1), ends ? 'the end' : at(view.bottom - 1)];
      }));
    }
    const codes = await invoke(host, 'search_instruments', { query: '', marketCode: null, sectorCode: null });
    const order = new Map(codes.map((instrument, i) => [instrument.code, i]));
    for (let i = 0; i < seen.length; i += 1) {
      const [top, bottom] = seen[i];
      assert.notEqual(top, null, `step ${i}: a drawn row at the top of the view (${JSON.stringify(seen)})`);
      assert.notEqual(bottom, null, `step ${i}: a drawn row at the bottom of the view (${JSON.stringify(seen)})`);
      if (i > 0 && seen[i - 1][0] !== null) assert.ok(order.get(top) >= order.get(seen[i - 1][0]), `step ${i}: ${JSON.stringify(seen)}`);
    }
    app.assertClean();
    await app.close();
  });
});
