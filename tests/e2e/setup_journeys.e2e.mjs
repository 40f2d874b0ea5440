// The setup screen's journeys in both languages, in Chromium against the test host: the sizing that
// periodic buy imposed given back when the strategy changes, with the summary beside Run naming it and
// the costs, validity, short selling and benchmark; a period reaching past the data named with the
// data's own first and last day, and the preview counting the period's bars; a start refused by the
// native side leaving no run in the history, and a stored run without results named in the page's
// language on its result page; a Cancel that reaches a finished run said on its result
// page; leaving a changed setup or settings form asking first (sidebar, Back); and screenshots of the
// summary in both languages and themes at 1200 and 768 px and of the question before leaving.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { runRequest } from './result_runs.mjs';
import { answerCommand, importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost, until } from './ui_harness.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'setup-journeys');

let browser;
let host;
let toyota;
before(async () => {
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  toyota = await importPrices(host, '7203', jpPriceCsv({ days: 300 }), { name: 'Toyota Motor' });
  await importPrices(host, '1306', jpPriceCsv({ days: 300 }), { name: 'TOPIX ETF' });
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
    cancel: 'Cancel',
    strategyType: 'Strategy Type',
    sizing: 'Position Sizing',
    name: 'Backtest Name (auto-generated if empty)',
    benchmark: 'Benchmark',
    imposed: 'Fixed Amount: ¥1,000,000 (set for Periodic Buy)',
    allIn: 'All-In',
    commission: '0.1% (minimum ¥0)',
    orderType: 'Order Type',
    validity: '1 days',
    short: 'Disabled',
    benchmarkNone: 'None',
    beyond: (first, last) => `The period reaches beyond the data: this instrument's prices run from ${first} to ${last}`,
    noResults: (name) => `The backtest "${name}" has no results: its status is Failed.`,
    refused: 'The backtest could not be started: Insufficient data: 13 bars available but 26 required. Import more data or change strategy.',
    tooLate: 'The backtest had already finished when the cancel arrived; its completed results are shown',
    leaveTitle: 'Discard what you entered?',
    stay: 'Stay on this page',
    discard: 'Discard and leave',
    settingsCash: 'Default Initial Capital',
    saveSettings: 'Save Settings',
  },
  ja: {
    locale: 'ja-JP',
    run: 'バックテスト実行',
    cancel: '中止',
    strategyType: '戦略タイプ',
    sizing: 'ポジションサイジング',
    name: 'バックテスト名（空欄で自動生成）',
    benchmark: 'ベンチマーク',
    imposed: '固定金額 ¥1,000,000（定期買付のため）',
    allIn: '全額投入',
    commission: '0.1%（最低 ¥0）',
    orderType: '注文方法',
    validity: '1日',
    short: '無効',
    benchmarkNone: 'なし',
    beyond: (first, last) => `期間がデータの範囲を超えています。この銘柄のデータは${first}から${last}までです`,
    noResults: (name) => `バックテスト「${name}」には結果がありません（状態: 失敗）。`,
    refused: 'バックテストを開始できませんでした: データ不足: 13件のデータに対して最低26件必要です。より多くのデータをインポートするか、戦略を変更してください。',
    tooLate: 'キャンセルが届いたときにはバックテストは完了していました。完了した結果を表示しています',
    leaveTitle: '入力内容を破棄しますか？',
    stay: 'このページに留まる',
    discard: '破棄して移動',
    settingsCash: 'デフォルト初期資金',
    saveSettings: '設定を保存',
  },
};

const combobox = (page) => page.locator('input[role="combobox"]');
const summaryLine = (page, name) => page.locator(`.setup-summary dd[data-summary="${name}"]`);
const dates = (page) => page.locator('input[type="date"]');
const leaveDialog = (page) => page.getByRole('alertdialog');

async function openWith(texts, code = '7203', options = {}) {
  const app = await openApp(browser, host, { route: '/backtest/new', locale: texts.locale, ...options });
  await takeInstrument(app.page, code);
  return app;
}

