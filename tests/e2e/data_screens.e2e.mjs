// The dashboard and the data sources screen in Chromium against the test host: the dashboard on a
// fresh database and with runs, the data sources screen (counts, on and off, delete with its
// confirmation and what the dashboard shows after it), and screenshots of the data screens in both
// themes and languages, kept under artifacts/data-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  answerCommand,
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
  withClient,
} from './ui_harness.mjs';
import { metricValues, rowOf } from './data_rows.mjs';
import { runRequest } from './result_runs.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'data-screens');

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A stored run as the native side lists it, for replies the test makes up itself.
function listedRun(id, name, status, createdAt) {
  return {
    id, name, instrument_id: 1, status, from_date: '2022-01-01', to_date: '2023-12-31', strategy_type: 'MovingAverageCross',
    params_json: '{"strategies":[],"combining_mode":"Any"}', initial_cash: '10000000', commission_json: '{}', slippage_json: '{}',
    engine_version: '1', lot_size: 100, order_validity_days: 1, tags: '', memo: '', is_favorite: false,
    adjustment_method: 'none', created_at: createdAt, completed_at: null, position_sizing_json: '{}', take_profit_pct: null,
    stop_loss_pct: null, order_type_json: null, allow_short: false,
  };
}

describe('the dashboard', () => {
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
  });
  after(() => host?.stop());

  it('on a fresh database shows 0, no backtest, "-" and the getting-started card, after both calls went out together', async () => {
    let searches;
    let lists;
    const app = await openApp(browser, host, {
      route: '/dashboard',
      beforeLoad: async (page) => {
        searches = await holdCommand(page, 'search_instruments');
        lists = await holdCommand(page, 'list_backtest_page');
      },
    });
    const { page } = app;
    // Both are sent before either has an answer.
    await until(() => searches.calls.length === 1 && lists.calls.length === 1, { what: 'both dashboard calls' });
    assert.deepEqual(searches.calls, [{ query: '', marketCode: null, sectorCode: null }]);
    assert.deepEqual(lists.calls, [{ query: { sort: 'created_at', direction: 'desc', page_size: 1, page: 0 } }],
      'the one newest run, not the whole list');
    assert.deepEqual(await metricValues(page), ['-', 'None yet', '-']);
    assert.equal(await page.locator('.onboarding-card').count(), 0, 'no getting-started card before the load');
    await searches.release();
    await lists.release();
    await page.locator('.onboarding-card').waitFor();
    assert.deepEqual(await metricValues(page), ['0', 'None yet', '-']);
    assert.deepEqual(await page.locator('.metric-label').allTextContents(), ['Instruments', 'Latest Backtest', 'Status']);
    assert.equal(await page.locator('.onboarding-card h3').textContent(), 'Getting Started');
    assert.equal(await page.locator('.onboarding-card p').count(), 3);
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, 'dashboard-fresh.png') });
    await page.getByRole('button', { name: 'Go to CSV Import' }).click();
    await page.waitForURL((url) => url.pathname === '/import');
    await page.goBack();
    await page.getByRole('button', { name: 'New Backtest' }).click();
    await page.waitForURL((url) => url.pathname === '/backtest/new');
    app.assertClean();
    await app.close();
  });

  it('shows the newest run as the native side gives it (ties: the higher id), its status by its label and its local time', async () => {
    const app = await openApp(browser, host, {
      route: '/',
      timezoneId: 'Asia/Tokyo',
      locale: 'ja-JP',
      beforeLoad: async (page) => {
        await answerCommand(page, 'list_backtest_page', () => ({
          body: { rows: [listedRun(3, 'First of the tie', 'Failed', '2024-06-03T03:00:00')], total_returns: [null], total: 3, instrument_ids: [1] },
        }));
      },
    });
    const { page } = app;
    await page.locator('.metric-tooltip').waitFor();
    assert.deepEqual(await metricValues(page), ['0', 'First of the tie', '失敗']);
    // Three o'clock UTC is noon in Tokyo, shown in the browser's own format.
    const expected = await page.evaluate(() => new Date(Date.UTC(2024, 5, 3, 3)).toLocaleString());
    assert.match(expected, /12:00:00/);
    assert.equal(await page.locator('.metric-tooltip').textContent(), expected);
    app.assertClean();
    await app.close();
  });

  it('shows the error of a failed call in its panel, keeps the placeholders and hides the card', async () => {
    const app = await openApp(browser, host, {
      beforeLoad: async (page) => {
        await answerCommand(page, 'list_backtest_page', () => ({ status: 400, body: 'A database error occurred' }));
      },
    });
    const { page } = app;
    await page.locator('.alert-error').waitFor();
    assert.equal(await page.locator('.alert-error').textContent(), 'A database error occurred');
    assert.deepEqual(await metricValues(page), ['-', 'None yet', '-']);
    assert.equal(await page.locator('.onboarding-card').count(), 0);
    app.assertClean();
    await app.close();
  });
});

