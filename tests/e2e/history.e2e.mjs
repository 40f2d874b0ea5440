// The history page in Chromium against the test host, over runs made with the synchronous run
// command: the favourite star and filter, inline rename, tags, memo, delete after confirmation, which
// clicks open a run, paging over 51 runs, far pages in one step over 130, the filters and sort kept
// when the user leaves and comes back, and the Japanese texts. Screenshots in both themes and
// languages are kept under the build folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { holdCommand, importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost, until, usPriceCsv, watchCommand } from './ui_harness.mjs';
import { seedRun } from './result_runs.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'history');

let browser;
let host;
// The three named runs' records, by name.
const runs = {};

before(async () => {
  browser = await launchBrowser();
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  const toyota = await importPrices(host, '7203', jpPriceCsv({ days: 520 }), { name: 'Toyota' });
  const apple = await importPrices(host, 'AAPL', usPriceCsv({ days: 730 }), { name: 'Apple' });
  runs['MA cross'] = (await seedRun(host, toyota.instrument_id, { name: 'MA cross', take_profit_pct: '0.1', stop_loss_pct: '0.05' })).backtest;
  runs.Summary = (await seedRun(host, apple.instrument_id, { name: 'Summary', lot_size: 1, order_validity_days: 0 })).backtest;
  runs.RSI = (await seedRun(host, toyota.instrument_id, { name: 'RSI', order_type: { type: 'Limit', offset_pct: '0.005' }, order_validity_days: 2 })).backtest;
  await invoke(host, 'update_backtest_tags', { backtestId: runs['MA cross'].id, tags: 'swing' });
  await invoke(host, 'update_backtest_memo', { backtestId: runs['MA cross'].id, memo: 'note' });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openHistory(options = {}) {
  const app = await openApp(browser, host, { route: '/history', ...options });
  await app.page.locator('tbody tr.clickable').first().waitFor();
  return app;
}

// The row whose name reads `name` (while its name is being edited, the row is found by its input instead).
const rowOf = (page, name) => page.locator('tbody tr.clickable').filter({ has: page.locator(`.editable-name:text-is("${name}")`) });
const namesShown = (page) => page.locator('tbody .editable-name').allTextContents();
// Each page comes from the host: waits until the names shown are `expected`.
async function namesBecome(page, expected, what = `the names ${expected.join(', ')}`) {
  await until(async () => JSON.stringify(await namesShown(page)) === JSON.stringify(expected), { what });
}
const FIRST_PAGE = { name: '', status: null, instrument_id: null, favorites_only: false, sort: 'created_at', direction: 'desc', page_size: 50, page: 0 };

describe('the history page', () => {
  it('lists every run, asks for its first page and the instruments once, and shows the derived tags', async () => {
    let listCalls;
    let pageCalls;
    let searchCalls;
    const app = await openApp(browser, host, {
      route: '/history',
      beforeLoad: async (page) => {
        listCalls = await watchCommand(page, 'list_backtests');
        pageCalls = await watchCommand(page, 'list_backtest_page');
        searchCalls = await watchCommand(page, 'search_instruments');
      },
    });
    const { page } = app;
    await page.locator('tbody tr.clickable').first().waitFor();
    assert.deepEqual(await namesShown(page), ['RSI', 'Summary', 'MA cross'], 'newest first');
    assert.deepEqual(listCalls, [], 'never the whole list');
    assert.deepEqual(pageCalls, [{ query: FIRST_PAGE }]);
    assert.deepEqual(searchCalls, [{ query: '', marketCode: null, sectorCode: null }]);

    const summary = rowOf(page, 'Summary');
    assert.deepEqual(await summary.locator('.backtest-tags .tag').allTextContents(), ['All-In', '$10,000,000.00'],
      'lot 1 and validity 0 give no size or carry-over tag; a US run counts in dollars');
    const ma = rowOf(page, 'MA cross');
    assert.deepEqual(await ma.locator('.backtest-tags .tag').allTextContents(),
      ['100 shares', 'All-In', '¥10,000,000', 'TP 10%', 'SL 5%'], 'a market order carries nothing over: no carry-over tag');
    assert.deepEqual(await rowOf(page, 'RSI').locator('.backtest-tags .tag').allTextContents(),
      ['100 shares', 'carry 2d', 'All-In', '¥10,000,000', 'Limit 0.5%'], 'a limit order carries over by its validity days');
    assert.equal(await ma.locator('td').nth(1).textContent(), '7203 Toyota');

    const options = await page.locator('#history-filter-instrument option').allTextContents();
    assert.deepEqual(options, ['All instruments', '7203 Toyota', 'AAPL Apple']);
    app.assertClean();
    await app.close();
  });

  it('marks a favourite with the star (click and keyboard) and filters on it', async () => {
    const app = await openHistory();
    const { page } = app;
    const toggles = await watchCommand(page, 'toggle_backtest_favorite');
    const star = rowOf(page, 'MA cross').locator('.favorite-star');
    assert.equal(await star.getAttribute('role'), 'button');
    assert.equal(await star.getAttribute('tabindex'), '0');
    assert.equal(await star.getAttribute('aria-pressed'), 'false');
    await star.click();
    await until(async () => (await star.getAttribute('aria-pressed')) === 'true', { what: 'the star on' });
    assert.equal(await star.textContent(), '★');
    assert.deepEqual(toggles, [{ backtestId: runs['MA cross'].id }]);

    const onlyFavourites = page.getByRole('button', { name: /Favorites only/ });
    await onlyFavourites.click();
    assert.equal(await onlyFavourites.getAttribute('aria-pressed'), 'true');
    await namesBecome(page, ['MA cross']);
    await onlyFavourites.click();
    await namesBecome(page, ['RSI', 'Summary', 'MA cross']);

    // Back off with the keyboard: Space on the focused star.
    await star.focus();
    await page.keyboard.press('Space');
    await until(async () => (await star.getAttribute('aria-pressed')) === 'false', { what: 'the star off' });
    assert.equal(toggles.length, 2);
    app.assertClean();
    await app.close();
  });

  it('renames by Enter, and sends nothing for Escape or a blank name', async () => {
    const app = await openHistory();
    const { page } = app;
    const renames = await watchCommand(page, 'update_backtest_name');
    const row = rowOf(page, 'RSI');

    await row.locator('.editable-name').click();
    const input = page.locator('.inline-name-input');
    assert.equal(await input.evaluate((element) => element === document.activeElement), true, 'focused at once');
    assert.equal(await input.inputValue(), 'RSI');
    await input.fill(`  RSI ${'x'.repeat(120)}`);
    assert.equal((await input.inputValue()).length, 100, 'typing keeps the first 100');
    await input.fill('  RSI weekly  ');
    await input.press('Enter');
    await page.locator('.editable-name:text-is("RSI weekly")').waitFor();
    assert.deepEqual(renames, [{ backtestId: runs.RSI.id, name: 'RSI weekly' }]);

    const renamed = rowOf(page, 'RSI weekly');
    await renamed.locator('.editable-name').click();
    await page.locator('.inline-name-input').fill('Something else');
    await page.locator('.inline-name-input').press('Escape');
    await page.locator('.editable-name:text-is("RSI weekly")').waitFor();

    await renamed.locator('.editable-name').click();
    await page.locator('.inline-name-input').fill(' \u3000 ');
    await page.locator('.inline-name-input').press('Enter');
    await page.locator('.editable-name:text-is("RSI weekly")').waitFor();
    assert.equal(renames.length, 1, 'Escape and a blank name send nothing');
    assert.equal(page.url(), `${host.origin}/history`);

    // Put the name back for the other tests.
    await invoke(host, 'update_backtest_name', { backtestId: runs.RSI.id, name: 'RSI' });
    app.assertClean();
    await app.close();
  });

  it('saves tags in their normal form once, previews a long memo, and keeps the row on failure', async () => {
    const app = await openHistory();
    const { page } = app;
    const tagCalls = await watchCommand(page, 'update_backtest_tags');
    const memoCalls = await watchCommand(page, 'update_backtest_memo');
    const row = rowOf(page, 'Summary');

    await row.locator('.add-link', { hasText: 'Add tags' }).click();
    const tagInput = page.locator('.tag-editor-input');
    await tagInput.fill(' a , ,b,c,d,e,f');
    // Enter closes the input, whose blur must not commit a second time.
    await tagInput.press('Enter');
    await until(async () => (await row.locator('.user-tag').count()) === 5, { what: 'five tags' });
    assert.deepEqual(await row.locator('.user-tag').allTextContents(), ['a', 'b', 'c', 'd', 'e']);
    assert.deepEqual(tagCalls, [{ backtestId: runs.Summary.id, tags: 'a,b,c,d,e' }]);

    // An unchanged text sends nothing.
    await row.locator('.user-tag').first().click();
    await page.locator('.tag-editor-input').press('Enter');
    await row.locator('.user-tag').first().waitFor();
    assert.equal(tagCalls.length, 1);

    const memo = `${'m'.repeat(30)}Z`;
    await row.locator('.add-link', { hasText: 'Add memo' }).click();
    const area = page.locator('.memo-editor-textarea');
    await area.fill(memo);
    await area.press('Enter');
    assert.equal(await area.inputValue(), `${memo}\n`, 'Enter is a line break');
    await area.press('Backspace');
    await area.blur();
    await row.locator('.memo-preview').filter({ hasText: '...' }).waitFor();
    assert.equal(await row.locator('.memo-preview').textContent(), `${'m'.repeat(30)}...`);
    assert.deepEqual(memoCalls, [{ backtestId: runs.Summary.id, memo }]);

    app.assertClean();
    await app.close();
  });

  it('opens a run from the period cell and a system tag, never from the star, name, tags, memo or buttons', async () => {
    const app = await openHistory();
    const { page } = app;
    const here = page.url();
    const row = rowOf(page, 'MA cross');
    const frame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    // Each click, then whatever puts the row back as it was, without a click on the row.
    const steps = [
      [row.locator('.favorite-star'), () => row.locator('.favorite-star').click()],
      [row.locator('.editable-name'), () => page.locator('.inline-name-input').press('Escape')],
      [row.locator('.user-tag').first(), () => page.locator('h2.page-title').click()],
      [row.locator('.memo-preview'), () => page.locator('h2.page-title').click()],
      [row.getByRole('button', { name: 'Delete' }), () => row.getByRole('button', { name: 'Cancel' }).click()],
      [row.getByRole('button', { name: 'Cancel' }), null],
    ];
    for (const [target, undo] of steps) {
      if (undo === null) {
        await row.getByRole('button', { name: 'Delete' }).click();
      }
      await target.click();
      await frame();
      assert.equal(page.url(), here);
      if (undo) await undo();
      await frame();
      assert.equal(page.url(), here);
    }
    assert.equal(await row.locator('.favorite-star').getAttribute('aria-pressed'), 'false');

    await row.locator('.backtest-tags .tag').first().click();
    await page.waitForURL(`**/backtest/${runs['MA cross'].id}`);
    await page.goBack();
    await row.waitFor();
    await row.locator('td').nth(4).click();
    await page.waitForURL(`**/backtest/${runs['MA cross'].id}`);
    app.assertClean();
    await app.close();
  });

  it('opens a run by keyboard: Tab reaches the row, Enter opens it; keys in its own controls stay theirs', async () => {
    const app = await openHistory();
    const { page } = app;
    const here = page.url();
    const row = rowOf(page, 'Summary');
    // Enter on the name starts the rename (and Escape ends it), Space on the star marks the run: the row stays.
    await row.locator('.editable-name').focus();
    await page.keyboard.press('Enter');
    await page.locator('.inline-name-input').press('Escape');
    await row.locator('.favorite-star').focus();
    await page.keyboard.press('Space');
    await until(async () => (await row.locator('.favorite-star').getAttribute('aria-pressed')) === 'true', { what: 'the star on' });
    await page.keyboard.press('Space');
    await until(async () => (await row.locator('.favorite-star').getAttribute('aria-pressed')) === 'false', { what: 'the star off' });
    assert.equal(page.url(), here);
    // From the control before the row, Tab lands on the row itself; Enter or Space there opens it.
    for (const key of ['Enter', 'Space']) {
      await page.locator('tbody tr.clickable').nth(0).locator('.history-actions button').last().focus();
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.matches('tbody tr.clickable') ?? false), true);
      assert.equal(await page.evaluate(() => document.activeElement?.querySelector('.editable-name')?.textContent), 'Summary');
      await page.keyboard.press(key);
      await page.waitForURL(`**/backtest/${runs.Summary.id}`);
      await page.goBack();
      await row.waitFor();
    }
    app.assertClean();
    await app.close();
  });

  it('clones a run into the setup screen', async () => {
    const app = await openHistory();
    const { page } = app;
    await rowOf(page, 'RSI').getByRole('button', { name: 'Clone' }).click();
    await page.waitForURL('**/backtest/new');
    await page.locator('.clone-diff, .setup-layout').first().waitFor();
    app.assertClean();
    await app.close();
  });

  it('deletes after confirmation; while deleting the row does not open and both buttons are disabled', async () => {
    const extra = await seedRun(host, runs.RSI.instrument_id, { name: 'To delete' });
    const app = await openHistory();
    const { page } = app;
    const deletes = await holdCommand(page, 'delete_backtest');
    const row = rowOf(page, 'To delete');
    await row.getByRole('button', { name: 'Delete' }).click();
    assert.equal(await row.getByRole('button', { name: 'Confirm' }).count(), 1);
    await rowOf(page, 'RSI').getByRole('button', { name: 'Delete' }).click();
    assert.equal(await page.getByRole('button', { name: 'Confirm' }).count(), 1, 'one row awaits confirmation at a time');
    await rowOf(page, 'RSI').getByRole('button', { name: 'Cancel' }).click();

    await row.getByRole('button', { name: 'Delete' }).click();
    await row.getByRole('button', { name: 'Confirm' }).click();
    await until(() => deletes.calls.length === 1, { what: 'the delete call' });
    assert.deepEqual(deletes.calls, [{ backtestId: extra.backtest.id }]);
    assert.equal(await row.getByRole('button', { name: 'Delete' }).isDisabled(), true);
    await row.locator('td').nth(4).click();
    assert.equal(page.url(), `${host.origin}/history`, 'a row being deleted does not open');

    await deletes.release();
    await until(async () => (await page.locator('.editable-name:text-is("To delete")').count()) === 0, { what: 'the row removed' });
    assert.deepEqual(await namesShown(page), ['RSI', 'Summary', 'MA cross']);
    app.assertClean();
    await app.close();
  });

  it('shows a failed change in the error box and keeps the row', async () => {
    const app = await openHistory();
    const { page } = app;
    await page.route('**/__ipc/invoke/update_backtest_memo', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Backtest with id 999 not found') }));
    const row = rowOf(page, 'RSI');
    await row.locator('.add-link', { hasText: 'Add memo' }).click();
    await page.locator('.memo-editor-textarea').fill('note');
    await page.locator('h2.page-title').click();
    await page.locator('.alert-error', { hasText: 'No backtest with ID 999 was found' }).waitFor();
    assert.equal(await row.locator('.add-link', { hasText: 'Add memo' }).count(), 1, 'the row keeps its old memo');
    // A success clears the box.
    await row.locator('.favorite-star').click();
    await until(async () => (await page.locator('.alert-error').count()) === 0, { what: 'the error cleared' });
    await row.locator('.favorite-star').click();
    app.assertClean();
    await app.close();
  });

  it('sorts by the stored strategy type and by name, each choice returning to the first page', async () => {
    const app = await openHistory();
    const { page } = app;
    const header = (name) => page.locator('th.sortable-header', { hasText: name });
    await header('Name').click();
    assert.equal(await header('Name').getAttribute('aria-sort'), 'ascending');
    await namesBecome(page, ['MA cross', 'RSI', 'Summary']);
    await header('Name').press('Enter');
    assert.equal(await header('Name').getAttribute('aria-sort'), 'descending');
    await namesBecome(page, ['Summary', 'RSI', 'MA cross']);
    await header('Strategy').click();
    await namesBecome(page, ['RSI', 'Summary', 'MA cross'], 'equal strategy types newest first');
    app.assertClean();
    await app.close();
  });

  it('keeps screenshots in both themes and languages', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    for (const colorScheme of ['light', 'dark']) {
      for (const [lang, locale] of [['en', 'en-US'], ['ja', 'ja-JP']]) {
        const app = await openHistory({ colorScheme, locale, storage: { 'kelvatro-lang': lang, 'kelvatro-theme': colorScheme } });
        await app.page.screenshot({ path: path.join(ARTIFACTS, `history-${colorScheme}-${lang}.png`) });
        app.assertClean();
        await app.close();
      }
    }
  });
});