async function takeInstrument(page, code) {
  await combobox(page).fill(code);
  const option = page.getByRole('listbox').getByRole('option').filter({ hasText: new RegExp(`^${code} - `) });
  await option.waitFor();
  await option.dispatchEvent('mousedown');
  await page.waitForFunction(() => document.querySelectorAll('input[type="date"]')[1]?.value !== '');
  await page.locator('.audit-panel:not([aria-busy])').waitFor();
}

async function setPeriod(page, from, to) {
  await dates(page).nth(0).fill(from);
  await dates(page).nth(1).fill(to);
  await dates(page).nth(1).blur();
}

// Records the replies of `command` as they pass from the host to the page.
async function recordReplies(page, command) {
  const replies = [];
  await page.route(`**/__ipc/invoke/${command}`, async (route) => {
    const response = await route.fetch();
    replies.push(JSON.parse(await response.text()));
    await route.fulfill({ response });
  });
  return replies;
}

const storedRuns = async () => (await invoke(host, 'list_backtests')).map((run) => `${run.name} ${run.status}`);

for (const [language, texts] of Object.entries(TEXTS)) {
  describe(`sizing and the summary beside Run (${language})`, () => {
    it('gives the all-in back once periodic buy is gone, and the summary names what the run is given', async () => {
      const app = await openWith(texts);
      const { page } = app;
      const sizing = page.getByLabel(texts.sizing);
      assert.equal(await sizing.inputValue(), 'AllIn');
      assert.equal(await summaryLine(page, 'Commission').textContent(), texts.commission);
      // The validity days bind only an order that waits for its price: no line for a market order.
      assert.equal(await summaryLine(page, 'Validity').count(), 0);
      await page.getByLabel(texts.orderType, { exact: true }).selectOption('Limit');
      assert.equal(await summaryLine(page, 'Validity').textContent(), texts.validity);
      await page.getByLabel(texts.orderType, { exact: true }).selectOption('Market');
      assert.equal(await summaryLine(page, 'Validity').count(), 0);
      assert.equal(await summaryLine(page, 'Short').textContent(), texts.short);
      assert.equal(await summaryLine(page, 'Benchmark').textContent(), texts.benchmarkNone);

      await page.getByLabel(texts.strategyType).selectOption('PeriodicBuy');
      assert.equal(await sizing.inputValue(), 'FixedAmount');
      assert.equal(await summaryLine(page, 'Sizing').textContent(), texts.imposed);
      await page.getByLabel(texts.strategyType).selectOption('MovingAverageCross');
      assert.equal(await sizing.inputValue(), 'AllIn');
      assert.equal(await summaryLine(page, 'Sizing').textContent(), texts.allIn);

      await page.getByLabel(texts.benchmark).selectOption({ label: '1306 - TOPIX ETF' });
      assert.equal(await summaryLine(page, 'Benchmark').textContent(), '1306 - TOPIX ETF');
      app.assertClean();
      await app.close();
    });
  });

  describe(`the period against the data (${language})`, () => {
    it('names the data\'s first and last day for a period beyond them, and counts the period\'s bars', async () => {
      const app = await openApp(browser, host, { route: '/backtest/new', locale: texts.locale });
      const { page } = app;
      const audits = await recordReplies(page, 'audit_backtest');
      await takeInstrument(page, '7203');
      const [first, last] = toyota.date_range;
      await setPeriod(page, '2000-01-01', '2030-12-31');
      const beyond = page.locator('.audit-finding', { hasText: texts.beyond(first, last) });
      await beyond.waitFor();
      assert.ok(await beyond.evaluate((element) => element.classList.contains('text-warning-ochre')));

      // 2022-01-04 to 2022-02-01: 21 weekdays of the 300.
      await setPeriod(page, '2022-01-04', '2022-02-01');
      await page.locator('.audit-panel:not([aria-busy])').waitFor();
      await until(async () => (await page.locator('.preview-value').allTextContents()).includes('21'), { what: 'the period\'s count' });
      assert.equal(audits.at(-1).price_count, 21);
      assert.ok(!(await page.locator('.preview-value').allTextContents()).includes('300'));
      assert.equal(await beyond.count(), 0);
      app.assertClean();
      await app.close();
    });
  });

  describe(`a refused start (${language})`, () => {
    it('shows the refusal in the page\'s language and leaves no run in the history', async () => {
      const app = await openWith(texts);
      const { page } = app;
      // The audit passes the period, so that Run reaches the native side's own check of the bars.
      await answerCommand(page, 'audit_backtest', () => ({ body: { findings: [], can_execute: true, price_count: 13 } }));
      await setPeriod(page, '2022-01-04', '2022-01-20');
      await page.locator('.audit-panel:not([aria-busy])').waitFor();
      const before = await storedRuns();
      await page.getByRole('button', { name: texts.run }).click();
      const alert = page.locator('.alert-error[role="alert"]', { hasText: texts.refused });
      await alert.waitFor();
      assert.deepEqual(await storedRuns(), before);
      app.assertClean();
      await app.close();
    });
  });

  describe(`a stored run without results (${language})`, () => {
    it('says on its result page, in the page\'s language, that the run has no results and why', async () => {
      // The synchronous run keeps the row of a refused run, marked failed.
      const name = `Too short ${language}`;
      await assert.rejects(invoke(host, 'run_backtest', { request: runRequest(toyota.instrument_id, { name, from_date: '2022-01-04', to_date: '2022-01-20' }) }));
      const failed = (await invoke(host, 'list_backtests')).find((run) => run.name === name);
      assert.equal(failed?.status, 'Failed');
      const app = await openApp(browser, host, { route: `/backtest/${failed.id}`, locale: texts.locale });
      const { page } = app;
      await page.locator('.alert-error', { hasText: texts.noResults(name) }).waitFor();
      app.assertClean();
      await app.close();
    });
  });

  describe(`a cancel that comes too late (${language})`, () => {
    it('opens the completed run with a word that the cancel reached it finished', async () => {
      const app = await openApp(browser, host, { route: '/backtest/new', locale: texts.locale });
      const { page } = app;
      // The start goes to the host at once; its reply waits until the run has finished there.
      let releaseReply;
      const replyHeld = new Promise((resolve) => (releaseReply = resolve));
      let startedOnHost = false;
      await page.route('**/__ipc/invoke/start_backtest', async (route) => {
        const response = await route.fetch();
        startedOnHost = true;
        await replyHeld;
        await route.fulfill({ response });
      });
      await takeInstrument(page, '7203');
      const name = `Late cancel ${language}`;
      await page.getByLabel(texts.name).fill(name);
      await page.locator('.audit-panel:not([aria-busy])').waitFor();
      await page.getByRole('button', { name: texts.run }).click();
      await until(() => startedOnHost, { what: 'the start on the host' });
      await until(async () => (await storedRuns()).includes(`${name} Completed`), { what: 'the run completed on the host' });
      await page.getByRole('button', { name: texts.cancel, exact: true }).click();
      releaseReply();
      const notice = page.locator('[data-notice="cancel-too-late"]');
      await notice.waitFor();
      assert.equal(await notice.textContent(), texts.tooLate);
      assert.match(new URL(page.url()).pathname, /^\/backtest\/\d+$/);
      assert.equal(await page.locator('.page-title').textContent(), name);
      app.assertClean();
      await app.close();
    });
  });

  describe(`leaving a changed form (${language})`, () => {
    it('asks before a sidebar link or Back leaves a changed setup, keeps it on Stay and leaves on Discard', async () => {
      const app = await openApp(browser, host, { route: '/', locale: texts.locale });
      const { page } = app;
      await page.locator('.sidebar-nav a[href="/backtest/new"]').click();
      await combobox(page).waitFor();
      // Nothing changed: the sidebar leaves without a question.
      await page.locator('.sidebar-nav a[href="/history"]').click();
      await page.waitForURL(/\/history$/);
      assert.equal(await leaveDialog(page).count(), 0);
      await page.locator('.sidebar-nav a[href="/backtest/new"]').click();
      await page.getByLabel(texts.name).fill('Typed, not run');

      await page.locator('.sidebar-nav a[href="/history"]').click();
      await leaveDialog(page).waitFor();
      assert.equal(await leaveDialog(page).getByRole('heading').textContent(), texts.leaveTitle);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), texts.stay);
      await page.keyboard.press('Escape');
      await leaveDialog(page).waitFor({ state: 'detached' });
      assert.match(page.url(), /\/backtest\/new$/);
      assert.equal(await page.getByLabel(texts.name).inputValue(), 'Typed, not run');
      // The sidebar shows the page that stayed, not the link that was held.
      assert.equal(await page.locator('.sidebar-nav a[aria-current="page"]').getAttribute('href'), '/backtest/new');

      await page.goBack();
      await leaveDialog(page).waitFor();
      await leaveDialog(page).getByRole('button', { name: texts.stay }).click();
      await leaveDialog(page).waitFor({ state: 'detached' });
      assert.match(page.url(), /\/backtest\/new$/);
      assert.equal(await page.getByLabel(texts.name).inputValue(), 'Typed, not run');

      // Tab keeps to the dialog's two buttons.
      await page.locator('.sidebar-nav a[href="/history"]').click();
      await leaveDialog(page).waitFor();
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), texts.discard);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), texts.stay);
      await leaveDialog(page).getByRole('button', { name: texts.discard }).click();
      await page.waitForURL(/\/history$/);
      app.assertClean();
      await app.close();
    });

    it('asks before unsaved settings are left, and not once they are saved', async () => {
      const app = await openApp(browser, host, { route: '/settings', locale: texts.locale });
      const { page } = app;
      const cash = page.getByLabel(texts.settingsCash);
      await cash.waitFor();
      const stored = await cash.inputValue();
      await cash.fill('12000000');
      await page.locator('.sidebar-nav a[href="/"]').click();
      await leaveDialog(page).waitFor();
      await leaveDialog(page).getByRole('button', { name: texts.stay }).click();
      assert.match(page.url(), /\/settings$/);
      assert.equal(await cash.inputValue(), '12000000');

      await cash.fill(stored);
      await page.getByRole('button', { name: texts.saveSettings }).click();
      await page.locator('.toast').first().waitFor();
      await page.locator('.sidebar-nav a[href="/"]').click();
      await page.waitForURL((url) => url.pathname === '/');
      assert.equal(await leaveDialog(page).count(), 0);
      app.assertClean();
      await app.close();
    });
  });
}