describe('the data sources screen', () => {
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
  });
  after(() => host?.stop());

  const sourceRow = rowOf;
  // A broker's or portal's source is named by its kind's database text and shown by that kind's label.
  const LABELS = { sbi_hyper_sbi2: 'SBI Securities HYPER SBI 2', yahoo_finance_us: 'Yahoo Finance (US)' };
  const shownName = (source) => LABELS[source.source_name] ?? source.source_name;

  it('shows the empty card on a fresh database', async () => {
    const app = await openApp(browser, host, { route: '/data-sources' });
    await app.page.getByText('No data sources registered. Import a CSV file to create one automatically.').waitFor();
    app.assertClean();
    await app.close();
  });

  it('lists a source after an import with its count; one count request per source, "—" until it arrives', async () => {
    await importPrices(host, '7203', jpPriceCsv({ days: 1500 }), { name: 'Toyota Motor' });
    await importPrices(host, 'AAPL', usPriceCsv({ days: 20 }), { name: 'Apple' });
    let stats;
    const app = await openApp(browser, host, {
      route: '/data-sources',
      beforeLoad: async (page) => {
        stats = await holdCommand(page, 'get_data_source_stats');
      },
    });
    const { page } = app;
    await until(() => stats.calls.length === 2, { what: 'the two count requests' });
    const sources = await invoke(host, 'list_data_sources');
    assert.deepEqual(stats.calls.map((call) => call.sourceId).sort(), sources.map((source) => source.id).sort());
    const rows = page.locator('tbody tr');
    assert.equal(await rows.count(), 2);
    assert.deepEqual(await rows.locator('td:nth-child(3)').allTextContents(), ['—', '—']);
    await stats.release();
    const jp = sourceRow(page, shownName(sources.find((source) => source.source_type === 'SbiHyperSbi2')));
    await jp.locator('td', { hasText: '1,500' }).waitFor();
    const cells = await jp.locator('td').allTextContents();
    // One name per source: its kind reads as its name does, never as the database text.
    assert.deepEqual(cells.slice(0, 2), ['SBI Securities HYPER SBI 2', 'SBI Securities HYPER SBI 2']);
    assert.equal(cells[2], '1,500');
    assert.notEqual(cells[3], '—');
    assert.deepEqual(cells.slice(5), ['Enabled', 'Delete']);
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(stats.calls.length, 2, 'no count is asked again');
    app.assertClean();
    await app.close();
  });

  it('shows a sync time of 03:00 UTC in the local zone, and "—" when a source never synchronised', async () => {
    const made = (id, last) => ({ id, source_type: 'CustomCsv', source_name: `custom ${id}`, config_json: null, priority: 0, last_synced_at: last, is_enabled: true });
    const app = await openApp(browser, host, {
      route: '/data-sources',
      timezoneId: 'America/New_York',
      beforeLoad: async (page) => {
        await answerCommand(page, 'list_data_sources', () => ({ body: [made(101, '2024-01-15T03:00:00'), made(102, null)] }));
        await answerCommand(page, 'get_data_source_stats', ({ sourceId }) => ({ status: 400, body: `DataSource with id ${sourceId} not found` }));
      },
    });
    const { page } = app;
    await sourceRow(page, 'custom 101').waitFor();
    // 03:00 UTC on 15 January is 22:00 the evening before in New York.
    assert.equal(await sourceRow(page, 'custom 101').locator('td').nth(3).textContent(), '1/14/2024, 10:00:00 PM');
    assert.equal(await sourceRow(page, 'custom 102').locator('td').nth(3).textContent(), '—');
    assert.equal(await sourceRow(page, 'custom 101').locator('td').nth(1).textContent(), 'Custom CSV');
    // A failed count stays "—".
    assert.equal(await sourceRow(page, 'custom 101').locator('td').nth(2).textContent(), '—');
    app.assertClean();
    await app.close();
  });

  it('switches a source off (half opacity, "Disabled"), and the native side then refuses an import into it', async () => {
    const app = await openApp(browser, host, { route: '/data-sources' });
    const { page } = app;
    const toggles = await watchCommand(page, 'toggle_data_source');
    const sources = await invoke(host, 'list_data_sources');
    const us = sources.find((source) => source.source_type === 'YahooFinanceUs');
    const row = sourceRow(page, shownName(us));
    await row.getByRole('button', { name: 'Enabled' }).click();
    await row.getByRole('button', { name: 'Disabled' }).waitFor();
    assert.deepEqual(toggles, [{ sourceId: us.id, isEnabled: false }]);
    assert.equal(await row.evaluate((element) => getComputedStyle(element).opacity), '0.5');
    const csv = usPriceCsv({ days: 5, start: '2023-01-02' });
    const refusal = await withClient(page, (client, bytes) => client.api.importCsv(bytes, 'MSFT').then(() => 'imported', String), Array.from(Buffer.from(csv)));
    assert.equal(refusal, 'data_source_disabled');

    await row.getByRole('button', { name: 'Disabled' }).click();
    await row.getByRole('button', { name: 'Enabled' }).waitFor();
    assert.equal(await row.evaluate((element) => getComputedStyle(element).opacity), '1');
    assert.deepEqual(toggles.at(-1), { sourceId: us.id, isEnabled: true });
    app.assertClean();
    await app.close();
  });

  // The switch says what it does: it refuses imports into the source, and runs still read its prices.
  for (const [locale, on, note] of [
    ['en-US', 'Enabled', 'A source switched off refuses imports into it. Its stored prices stay, and backtests keep reading them.'],
    ['ja-JP', '有効', '「無効」にしたソースへのインポートは拒否されます。保存済みの価格データはそのまま残り、バックテストでも引き続き使われます。'],
  ]) {
    it(`says beside the switches that one switched off refuses imports and keeps its prices (${locale})`, async () => {
      const app = await openApp(browser, host, { route: '/data-sources', locale });
      const { page } = app;
      const shown = page.locator('#data-source-switch-note');
      await shown.waitFor();
      assert.equal(await shown.textContent(), note);
      const toggle = page.locator('tbody tr').first().getByRole('button', { name: on, exact: true });
      assert.equal(await toggle.getAttribute('aria-describedby'), 'data-source-switch-note');
      // Reached from the keyboard like any button, and described by the note there.
      await toggle.focus();
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-describedby')), 'data-source-switch-note');
      app.assertClean();
      await app.close();
    });
  }

  // Escape answers the confirmation as Cancel does, and the keyboard is back on Delete.
  for (const [locale, remove, confirm] of [['en-US', 'Delete', 'Confirm Delete'], ['ja-JP', '削除', '削除を確定']]) {
    it(`takes a source's delete back with Escape: nothing sent, the focus on Delete again (${locale})`, async () => {
      const app = await openApp(browser, host, { route: '/data-sources', locale });
      const { page } = app;
      const deletes = await watchCommand(page, 'delete_data_source');
      const row = page.locator('tbody tr').first();
      const askDelete = row.getByRole('button', { name: remove, exact: true });
      await askDelete.focus();
      await page.keyboard.press('Enter');
      await row.getByRole('button', { name: confirm, exact: true }).waitFor();
      await page.keyboard.press('Escape');
      await askDelete.waitFor();
      assert.equal(await row.getByRole('button', { name: confirm, exact: true }).count(), 0);
      assert.equal(await askDelete.evaluate((element) => element === document.activeElement), true);
      assert.deepEqual(deletes, []);
      assert.ok((await invoke(host, 'list_data_sources')).length > 0);
      app.assertClean();
      await app.close();
    });
  }

  it('shows a failed switch and a failed delete as toasts; Cancel sends nothing and the confirmation stays after a failure', async () => {
    const app = await openApp(browser, host, {
      route: '/data-sources',
      beforeLoad: async (page) => {
        await answerCommand(page, 'toggle_data_source', ({ sourceId }) => ({ status: 400, body: `DataSource with id ${sourceId} not found` }));
      },
    });
    const { page } = app;
    const deletes = await answerCommand(page, 'delete_data_source', () => ({ status: 400, body: 'A database error occurred' }));
    const row = page.locator('tbody tr').first();
    await row.getByRole('button', { name: 'Enabled' }).click();
    await page.locator('.toast-error span', { hasText: 'Toggle failed: The data source is no longer there (ID ' }).waitFor();
    assert.equal(await row.getByRole('button', { name: 'Enabled' }).isEnabled(), true);

    await row.getByRole('button', { name: 'Delete' }).click();
    await row.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await row.getByRole('button', { name: 'Confirm Delete' }).count(), 0);
    assert.equal(deletes.length, 0);

    await row.getByRole('button', { name: 'Delete' }).click();
    await row.getByRole('button', { name: 'Confirm Delete' }).click();
    await page.locator('.toast-error span', { hasText: 'Delete failed: A database error occurred' }).waitFor();
    assert.equal(deletes.length, 1);
    assert.equal(await row.getByRole('button', { name: 'Confirm Delete' }).isEnabled(), true);
    assert.equal(await row.getByRole('button', { name: 'Cancel' }).isEnabled(), true);
    app.assertClean();
    await app.close();
  });

  it('deletes a confirmed source: the row leaves, and the next dashboard counts the instruments left', async () => {
    const app = await openApp(browser, host, { route: '/data-sources' });
    const { page } = app;
    const deletes = await holdCommand(page, 'delete_data_source');
    const sources = await invoke(host, 'list_data_sources');
    for (const source of sources) {
      const row = sourceRow(page, shownName(source));
      await row.getByRole('button', { name: 'Delete' }).click();
      await row.getByRole('button', { name: 'Confirm Delete' }).click();
      await row.getByRole('button', { name: 'Deleting...' }).waitFor();
      assert.equal(await row.getByRole('button', { name: 'Deleting...' }).isDisabled(), true);
      assert.equal(await row.getByRole('button', { name: 'Cancel' }).isDisabled(), true);
      // The page draws "Deleting..." as it sends the call, but the call reaches the route later: a
      // release before it is held lets nothing through, and the call then waits for ever.
      await until(() => deletes.held.length === 1, { what: `the held delete of ${source.source_name}` });
      await deletes.release();
      // The row leaves on the delete's reply; a failed delete keeps it and says why in a toast, which
      // fails the test at once with that text.
      await page.waitForFunction(
        (name) => document.querySelector('.toast-error') !== null || ![...document.querySelectorAll('tbody tr td')].some((cell) => cell.textContent === name),
        shownName(source),
      );
      assert.deepEqual(await page.locator('.toast-error span').allTextContents(), [], 'the delete failed');
      assert.equal(await row.count(), 0);
      assert.equal(await page.locator('.toast-success span').last().textContent(), 'Data source and associated data deleted');
    }
    assert.deepEqual(deletes.calls.map((call) => call.sourceId), sources.map((source) => source.id));
    await page.locator('.sidebar-nav a[href="/"]').click();
    await page.locator('.onboarding-card').waitFor();
    assert.deepEqual(await metricValues(page), ['0', 'None yet', '-']);
    app.assertClean();
    await app.close();
  });
});

