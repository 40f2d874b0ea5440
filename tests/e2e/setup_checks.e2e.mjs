// The setup screen as a trader meets it, in both languages: the page's own checks under each field
// (nothing sent while one stands, the audit not asked and never claiming that all checks passed), the
// first error or the alert scrolled into view and focused, native refusals inside a translated
// template, a clone carrying its instrument, period and lot size with only real changes listed, the
// audit keeping its last findings while the next one runs, a cleared strategy field staying empty,
// the shortcuts on a focused checkbox, and an unknown address inside the layout.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { seedRun } from './result_runs.mjs';
import { answerCommand, importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost, until, watchCommand } from './ui_harness.mjs';

let browser;
let host;
let toyota;
before(async () => {
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  toyota = await importPrices(host, '7203', jpPriceCsv({ days: 300 }), { name: 'Toyota Motor' });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const TEXTS = {
  en: {
    locale: 'en-US',
    run: 'Run Backtest',
    initialCash: 'Initial Capital',
    lotSize: 'Lot Size',
    takeProfit: 'Take Profit (%)',
    shortPeriod: 'Short Period',
    sizing: 'Position Sizing',
    shares: 'Shares',
    required: 'Please enter a value',
    wholeNumber: 'Please enter a whole number',
    greaterThanZero: 'Please enter a value greater than 0',
    sharesMinLot: 'Shares must be at least one lot (100 shares)',
    atLeastOne: 'Please enter 1 or more',
    allPassed: 'All checks passed',
    waiting: 'The audit runs once the marked fields are corrected',
    updating: 'Updating…',
    unreadable: 'The backtest could not be started: A value in the form could not be read. Check the fields',
    takeProfitRefused: 'The backtest could not be started: Take profit must be greater than 0',
    failed: 'The backtest failed: An unexpected error occurred',
    cancelled: 'Backtest was cancelled.',
    clone: 'Clone and Edit',
    strategyDiff: 'Strategy: Moving Average Cross (5, 25) → Moving Average Cross (10, 25)',
    notFound: 'Page not found',
    toDashboard: 'Back to Dashboard',
    dashboard: 'Dashboard',
    help: 'Keyboard Shortcuts',
    allowShort: 'Allow Short Selling',
  },
  ja: {
    locale: 'ja-JP',
    run: 'バックテスト実行',
    initialCash: '初期資金',
    lotSize: '売買単位',
    takeProfit: '利益確定（%）',
    shortPeriod: '短期期間',
    sizing: 'ポジションサイジング',
    shares: '株数',
    required: '値を入力してください',
    wholeNumber: '整数を入力してください',
    greaterThanZero: '0 より大きい値を入力してください',
    sharesMinLot: '株数は1単位（100株）以上で入力してください',
    atLeastOne: '1 以上の値を入力してください',
    allPassed: '全チェック通過',
    waiting: '入力欄のエラーを直すと実行前チェックを行います',
    updating: '更新中…',
    unreadable: 'バックテストを開始できませんでした: 入力値を読み取れませんでした。各項目を確認してください',
    takeProfitRefused: 'バックテストを開始できませんでした: 利益確定は 0 より大きい値を入力してください',
    failed: 'バックテストが失敗しました: 想定外のエラーが発生しました',
    cancelled: 'バックテストを中止しました。',
    clone: '複製して編集',
    strategyDiff: '戦略: 移動平均クロス (5, 25) → 移動平均クロス (10, 25)',
    notFound: 'ページが見つかりません',
    toDashboard: 'ダッシュボードへ戻る',
    dashboard: 'ダッシュボード',
    help: 'キーボードショートカット',
    allowShort: '空売りを許可',
  },
};

const combobox = (page) => page.locator('input[role="combobox"]');
const field = (page, label) => page.getByLabel(label, { exact: true });
const errorOf = async (locator) => {
  const ids = (await locator.getAttribute('aria-describedby')) ?? '';
  const id = ids.split(' ').find((candidate) => candidate.endsWith('-error'));
  return id ? locator.page().locator(`[id="${id}"]`).textContent() : null;
};

// Whether the element has the focus and lies inside the window.
function focusedInView(locator) {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return document.activeElement === element && box.top >= 0 && box.bottom <= window.innerHeight;
  });
}