describe('screenshots', () => {
  it('keeps the summary beside Run in both languages and themes at 1200 and 768 px', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    for (const width of [1200, 768]) {
      for (const colorScheme of ['light', 'dark']) {
        for (const [language, texts] of Object.entries(TEXTS)) {
          const app = await openWith(texts, '7203', { colorScheme, viewport: { width, height: 900 } });
          const { page } = app;
          await page.getByLabel(texts.strategyType).selectOption('PeriodicBuy');
          await page.getByLabel(texts.benchmark).selectOption({ label: '1306 - TOPIX ETF' });
          await page.locator('.audit-panel:not([aria-busy])').waitFor();
          await page.getByRole('button', { name: texts.run }).scrollIntoViewIfNeeded();
          const file = (what) => path.join(ARTIFACTS, `setup-${what}-${width}-${colorScheme}-${language}.png`);
          await page.screenshot({ path: file('run-area') });
          await page.locator('.setup-summary').screenshot({ path: file('summary') });
          app.assertClean();
          await app.close();
        }
      }
    }
  });

  it('keeps the question before leaving a changed setup in both languages and themes', async () => {
    for (const colorScheme of ['light', 'dark']) {
      for (const [language, texts] of Object.entries(TEXTS)) {
        const app = await openApp(browser, host, { route: '/backtest/new', locale: texts.locale, colorScheme });
        const { page } = app;
        await page.getByLabel(texts.name).fill('Typed, not run');
        await page.locator('.sidebar-nav a[href="/history"]').click();
        await leaveDialog(page).waitFor();
        await page.screenshot({ path: path.join(ARTIFACTS, `setup-leave-${colorScheme}-${language}.png`), animations: 'disabled' });
        app.assertClean();
        await app.close();
      }
    }
  });
});