describe('paging and the empty list', () => {
  let pagedHost;
  before(async () => {
    pagedHost = await startHost();
    await invoke(pagedHost, 'complete_onboarding');
  });
  after(async () => {
    await pagedHost?.stop();
  });

  it('shows the Japanese empty text on a Japanese system with no runs', async () => {
    const app = await openApp(browser, pagedHost, { route: '/history', locale: 'ja-JP' });
    const empty = app.page.locator('tbody td[colspan="8"]');
    await empty.waitFor();
    assert.equal(await empty.textContent(), 'バックテスト履歴がありません');
    app.assertClean();
    await app.close();
  });

  it('gives 51 runs two pages, and a filter change returns to page 1', async () => {
    const prices = await importPrices(pagedHost, '7203', jpPriceCsv({ days: 260 }), { name: 'Toyota' });
    for (let i = 0; i < 51; i += 1) {
      await seedRun(pagedHost, prices.instrument_id, { name: `Run ${String(i).padStart(2, '0')}`, from_date: '2022-01-01', to_date: '2022-12-31' });
    }
    const app = await openApp(browser, pagedHost, { route: '/history' });
    const { page } = app;
    await page.locator('tbody tr.clickable').first().waitFor();
    assert.equal(await page.locator('tbody tr.clickable').count(), 50);
    const info = page.locator('.pagination-info');
    assert.equal(await info.textContent(), '1 / 2');
    await page.getByRole('button', { name: 'Next' }).click();
    assert.equal(await info.textContent(), '2 / 2');
    await namesBecome(page, ['Run 00']);

    await page.locator('#history-filter-status').selectOption('completed');
    assert.equal(await info.textContent(), '1 / 2');
    await page.getByRole('button', { name: 'Next' }).click();
    await page.locator('#history-filter-name').fill('Run');
    assert.equal(await info.textContent(), '1 / 2');
    await page.locator('#history-filter-name').fill('Run 0');
    await until(async () => (await page.locator('.pagination').count()) === 0, { what: 'ten runs on one page' });
    assert.equal(await page.locator('tbody tr.clickable').count(), 10);
    app.assertClean();
    await app.close();
  });

  it('shows the first page again when the only row of the last page is deleted', async () => {
    const app = await openApp(browser, pagedHost, { route: '/history' });
    const { page } = app;
    await page.locator('tbody tr.clickable').first().waitFor();
    await page.getByRole('button', { name: 'Next' }).click();
    assert.equal(await page.locator('.pagination-info').textContent(), '2 / 2');
    const only = rowOf(page, 'Run 00');
    await only.getByRole('button', { name: 'Delete' }).click();
    await only.getByRole('button', { name: 'Confirm' }).click();
    await until(async () => (await page.locator('tbody tr.clickable').count()) === 50, { what: 'the first page' });
    assert.equal(await page.locator('tbody td[colspan="8"]').count(), 0, 'no empty text while runs remain');
    assert.equal(await page.locator('.pagination').count(), 0, 'fifty runs fit on one page');
    assert.equal((await namesShown(page))[0], 'Run 50');
    app.assertClean();
    await app.close();
  });

  it('stays on a page with rows when the only favourite of the last page is unstarred (Japanese)', async () => {
    const [newest] = await invoke(pagedHost, 'list_backtests');
    const added = await seedRun(pagedHost, newest.instrument_id, { name: 'Run 51', from_date: '2022-01-01', to_date: '2022-12-31' });
    const listed = await invoke(pagedHost, 'list_backtests');
    assert.equal(listed.length, 51);
    for (const run of listed) await invoke(pagedHost, 'toggle_backtest_favorite', { backtestId: run.id });
    const app = await openApp(browser, pagedHost, { route: '/history', locale: 'ja-JP' });
    const { page } = app;
    await page.locator('tbody tr.clickable').first().waitFor();
    await page.getByRole('button', { name: /お気に入りのみ/ }).click();
    const info = page.locator('.pagination-info');
    assert.equal(await info.textContent(), '1 / 2');
    await page.getByRole('button', { name: '次へ' }).click();
    assert.equal(await info.textContent(), '2 / 2');
    await namesBecome(page, ['Run 01'], 'the oldest run left alone on the second page');
    await rowOf(page, 'Run 01').locator('.favorite-star').click();
    await until(async () => (await page.locator('tbody tr.clickable').count()) === 50, { what: 'the first page' });
    assert.equal(await page.locator('tbody td[colspan="8"]').count(), 0, 'not the empty text');
    assert.equal(await page.locator('.pagination').count(), 0);
    assert.equal((await namesShown(page))[0], added.backtest.name);
    app.assertClean();
    await app.close();
  });
});

