// The backtest setup screen in Chromium against the test host: the instrument search and its
// superseded replies, the live audit, the form checks, the request the page sends, the background run
// from Run to the result page (also when the completion event comes before the start reply), Cancel
// and the cancelled and failed outcomes, the strategy editor and the periodic-buy sizing rule, and the
// loads that fail.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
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
  watchCommand,
} from './ui_harness.mjs';

let browser;
let host;
let toyota;
let shortSeries;
before(async () => {
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  toyota = await importPrices(host, '7203', jpPriceCsv({ days: 300 }), { name: 'Toyota Motor' });
  shortSeries = await importPrices(host, '9984', jpPriceCsv({ days: 20, start: '2024-03-01' }), { name: 'Short Series' });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const combobox = (page) => page.locator('input[role="combobox"]');
const entries = (page) => page.getByRole('listbox').getByRole('option');
const runButton = (page) => page.getByRole('button', { name: 'Run Backtest' });

// Opens the setup screen and takes the instrument `code` through the combobox.
async function openWith(code, options = {}) {
  const app = await openApp(browser, host, { route: '/backtest/new', ...options });
  await combobox(app.page).fill(code);
  const option = entries(app.page).filter({ hasText: new RegExp(`^${code} - `) });
  await option.waitFor();
  await option.dispatchEvent('mousedown');
  await app.page.locator('.preview-value', { hasText: /^\d+$/ }).first().waitFor();
  return app;
}

describe('instrument search', () => {
  it('sends one search 300 ms after a burst of typing, never lets an older reply win, and fills the period', async () => {
    let searches;
    const app = await openApp(browser, host, {
      route: '/backtest/new',
      clock: new Date('2024-06-03T09:00:00+09:00'),
      beforeLoad: async (page) => {
        searches = await holdCommand(page, 'search_instruments');
      },
    });
    const { page } = app;
    await page.clock.pauseAt(new Date('2024-06-03T09:01:00+09:00'));
    // The opening search for the benchmark list.
    await until(() => searches.calls.length > 0, { what: 'the opening search' });
    await searches.release();
    const opening = searches.calls.length;

    const settle = () => new Promise((resolve) => setTimeout(resolve, 150));
    await combobox(page).pressSequentially('7');
    await page.clock.runFor(300);
    await until(() => searches.calls.length > opening, { what: 'the search for "7"' });
    assert.deepEqual(searches.calls.slice(opening), [{ query: '7', marketCode: null, sectorCode: null }]);
    await combobox(page).pressSequentially('2');
    await page.clock.runFor(299);
    await settle();
    assert.equal(searches.calls.length, opening + 1, 'no search before 300 ms');
    await page.clock.runFor(1);
    await until(() => searches.calls.length > opening + 1, { what: 'the search for "72"' });
    assert.deepEqual(searches.calls.slice(opening + 1), [{ query: '72', marketCode: null, sectorCode: null }]);

    // The reply for "72" first, then the late reply for "7": the list stays that of "72".
    await searches.release(1);
    await entries(page).first().waitFor();
    const listed = await entries(page).allTextContents();
    await searches.release(0);
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.deepEqual(await entries(page).allTextContents(), listed);
    assert.deepEqual(listed, ['7203 - Toyota Motor']);
    assert.equal(await combobox(page).getAttribute('aria-expanded'), 'true');

    await entries(page).filter({ hasText: '7203 - Toyota Motor' }).dispatchEvent('mousedown');
    assert.equal(await combobox(page).inputValue(), '7203 - Toyota Motor');
    await page.waitForFunction(() => document.querySelectorAll('input[type="date"]')[1]?.value !== '');
    const dates = await page.locator('input[type="date"]').evaluateAll((inputs) => inputs.map((input) => input.value));
    assert.deepEqual(dates, ['2022-01-04', toyota.date_range[1]]);
    app.assertClean();
    await app.close();
  });
});

describe('live audit', () => {
  it('audits 500 ms after the last change and shows the findings', async () => {
    const app = await openWith('7203', { clock: new Date('2024-06-03T09:00:00+09:00') });
    const { page } = app;
    const audits = await watchCommand(page, 'audit_backtest');
    // Let the audit scheduled by taking the instrument run and settle first. On a loaded machine the
    // instrument may be taken only after the pause, and its audit's wait then runs on the paused clock:
    // the clock is moved on until that audit has answered.
    await page.clock.pauseAt(new Date('2024-06-03T09:01:00+09:00'));
    await until(async () => {
      if ((await page.locator('.audit-panel:not([aria-busy])').count()) > 0) return true;
      await page.clock.runFor(100);
      return false;
    }, { what: 'the first audit settled' });
    const before = audits.length;
    const commission = page.getByLabel('Commission Rate', { exact: true });
    await commission.fill('0.006');
    await page.clock.runFor(499);
    await new Promise((resolve) => setTimeout(resolve, 150));
    assert.equal(audits.length, before);
    assert.equal(await page.locator('.audit-panel[aria-busy="true"]').count(), 1, 'the panel shows it is loading');
    await page.clock.runFor(1);
    await page.getByText('Commission rate is high (0.006)').waitFor();
    assert.equal(audits.length, before + 1);
    assert.equal(audits.at(-1).request.commission.rate, '0.006');
    assert.equal(await page.locator('.audit-panel-error').count(), 0);
    assert.equal(await runButton(page).isEnabled(), true);
    app.assertClean();
    await app.close();
  });

  it('disables Run for an instrument with fewer bars than MACD needs', async () => {
    const app = await openWith('9984');
    const { page } = app;
    await page.getByLabel('Strategy Type').selectOption('Macd');
    await page.locator('.audit-panel-error').waitFor();
    const finding = page.locator('.audit-finding.text-pnl-negative');
    assert.equal(await finding.textContent(), 'Insufficient data: requires 36 bars but only 20 available');
    assert.equal(await runButton(page).isDisabled(), true);
    assert.equal(await page.locator('.execution-preview .alert-error').textContent(),
      'Insufficient data: 20 bars available but 36 required. Import more data or change strategy.');
    app.assertClean();
    await app.close();
  });
});

describe('form checks and the request', () => {
  it('refuses equal dates on the page and sends no start_backtest', async () => {
    const app = await openWith('7203');
    const { page } = app;
    const starts = await watchCommand(page, 'start_backtest');
    await page.getByLabel('Start Date').fill('2023-05-01');
    await page.getByLabel('End Date').fill('2023-05-01');
    await page.getByLabel('End Date').blur();
    const message = 'Start date must be before end date';
    // The check runs as the field is left; its message and marks come with the next render.
    await until(async () => (await page.getByLabel('End Date').getAttribute('aria-invalid')) === 'true', {
      what: 'the end date marked',
    });
    assert.equal(await page.locator('.field-error').first().textContent(), message);
    await runButton(page).click();
    await until(async () => (await page.getByLabel('Start Date').getAttribute('aria-invalid')) === 'true', {
      what: 'the start date marked after Run',
    });
    await page.waitForTimeout(300);
    assert.equal(starts.length, 0);
    app.assertClean();
    await app.close();
  });

  it('sends percent fields as fractions, a validity of 0 and the name default; an emptied lot size is refused, not sent', async () => {
    const app = await openWith('7203');
    const { page } = app;
    const starts = await answerCommand(page, 'start_backtest', () => ({ body: 424240 }));
    await page.getByLabel('Stop Loss (%)').fill('0.7');
    await page.getByLabel('Take Profit (%)').fill('10');
    await page.getByLabel('Order Type').selectOption('Limit');
    await page.getByLabel('Price Offset (%)').fill('0.5');
    await page.getByLabel(/^Order Validity Days/).fill('0');
    await page.getByLabel('Lot Size').fill('');
    await runButton(page).click();
    assert.equal(await page.getByLabel('Lot Size').getAttribute('aria-invalid'), 'true');
    await page.waitForTimeout(300);
    assert.equal(starts.length, 0, 'an empty lot size is not sent');
    await page.getByLabel('Lot Size').fill('100');
    await runButton(page).click();
    await until(() => starts.length > 0, { what: 'the start' });
    assert.equal(starts.length, 1);
    const { request } = starts[0];
    const from = await page.getByLabel('Start Date').inputValue();
    assert.equal(request.stop_loss_pct, '0.007');
    assert.equal(request.take_profit_pct, '0.1');
    assert.deepEqual(request.order_type, { type: 'Limit', offset_pct: '0.005' });
    assert.equal(request.lot_size, 100);
    assert.equal(request.order_validity_days, 0);
    assert.equal(request.name, `7203_Moving Average Cross_${from}`);
    assert.equal(request.strategy_composition.combining_mode, 'Majority');
    assert.deepEqual(Object.keys(request).sort(), [
      'allow_short', 'benchmark_instrument_id', 'commission', 'from_date', 'initial_cash', 'instrument_id', 'lot_size', 'name',
      'order_type', 'order_validity_days', 'position_sizing', 'slippage', 'stop_loss_pct', 'strategy_composition',
      'take_profit_pct', 'to_date',
    ]);
    app.assertClean();
    await app.close();
  });
});

describe('the background run', () => {
  it('opens the result page of the run', async () => {
    const app = await openWith('7203');
    const { page } = app;
    await runButton(page).click();
    await page.waitForURL((url) => /^\/backtest\/\d+$/.test(url.pathname), { timeout: 20000 });
    const id = Number(new URL(page.url()).pathname.split('/').pop());
    const detail = await invoke(host, 'get_backtest_detail', { backtestId: id });
    assert.equal(detail.backtest.status, 'Completed');
    app.assertClean();
    await app.close();
  });

  it('still opens the result page when the completion event comes before the start reply', async () => {
    const app = await openWith('7203');
    const { page } = app;
    const held = await holdCommand(page, 'start_backtest');
    // The page's own listener registration on the event stream tells when the run has ended.
    const completions = await page.evaluate(() => {
      window.__e2eCompletions = [];
      return window.__kelvatroTestClient.listenEvent('backtest:complete', (event) => window.__e2eCompletions.push(event.payload.backtest_id))
        .then(() => true);
    });
    assert.equal(completions, true);
    await runButton(page).click();
    await until(() => held.held.length > 0, { what: 'the start' });
    // Send the start to the host but keep its reply from the page until the event has arrived.
    const route = held.held.shift();
    const response = await route.fetch();
    const id = await response.json();
    await page.waitForFunction(() => window.__e2eCompletions.length > 0, null, { timeout: 20000 });
    assert.equal(new URL(page.url()).pathname, '/backtest/new');
    await route.fulfill({ response });
    await page.waitForURL((url) => url.pathname === `/backtest/${id}`);
    app.assertClean();
    await app.close();
  });

  it('cancels a run whose id it knows, shows the outcome and keeps the form', async () => {
    for (const [event, payload, message] of [
      ['backtest:cancelled', { backtest_id: 424242 }, 'Backtest was cancelled.'],
      ['backtest:error', { backtest_id: 424242, error: 'Data conversion error: Insufficient data' }, 'An unexpected error occurred'],
    ]) {
      const app = await openWith('7203');
      const { page } = app;
      await answerCommand(page, 'start_backtest', () => ({ body: 424242 }));
      const cancels = await answerCommand(page, 'cancel_backtest', () => ({ body: null }));
      await page.getByLabel('Initial Capital').fill('5000000');
      await runButton(page).click();
      const cancel = page.getByRole('button', { name: 'Cancel' });
      await cancel.waitFor();
      await cancel.click();
      await until(() => cancels.length > 0, { what: 'the cancel' });
      assert.deepEqual(cancels, [{ backtestId: 424242 }]);
      // Another run's event changes nothing.
      await page.evaluate((name) => window.__appBridge.deliver({ event: name, payload: { backtest_id: 7, error: 'x' } }), event);
      await page.waitForTimeout(100);
      assert.equal(await cancel.isVisible(), true);
      await page.evaluate(([name, body]) => window.__appBridge.deliver({ event: name, payload: body }), [event, payload]);
      await page.getByRole('alert').filter({ hasText: message }).waitFor();
      assert.equal(await runButton(page).isVisible(), true);
      assert.equal(await page.getByLabel('Initial Capital').inputValue(), '5000000');
      assert.equal(await combobox(page).inputValue(), '7203 - Toyota Motor');
      assert.equal(new URL(page.url()).pathname, '/backtest/new');
      app.assertClean();
      await app.close();
    }
  });
});

describe('strategy editor', () => {
  it('adds Breakout, then RSI, shows the modes and stops at three', async () => {
    const app = await openApp(browser, host, { route: '/backtest/new' });
    const { page } = app;
    assert.equal(await page.locator('fieldset.combining-mode').count(), 0);
    assert.equal(await page.locator('.strategy-slot .btn-remove').isDisabled(), true);
    const add = page.locator('.btn-add-strategy');
    await add.click();
    const types = () => page.getByLabel('Strategy Type').evaluateAll((selects) => selects.map((select) => select.value));
    assert.deepEqual(await types(), ['MovingAverageCross', 'Breakout']);
    assert.equal(await page.getByRole('group', { name: 'Combining Mode' }).count(), 1);
    assert.equal(await page.getByLabel('Majority (recommended)').isChecked(), true);
    await add.click();
    assert.deepEqual(await types(), ['MovingAverageCross', 'Breakout', 'RsiReversal']);
    assert.equal(await add.isDisabled(), true);
    assert.equal(await add.textContent(), '+ Add Strategy (max: 3)');
    // A slot offers no type another slot uses.
    const offered = await page.getByLabel('Strategy Type').first().locator('option').evaluateAll((options) => options.map((o) => o.value));
    assert.ok(!offered.includes('Breakout') && !offered.includes('RsiReversal') && offered.includes('MovingAverageCross'));
    app.assertClean();
    await app.close();
  });

  it('switches all-in sizing to a fixed amount for periodic buying, with the note in Japanese', async () => {
    const app = await openApp(browser, host, { route: '/backtest/new', locale: 'ja-JP' });
    const { page } = app;
    const sizing = page.getByLabel('ポジションサイジング');
    assert.equal(await sizing.inputValue(), 'AllIn');
    await page.getByLabel('戦略タイプ').selectOption('PeriodicBuy');
    assert.equal(await sizing.inputValue(), 'FixedAmount');
    assert.equal(await sizing.locator('option[value="AllIn"]').isDisabled(), true);
    await page.getByText('定期買付では「全額投入」は使用できません', { exact: false }).waitFor();
    app.assertClean();
    await app.close();
  });
});

describe('failed loads', () => {
  // Answers `command` with the error `text` once `release()` is called.
  async function failLater(page, command, text) {
    let release;
    const released = new Promise((resolve) => (release = resolve));
    await page.route(`**/__ipc/invoke/${command}`, async (route) => {
      await released;
      await route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify(text) });
    });
    return release;
  }

  it('shows the opening loads\' failures above the form in the page\'s words and keeps what was typed', async () => {
    let failSettings;
    let failList;
    const app = await openApp(browser, host, {
      route: '/backtest/new',
      beforeLoad: async (page) => {
        failSettings = await failLater(page, 'get_settings', 'A database error occurred');
        failList = await failLater(page, 'search_instruments', 'Failed to load data');
      },
    });
    const { page } = app;
    const name = page.getByLabel('Backtest Name (auto-generated if empty)');
    await name.fill('Kept while loading');
    failSettings();
    failList();
    await page.getByRole('alert').filter({ hasText: 'The data could not be loaded' }).waitFor();
    await page.getByRole('alert').filter({ hasText: 'A database error occurred' }).waitFor();
    assert.equal(await name.inputValue(), 'Kept while loading');
    assert.notEqual(await page.getByLabel('Initial Capital', { exact: true }).inputValue(), '', 'the defaults stay');
    assert.equal(await runButton(page).isVisible(), true);
    app.assertClean();
    await app.close();
  });

  it('shows a failed summary in the page\'s words until the instrument field is typed into', async () => {
    const app = await openApp(browser, host, {
      route: '/backtest/new',
      beforeLoad: (page) =>
        answerCommand(page, 'get_price_summary', () => ({ status: 400, body: 'Instrument with id 7 not found' })),
    });
    const { page } = app;
    await combobox(page).fill('7203');
    const option = entries(page).filter({ hasText: /^7203 - / });
    await option.waitFor();
    await option.dispatchEvent('mousedown');
    const failure = page.getByRole('alert').filter({ hasText: 'The instrument is no longer there (ID 7). Open the list again' });
    await failure.waitFor();
    assert.equal(await combobox(page).inputValue(), '7203 - Toyota Motor');
    await combobox(page).fill('720');
    await failure.waitFor({ state: 'detached' });
    app.assertClean();
    await app.close();
  });
});
