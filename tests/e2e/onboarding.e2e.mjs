// The first-run page in Chromium against the test host: the onboarding steps and Start's order of
// calls, a refused consent, the language button in both languages and the legal links through the
// opener fake, and the theme of the page opened directly.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answerCommand, invoke, launchBrowser, openApp, recordedCalls, startHost, until, watchCommand } from './ui_harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const pathOf = (page) => new URL(page.url()).pathname;
const button = (page, name) => page.getByRole('button', { name, exact: true });
const heading = (page) => page.locator('.onboarding-step h2');

// Records the order in which the page sends the given commands; the calls go through.
async function recordOrder(page, commands) {
  const order = [];
  for (const command of commands) {
    await page.route(`**/__ipc/invoke/${encodeURIComponent(command)}`, async (route) => {
      order.push({ command, args: JSON.parse(route.request().postData() ?? '{}') });
      await route.continue();
    });
  }
  return order;
}

async function openerUrls(host) {
  return (await recordedCalls(host)).filter((call) => call.command === 'plugin:opener|open_url').map((call) => call.args.url);
}

describe('first run', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  it('a refused consent keeps the last step and sends no onboarding mark', async () => {
    const app = await openApp(browser, host, { route: '/onboarding' });
    const { page } = app;
    const consentCalls = await answerCommand(page, 'set_sentry_consent', () => ({ status: 400, body: 'A database error occurred' }));
    const marks = await watchCommand(page, 'complete_onboarding');
    await page.getByLabel('I agree to the above terms of service').check();
    await page.getByLabel('I understand that I must use price data that I have legitimately obtained').check();
    await button(page, 'Next').click();
    await button(page, 'Next').click();
    await button(page, 'Get Started').click();
    await until(() => consentCalls.length === 1, { what: 'the consent call' });
    // Start comes back, silently, and the user is still on the last step.
    await until(async () => button(page, 'Get Started').isEnabled(), { what: 'Start enabled again' });
    assert.equal(await heading(page).textContent(), 'Data Storage and Privacy');
    assert.equal(pathOf(page), '/onboarding');
    assert.equal(await page.locator('.toast').count(), 0);
    assert.deepEqual(marks, []);
    assert.equal(await invoke(host, 'check_onboarding'), false);
    app.assertClean();
    await app.close();
  });

  it('"/" leads to the steps; Start with the consent off stores it before the mark and opens the dashboard', async () => {
    const app = await openApp(browser, host, { route: '/' });
    const { page } = app;
    await page.waitForURL((url) => url.pathname === '/onboarding');
    const order = await recordOrder(page, ['set_sentry_consent', 'complete_onboarding']);
    const next = button(page, 'Next');
    const agree = page.getByLabel('I agree to the above terms of service');
    const responsible = page.getByLabel('I understand that I must use price data that I have legitimately obtained');

    assert.equal(await page.locator('h1.onboarding-app-title').textContent(), 'Kelvatro');
    assert.equal(await page.locator('.onboarding-subtitle').textContent(), 'Backtesting Tool');
    assert.equal(await heading(page).textContent(), 'Terms of Service');
    assert.equal(await next.isDisabled(), true);
    await agree.check();
    assert.equal(await next.isDisabled(), true, 'one box is not enough');
    await responsible.check();
    assert.equal(await next.isEnabled(), true);
    await next.click();

    assert.equal(await heading(page).textContent(), 'Supported Data Sources');
    assert.deepEqual(await page.locator('.onboarding-sources li').allTextContents(), [
      'SBI HYPER SBI 2', 'Rakuten MarketSpeed II', 'Yahoo! Finance VIP Club', 'Investing.com', 'Yahoo Finance (US)',
      'Custom CSV (flexible column mapping)',
    ]);
    assert.deepEqual(await page.locator('.onboarding-step-dot').evaluateAll((dots) => dots.map((dot) => dot.className)),
      ['onboarding-step-dot completed', 'onboarding-step-dot active', 'onboarding-step-dot']);
    await button(page, 'Back').click();
    // The boxes kept their ticks; clearing one on the way back disables Next again.
    assert.equal(await agree.isChecked(), true);
    assert.equal(await responsible.isChecked(), true);
    assert.equal(await next.isEnabled(), true);
    await responsible.uncheck();
    assert.equal(await next.isDisabled(), true);
    await responsible.check();
    await next.click();
    await next.click();

    assert.equal(await heading(page).textContent(), 'Data Storage and Privacy');
    const consent = page.getByRole('switch', { name: 'Send Error Reports' });
    assert.equal(await consent.isChecked(), true, 'error reports are on by default');
    await consent.uncheck();
    await button(page, 'Back').click();
    await next.click();
    assert.equal(await consent.isChecked(), false, 'the choice survives Back and Next');
    await button(page, 'Get Started').click();

    await page.waitForURL((url) => url.pathname === '/dashboard');
    await page.locator('.sidebar').waitFor();
    assert.deepEqual(order, [
      { command: 'set_sentry_consent', args: { enabled: false } },
      { command: 'complete_onboarding', args: {} },
    ]);
    assert.equal(await invoke(host, 'get_sentry_consent'), false);
    assert.equal(await invoke(host, 'check_onboarding'), true);

    await page.reload();
    await page.locator('.sidebar').waitFor();
    assert.equal(pathOf(page), '/dashboard', 'a reload stays on the dashboard');
    app.assertClean();
    await app.close();
  });
});

describe('onboarding in both languages', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  it('shows the first step in Japanese on ja-JP and in English after its language button, kept for the next start', async () => {
    const app = await openApp(browser, host, { route: '/onboarding', locale: 'ja-JP' });
    const { page } = app;
    const toggle = page.locator('.onboarding-lang-toggle');
    assert.equal(await heading(page).textContent(), '利用規約への同意');
    assert.equal(await page.getByLabel('上記の利用規約に同意します').count(), 1);
    assert.equal(await toggle.textContent(), 'EN');
    await toggle.click();
    assert.equal(await heading(page).textContent(), 'Terms of Service');
    assert.equal(await page.getByLabel('I agree to the above terms of service').count(), 1);
    assert.equal(await toggle.textContent(), 'JA');
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvatro-lang')), 'en', 'the choice is stored');

    // The terms and privacy links open the English pages in the system browser, not in the page.
    // Each link, its call waited for before the next, opens its own page.
    for (const [name, ending] of [['Terms of Service', /\/en\/terms\/$/], ['Privacy Policy', /\/en\/privacy\/$/]]) {
      const before = (await openerUrls(host)).length;
      await page.getByRole('link', { name }).click();
      await until(async () => (await openerUrls(host)).length === before + 1, { what: `the opener call of ${name}` });
      assert.match((await openerUrls(host))[before], ending, name);
    }
    assert.equal(pathOf(page), '/onboarding');

    await page.reload();
    await heading(page).waitFor();
    assert.equal(await heading(page).textContent(), 'Terms of Service', 'a reload starts in the chosen language');
    app.assertClean();
    await app.close();
  });
});

describe('the onboarding page opened directly', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  it('takes the stored theme, else the system\'s, as the layout would', async () => {
    for (const [colorScheme, storage, theme] of [['dark', {}, 'dark'], ['dark', { 'kelvatro-theme': 'light' }, 'light'], ['light', {}, 'light']]) {
      const app = await openApp(browser, host, { route: '/onboarding', colorScheme, storage });
      assert.equal(await app.page.evaluate(() => document.documentElement.dataset.theme), theme, `${colorScheme} ${JSON.stringify(storage)}`);
      app.assertClean();
      await app.close();
    }
  });
});