describe('far pages and the view kept for the session', () => {
  let farHost;
  // 130 runs, "Far 000" the oldest: three pages, the last of 30.
  const RUNS = 130;
  before(async () => {
    farHost = await startHost();
    await invoke(farHost, 'complete_onboarding');
    const prices = await importPrices(farHost, '7203', jpPriceCsv({ days: 260 }), { name: 'Toyota' });
    for (let i = 0; i < RUNS; i += 1) {
      await seedRun(farHost, prices.instrument_id, { name: `Far ${String(i).padStart(3, '0')}`, from_date: '2022-01-01', to_date: '2022-12-31' });
    }
  });
  after(async () => {
    await farHost?.stop();
  });

  // The table's top edge lies inside the window: the page is shown from its first row.
  const tableTopInView = (page) =>
    page.locator('.history-table').evaluate((table) => {
      const top = table.getBoundingClientRect().top;
      return top >= 0 && top < window.innerHeight;
    });
  const newestFirst = (from, count) => Array.from({ length: count }, (_, i) => `Far ${String(from - i).padStart(3, '0')}`);

  for (const [lang, locale, words] of [
    ['en', 'en-US', { next: 'Next', last: 'Last', first: 'First', field: 'Page number', go: 'Go', history: 'History', dashboard: 'Dashboard' }],
    ['ja', 'ja-JP', { next: '次へ', last: '最後', first: '最初', field: 'ページ番号', go: '移動', history: '履歴', dashboard: 'ダッシュボード' }],
  ]) {
    it(`reaches any page in one step and opens each page at its top (${lang})`, async () => {
      let wholeLists;
      let pageCalls;
      const app = await openApp(browser, farHost, {
        route: '/history',
        locale,
        storage: { 'kelvatro-lang': lang },
        beforeLoad: async (page) => {
          wholeLists = await watchCommand(page, 'list_backtests');
          pageCalls = await watchCommand(page, 'list_backtest_page');
        },
      });
      const { page } = app;
      await page.locator('tbody tr.clickable').first().waitFor();
      const info = page.locator('.pagination-info');
      assert.equal(await info.textContent(), '1 / 3');
      assert.equal(await page.locator('tbody tr.clickable').count(), 50);

      await page.getByRole('button', { name: words.next, exact: true }).click();
      await namesBecome(page, newestFirst(79, 50));
      assert.equal(await info.textContent(), '2 / 3');
      assert.equal(await tableTopInView(page), true, 'Next opens the page at its top');

      await page.getByRole('button', { name: words.last, exact: true }).click();
      await namesBecome(page, newestFirst(29, 30));
      assert.equal(await info.textContent(), '3 / 3');
      assert.equal(await tableTopInView(page), true);

      await page.getByRole('button', { name: words.first, exact: true }).click();
      await namesBecome(page, newestFirst(129, 50));

      // A typed page number, by Enter and by its button; text that is no page number goes nowhere.
      const field = page.getByLabel(words.field, { exact: true });
      await field.fill('3');
      await field.press('Enter');
      await namesBecome(page, newestFirst(29, 30));
      await field.fill('2');
      await page.getByRole('button', { name: words.go, exact: true }).click();
      await namesBecome(page, newestFirst(79, 50));
      await field.fill('x');
      await field.press('Enter');
      assert.equal(await info.textContent(), '2 / 3', 'a text that is no page number opens nothing');
      assert.equal(await field.inputValue(), 'x', 'and is kept as typed');
      assert.deepEqual(await namesShown(page), newestFirst(79, 50));

      assert.deepEqual(wholeLists, [], 'never the whole list');
      // Each page shown, and the pages beside it, asked for 50 runs at a time.
      assert.deepEqual(new Set(pageCalls.map((call) => call.query.page)), new Set([0, 1, 2]));
      for (const call of pageCalls) assert.equal(call.query.page_size, 50);
      app.assertClean();
      await app.close();
    });

    it(`keeps the sort, the filters and the page when the user leaves and comes back (${lang})`, async () => {
      const app = await openApp(browser, farHost, { route: '/history', locale, storage: { 'kelvatro-lang': lang } });
      const { page } = app;
      await page.locator('tbody tr.clickable').first().waitFor();
      await page.locator('th.sortable-header').first().click();
      await page.locator('#history-filter-name').fill('Far 0');
      // Far 000 to Far 099 by name ascending: two pages.
      const byName = Array.from({ length: 100 }, (_, i) => `Far ${String(i).padStart(3, '0')}`);
      await namesBecome(page, byName.slice(0, 50));
      await page.getByRole('button', { name: words.next, exact: true }).click();
      await namesBecome(page, byName.slice(50));
      assert.equal(await page.locator('.pagination-info').textContent(), '2 / 2');
      const shown = byName.slice(50);

      // Away by the sidebar, and back.
      await page.getByRole('link', { name: words.dashboard, exact: true }).click();
      await page.waitForURL((url) => url.pathname === '/dashboard' || url.pathname === '/');
      await page.getByRole('link', { name: words.history, exact: true }).click();
      await page.waitForURL('**/history');
      await page.locator('tbody tr.clickable').first().waitFor();
      assert.equal(await page.locator('th.sortable-header').first().getAttribute('aria-sort'), 'ascending');
      assert.equal(await page.locator('#history-filter-name').inputValue(), 'Far 0');
      assert.equal(await page.locator('.pagination-info').textContent(), '2 / 2');
      await namesBecome(page, shown);

      // Through a run's result page and back.
      await page.locator('tbody tr.clickable').first().locator('td').nth(4).click();
      await page.waitForURL('**/backtest/*');
      await page.goBack();
      await page.locator('tbody tr.clickable').first().waitFor();
      await namesBecome(page, shown);
      app.assertClean();
      await app.close();

      // Kept in memory only: a new start of the page begins again, newest first.
      const fresh = await openApp(browser, farHost, { route: '/history', locale, storage: { 'kelvatro-lang': lang } });
      await fresh.page.locator('tbody tr.clickable').first().waitFor();
      assert.equal(await fresh.page.locator('#history-filter-name').inputValue(), '');
      await namesBecome(fresh.page, newestFirst(129, 50));
      fresh.assertClean();
      await fresh.close();
    });
  }
});