describe('screenshots', () => {
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
    const toyota = await importPrices(host, '7203', jpPriceCsv({ days: 600 }), { name: 'Toyota Motor', market: 'TSE Prime' });
    await importPrices(host, 'AAPL', usPriceCsv({ days: 200 }), { name: 'Apple Inc.', market: 'NASDAQ' });
    await invoke(host, 'add_corporate_action', {
      request: { instrument_id: toyota.instrument_id, action_type: 'split', effective_date: '2022-06-01', ratio: '2', cash_amount: null },
    });
    await invoke(host, 'run_backtest', { request: runRequest(toyota.instrument_id, { name: 'Toyota MA cross' }) });
  });
  after(() => host?.stop());

  it('keeps the dashboard, the instruments screen with its panel and the data sources in both themes and languages', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    for (const [colorScheme, locale] of [['light', 'en-US'], ['dark', 'ja-JP']]) {
      const app = await openApp(browser, host, { route: '/', colorScheme, locale });
      const { page } = app;
      await page.locator('.metric-tooltip').waitFor();
      await page.screenshot({ path: path.join(ARTIFACTS, `dashboard-${colorScheme}-${locale}.png`) });
      await page.locator('.sidebar-nav a[href="/instruments"]').click();
      await rowOf(page, '7203').locator('td.text-right', { hasText: '600' }).waitFor();
      await rowOf(page, '7203').locator('button').nth(1).click();
      await page.locator('tbody tr td', { hasText: '2022-06-01' }).waitFor();
      await rowOf(page, 'AAPL').locator('button').first().click();
      await page.screenshot({ path: path.join(ARTIFACTS, `instruments-${colorScheme}-${locale}.png`), fullPage: true });
      await page.locator('.sidebar-nav a[href="/data-sources"]').click();
      await page.locator('tbody tr').nth(1).waitFor();
      // The first source switched off, the second asking to confirm its delete.
      await page.locator('tbody tr').first().locator('button').first().click();
      await page.locator('tbody tr').first().locator('button.btn-primary').waitFor({ state: 'detached' });
      await page.locator('tbody tr').nth(1).locator('button').nth(1).click();
      await page.screenshot({ path: path.join(ARTIFACTS, `data-sources-${colorScheme}-${locale}.png`) });
      await page.locator('tbody tr').first().locator('button').first().click();
      await page.locator('tbody tr').first().locator('button.btn-primary').first().waitFor();
      app.assertClean();
      await app.close();
    }
  });
});