async function openWith(texts, code = '7203', options = {}) {
  const app = await openApp(browser, host, { route: '/backtest/new', locale: texts.locale, ...options });
  await combobox(app.page).fill(code);
  const option = app.page.getByRole('listbox').getByRole('option').filter({ hasText: new RegExp(`^${code} - `) });
  await option.waitFor();
  await option.dispatchEvent('mousedown');
  await app.page.locator('.preview-value', { hasText: /^\d+$/ }).first().waitFor();
  await app.page.locator('.audit-panel:not([aria-busy])').waitFor();
  return app;
}

for (const [language, texts] of Object.entries(TEXTS)) {
  describe(`the page's checks (${language})`, () => {
    it('marks an emptied capital under the field, asks no audit, sends no run and focuses the field', async () => {
      const app = await openWith(texts);
      const { page } = app;
      const audits = await watchCommand(page, 'audit_backtest');
      const starts = await watchCommand(page, 'start_backtest');
      await page.getByText(texts.allPassed).waitFor();
      const cash = field(page, texts.initialCash);
      await cash.fill('');
      assert.equal(await cash.getAttribute('aria-invalid'), 'true');
      assert.equal(await errorOf(cash), texts.required);
      // The audit panel says why it waits and never that all checks passed.
      await page.getByText(texts.waiting).waitFor();
      assert.equal(await page.getByText(texts.allPassed).count(), 0);
      await page.getByRole('button', { name: texts.run }).click();
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-invalid') === 'true');
      assert.equal(await focusedInView(cash), true, 'the field in error is focused and in view');
      await page.waitForTimeout(700);
      assert.equal(starts.length, 0);
      assert.equal(audits.length, 0);
      app.assertClean();
      await app.close();
    });

    it('refuses a fractional lot size, a take profit of 0 and emptied fixed shares, and sends the run once they are right', async () => {
      const app = await openWith(texts);
      const { page } = app;
      const starts = await answerCommand(page, 'start_backtest', () => ({ body: 424250 }));
      const lot = field(page, texts.lotSize);
      await lot.fill('2.5');
      assert.equal(await errorOf(lot), texts.wholeNumber);
      const takeProfit = field(page, texts.takeProfit);
      await takeProfit.fill('0');
      assert.equal(await errorOf(takeProfit), texts.greaterThanZero);
      await field(page, texts.sizing).selectOption('FixedShares');
      const shares = field(page, texts.shares);
      await shares.fill('');
      assert.equal(await errorOf(shares), texts.required);
      await page.getByRole('button', { name: texts.run }).click();
      // The first field in error in the page's order: the lot size.
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-invalid') === 'true');
      assert.equal(await focusedInView(lot), true);
      await lot.fill('100');
      await takeProfit.fill('3');
      await shares.fill('50');
      assert.equal(await errorOf(shares), texts.sharesMinLot);
      await shares.fill('200');
      assert.equal(await page.locator('[aria-invalid="true"]').count(), 0);
      await page.getByRole('button', { name: texts.run }).click();
      await until(() => starts.length > 0, { what: 'the start' });
      assert.equal(starts.length, 1);
      assert.deepEqual(starts[0].request.position_sizing, { sizing_type: 'FixedShares', fixed_shares: 200, fixed_amount: null });
      assert.equal(starts[0].request.take_profit_pct, '0.03');
      app.assertClean();
      await app.close();
    });

    it('keeps a cleared strategy field empty, marks it and refuses the run', async () => {
      const app = await openWith(texts);
      const { page } = app;
      const starts = await watchCommand(page, 'start_backtest');
      const short = field(page, texts.shortPeriod);
      await short.fill('');
      await page.waitForTimeout(50);
      assert.equal(await short.inputValue(), '');
      assert.equal(await errorOf(short), texts.required);
      await short.fill('0');
      assert.equal(await errorOf(short), texts.atLeastOne);
      await short.fill('');
      await page.getByRole('button', { name: texts.run }).click();
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-invalid') === 'true');
      assert.equal(await focusedInView(short), true);
      assert.equal(await short.inputValue(), '');
      await page.waitForTimeout(300);
      assert.equal(starts.length, 0);
      app.assertClean();
      await app.close();
    });
  });

  describe(`refusals, failures and cancellations (${language})`, () => {
    it('shows a refusal of the reader, and a known check, inside the template and scrolls the alert into view', async () => {
      for (const [refusal, message] of [
        ['invalid args `request` for command `start_backtest`: invalid value: string "", expected a Decimal type', texts.unreadable],
        ['Data conversion error: take_profit_pct must be positive', texts.takeProfitRefused],
      ]) {
        const app = await openWith(texts);
        const { page } = app;
        await answerCommand(page, 'start_backtest', () => ({ status: 400, body: refusal }));
        const run = page.getByRole('button', { name: texts.run });
        await run.scrollIntoViewIfNeeded();
        await run.click();
        const alert = page.locator('.alert-error[role="alert"]');
        await alert.waitFor();
        assert.equal(await alert.textContent(), message);
        await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'alert');
        assert.equal(await focusedInView(alert), true, 'the alert is focused and in view');
        app.assertClean();
        await app.close();
      }
    });

    it('brings a failure and a cancellation into view', async () => {
      for (const [event, payload, message] of [
        ['backtest:error', { backtest_id: 424251, error: 'Data conversion error: Insufficient data' }, texts.failed],
        ['backtest:cancelled', { backtest_id: 424251 }, texts.cancelled],
      ]) {
        const app = await openWith(texts);
        const { page } = app;
        const starts = await answerCommand(page, 'start_backtest', () => ({ body: 424251 }));
        const run = page.getByRole('button', { name: texts.run });
        await run.scrollIntoViewIfNeeded();
        const reply = page.waitForResponse((response) => response.url().endsWith('/__ipc/invoke/start_backtest'));
        await run.click();
        await until(() => starts.length > 0, { what: 'the start' });
        // The start's reply reaches the page before the run's event.
        await reply;
        await page.evaluate(([name, body]) => window.__appBridge.deliver({ event: name, payload: body }), [event, payload]);
        const alert = page.locator('.alert-error[role="alert"]');
        await alert.waitFor();
        assert.equal(await alert.textContent(), message);
        await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'alert');
        assert.equal(await focusedInView(alert), true);
        app.assertClean();
        await app.close();
      }
    });
  });

  describe(`clone and edit (${language})`, () => {
    it('carries the instrument, period and lot size, and lists only what the trader changed', async () => {
      const stored = await seedRun(host, toyota.instrument_id, {
        name: `Summer ${language}`, from_date: '2022-06-01', to_date: '2022-09-30', lot_size: 200,
      });
      const app = await openApp(browser, host, { route: `/backtest/${stored.backtest.id}`, locale: texts.locale });
      const { page } = app;
      await page.getByRole('button', { name: texts.clone }).click();
      await page.waitForURL((url) => url.pathname === '/backtest/new');
      await page.locator('.preview-value', { hasText: /^\d+$/ }).first().waitFor();
      // The instrument's label needs the instrument list, whose reply may come after the summary's.
      await until(async () => (await combobox(page).inputValue()) === '7203 - Toyota Motor', { what: 'the instrument' });
      assert.equal(await page.locator('input[type="date"]').first().inputValue(), '2022-06-01');
      assert.equal(await page.locator('input[type="date"]').nth(1).inputValue(), '2022-09-30');
      assert.equal(await field(page, texts.lotSize).inputValue(), '200');
      // The price summary arriving changes neither the period nor the lot size: nothing differs.
      await page.locator('.audit-panel:not([aria-busy])').waitFor();
      assert.equal(await page.locator('.clone-diff').count(), 0);
      await field(page, texts.shortPeriod).fill('10');
      await page.locator('.clone-diff li').first().waitFor();
      assert.deepEqual(await page.locator('.clone-diff li').allTextContents(), [texts.strategyDiff]);
      app.assertClean();
      await app.close();
    });
  });

  describe(`the audit panel (${language})`, () => {
    it('keeps its last findings, dimmed and marked, while the next audit runs, and Run stays where it was', async () => {
      const app = await openWith(texts, '7203', { clock: new Date('2024-06-03T09:00:00+09:00') });
      const { page } = app;
      await page.clock.pauseAt(new Date('2024-06-03T09:01:00+09:00'));
      await page.locator('.audit-panel:not([aria-busy])').waitFor();
      await page.getByText(texts.allPassed).waitFor();
      const run = page.getByRole('button', { name: texts.run });
      // Measured from the top of the form: the content area, not the window, scrolls.
      const offset = (button) => button.getBoundingClientRect().top - document.querySelector('.setup-main').getBoundingClientRect().top;
      const before = await run.evaluate(offset);
      await field(page, texts.initialCash).fill('9000000');
      const panel = page.locator('.audit-panel[aria-busy="true"]');
      await panel.waitFor();
      assert.equal(await panel.locator('.audit-updating').textContent(), ` ${texts.updating}`);
      assert.equal(await panel.getByText(texts.allPassed).count(), 1, 'the last findings stay');
      assert.ok(await panel.evaluate((element) => element.classList.contains('audit-panel-updating')));
      const during = await run.evaluate(offset);
      assert.equal(during, before, 'Run does not move');
      await page.clock.runFor(500);
      await page.locator('.audit-panel:not([aria-busy])').waitFor();
      app.assertClean();
      await app.close();
    });
  });

  describe(`the frame (${language})`, () => {
    it('keeps the shortcuts on a focused checkbox, not in a text field', async () => {
      const app = await openApp(browser, host, { route: '/backtest/new', locale: texts.locale });
      const { page } = app;
      const shortSelling = page.getByLabel(texts.allowShort);
      await shortSelling.focus();
      await page.keyboard.press('Shift+Slash');
      await page.getByRole('heading', { name: texts.help }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('heading', { name: texts.help }).waitFor({ state: 'detached' });
      const cash = field(page, texts.initialCash);
      await cash.focus();
      await page.keyboard.press('Control+Shift+H');
      await page.waitForTimeout(200);
      assert.equal(new URL(page.url()).pathname, '/backtest/new');
      await shortSelling.focus();
      await page.keyboard.press('Control+Shift+H');
      await page.waitForURL((url) => url.pathname === '/history');
      app.assertClean();
      await app.close();
    });

    it('shows an unknown address inside the layout, reports no crash and leads back to the dashboard', async () => {
      const app = await openApp(browser, host, { route: '/no/such/page', locale: texts.locale });
      const { page } = app;
      await page.getByRole('heading', { name: texts.notFound }).waitFor();
      assert.equal(await page.locator('.error-boundary-fallback').count(), 0);
      assert.equal(await page.locator('.sidebar').count(), 1);
      assert.match(await page.locator('.not-found p').textContent(), /\/no\/such\/page/);
      await page.getByRole('link', { name: texts.toDashboard }).click();
      await page.waitForURL((url) => url.pathname === '/');
      await page.getByRole('heading', { name: texts.dashboard, level: 2 }).waitFor();
      app.assertClean();
      await app.close();
    });
  });
}