// What a new user meets, in both languages: Escape takes back a delete, the tag editor says what its
// limits refuse, and at 768 px the table fits its card, the instrument folding under the name.
const LANGUAGES = {
  en: { locale: 'en-US', delete: 'Delete', confirm: 'Confirm', cancel: 'Cancel', addTags: '+ Add tags', tooMany: 'A run keeps at most 5 tags; not saved: f, g' },
  ja: { locale: 'ja-JP', delete: '削除', confirm: '本当に削除', cancel: 'キャンセル', addTags: '+ タグを追加', tooMany: 'タグは5個までです。保存されないタグ: f, g' },
};

for (const [language, texts] of Object.entries(LANGUAGES)) {
  describe(`a new user's way through the history (${language})`, () => {
    it('takes a delete back with Escape: nothing is deleted and the focus is on Delete again', async () => {
      const kept = await seedRun(host, runs.RSI.instrument_id, { name: `Kept ${language}` });
      const app = await openHistory({ locale: texts.locale });
      const { page } = app;
      const deletes = await watchCommand(page, 'delete_backtest');
      const row = rowOf(page, `Kept ${language}`);
      const askDelete = row.getByRole('button', { name: texts.delete, exact: true });
      await askDelete.focus();
      await page.keyboard.press('Enter');
      const cancel = row.getByRole('button', { name: texts.cancel, exact: true });
      await cancel.waitFor();
      assert.equal(await cancel.evaluate((element) => element === document.activeElement), true, 'the focus waits on Cancel');
      await page.keyboard.press('Escape');
      await askDelete.waitFor();
      assert.equal(await row.getByRole('button', { name: texts.confirm, exact: true }).count(), 0);
      assert.equal(await askDelete.evaluate((element) => element === document.activeElement), true, 'the focus is back on Delete');

      // Escape works wherever the focus went meanwhile, and the row opens nothing.
      await askDelete.click();
      await page.locator('h2.page-title').click();
      await page.keyboard.press('Escape');
      await askDelete.waitFor();
      assert.equal(page.url(), `${host.origin}/history`);
      assert.deepEqual(deletes, []);
      assert.ok((await invoke(host, 'list_backtests')).some((run) => run.id === kept.backtest.id), 'the run is still stored');
      await invoke(host, 'delete_backtest', { backtestId: kept.backtest.id });
      app.assertClean();
      await app.close();
    });

    it('says why a sixth tag is refused, while typing and after the save', async () => {
      const tagged = await seedRun(host, runs.RSI.instrument_id, { name: `Tagged ${language}` });
      const app = await openHistory({ locale: texts.locale });
      const { page } = app;
      const saves = await watchCommand(page, 'update_backtest_tags');
      const row = rowOf(page, `Tagged ${language}`);
      await row.locator('.add-link', { hasText: texts.addTags }).click();
      const input = page.locator('.tag-editor-input');
      await input.fill('a,b,c,d,e');
      assert.equal(await row.locator('.tag-refusals').count(), 0, 'five tags are taken');
      await input.fill('a,b,c,d,e,f,g');
      assert.equal(await row.locator('.tag-refusals').textContent(), texts.tooMany);
      const note = await row.locator('.tag-refusals').getAttribute('id');
      assert.equal(await input.getAttribute('aria-describedby'), note);
      await input.press('Enter');
      await until(() => saves.length === 1, { what: 'the tags saved' });
      assert.deepEqual(saves, [{ backtestId: tagged.backtest.id, tags: 'a,b,c,d,e' }]);
      // The row shows the saved tags once the save's reply has come back.
      await until(async () => (await row.locator('.user-tag').count()) === 5, { what: 'the five saved tags shown' });
      assert.deepEqual(await row.locator('.user-tag').allTextContents(), ['a', 'b', 'c', 'd', 'e']);
      assert.equal(await row.locator('.tag-refusals').textContent(), texts.tooMany, 'still said after the save');
      assert.equal(await row.locator('.tag-refusals').isVisible(), true);
      await invoke(host, 'delete_backtest', { backtestId: tagged.backtest.id });
      app.assertClean();
      await app.close();
    });

    it('fits the table into its card at 768 px and 1024 px, the instrument under the name, in both themes', async () => {
      mkdirSync(ARTIFACTS, { recursive: true });
      for (const [width, colorScheme] of [[768, 'light'], [768, 'dark'], [1024, 'light'], [1200, 'light'], [1200, 'dark']]) {
        const app = await openHistory({ locale: texts.locale, colorScheme, viewport: { width, height: 900 } });
        const { page } = app;
        const fit = await page.evaluate(() => {
          const container = document.querySelector('.history-table').closest('.table-container');
          const content = document.querySelector('.content-body');
          return {
            table: [container.scrollWidth, container.clientWidth],
            content: [content.scrollWidth, content.clientWidth],
            page: [document.documentElement.scrollWidth, document.documentElement.clientWidth],
          };
        });
        for (const [what, [scrollWidth, clientWidth]] of Object.entries(fit)) {
          assert.ok(scrollWidth <= clientWidth, `${width} px: the ${what} scrolls sideways (${scrollWidth} > ${clientWidth})`);
        }
        const ma = rowOf(page, 'MA cross');
        const folded = ma.locator('.history-folded');
        if (width <= 1024) {
          assert.equal(await folded.isVisible(), true, `${width} px: the instrument under the name`);
          assert.equal(await folded.textContent(), '7203 Toyota');
          assert.equal(await page.locator('th.history-instrument').isVisible(), false);
        } else {
          assert.equal(await folded.isVisible(), false, `${width} px: the instrument in its own column`);
          assert.equal(await ma.locator('td.history-instrument').textContent(), '7203 Toyota');
        }
        // Every cell of the row keeps its content inside itself.
        const clipped = await ma.locator('td').evaluateAll((cells) =>
          cells.filter((cell) => cell.offsetWidth > 0 && cell.scrollWidth > cell.clientWidth).map((cell) => cell.textContent));
        assert.deepEqual(clipped, []);
        await page.screenshot({ path: path.join(ARTIFACTS, `history-${width}-${language}-${colorScheme}.png`), fullPage: true });
        app.assertClean();
        await app.close();
      }
    });
  });
}
