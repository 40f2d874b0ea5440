// The settings page in Chromium against the test host: the form's checks, Save and what it stores
// (with either call refused), the language kept or not across a reload, Reset, Browse through the
// dialog fake, the version, and the legal links through the opener fake.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  answerCommand, invoke, launchBrowser, openApp, recordedCalls, setDialogReply, startHost, until, watchCommand,
} from './ui_harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const button = (page, name) => page.getByRole('button', { name, exact: true });

async function openerUrls(host) {
  return (await recordedCalls(host)).filter((call) => call.command === 'plugin:opener|open_url').map((call) => call.args.url);
}

describe('settings', () => {
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
  });
  after(() => host?.stop());

  async function openSettings(options = {}) {
    const app = await openApp(browser, host, { route: '/settings', ...options });
    await app.page.getByRole('button', { name: /^(Save Settings|設定を保存)$/ }).waitFor();
    return app;
  }
  const field = (page, label) => page.getByLabel(label, { exact: true });
  const toastText = async (page, kind) => {
    const toast = page.locator(`.toast.toast-${kind}`).last();
    await toast.waitFor();
    return toast.locator('span').first().textContent();
  };

  it('refuses 0.1001 under its field with the validation toast and sends nothing', async () => {
    const app = await openSettings();
    const { page } = app;
    const saves = await watchCommand(page, 'save_settings');
    const consents = await watchCommand(page, 'set_sentry_consent');
    const rate = field(page, 'Default Commission Rate');
    await rate.fill('0.1001');
    await button(page, 'Save Settings').click();
    assert.equal(await toastText(page, 'error'), 'There are validation errors');
    assert.equal(await rate.getAttribute('aria-invalid'), 'true');
    assert.equal(await rate.getAttribute('class'), 'input-error');
    const describedBy = await rate.getAttribute('aria-describedby');
    assert.equal(await page.locator(`[id="${describedBy}"]`).textContent(), 'Commission rate must be between 0 and 0.1 (10%)');
    assert.equal(await page.locator('.field-error').count(), 1);
    assert.deepEqual([saves, consents], [[], []]);

    // The bounds are inclusive: 0.1 passes and the error goes with the next Save.
    await rate.fill('0.1');
    await button(page, 'Save Settings').click();
    assert.equal(await toastText(page, 'success'), 'Settings saved');
    assert.equal(await page.locator('.field-error').count(), 0);
    assert.equal(saves.length, 1);
    assert.equal(saves[0].settings.default_commission_rate, '0.1');
    app.assertClean();
    await app.close();
  });

  it('sends the share count as a number with FixedShares, the consent beside it, and shows the stored values again', async () => {
    const app = await openSettings();
    const { page } = app;
    const saves = await watchCommand(page, 'save_settings');
    const consents = await watchCommand(page, 'set_sentry_consent');
    await field(page, 'Default Commission Rate').fill('0.002');
    await field(page, 'Default Sizing Type').selectOption('FixedShares');
    await field(page, 'Default Fixed Shares').fill('300');
    await field(page, 'Default Initial Capital').fill('5000000');
    await field(page, 'Export Folder').fill('   ');
    await page.getByRole('switch', { name: 'Send Error Reports' }).uncheck();
    await button(page, 'Save Settings').click();
    assert.equal(await toastText(page, 'success'), 'Settings saved');
    assert.deepEqual(saves, [{
      settings: {
        default_commission_rate: '0.002', default_commission_minimum: '0', default_slippage_rate: '0.001',
        default_sizing_type: 'FixedShares', default_fixed_shares: 300, default_fixed_amount: null,
        default_initial_cash: '5000000', export_directory: null,
      },
    }]);
    assert.deepEqual(consents, [{ enabled: false }]);
    await app.close();

    const again = await openSettings();
    const p = again.page;
    assert.equal(await field(p, 'Default Commission Rate').inputValue(), '0.002');
    assert.equal(await field(p, 'Default Sizing Type').inputValue(), 'FixedShares');
    assert.equal(await field(p, 'Default Fixed Shares').inputValue(), '300');
    assert.equal(await field(p, 'Default Initial Capital').inputValue(), '5000000');
    assert.equal(await p.getByRole('switch', { name: 'Send Error Reports' }).isChecked(), false);
    assert.equal(await field(p, 'Default Fixed Amount').count(), 0, 'only the field of the chosen sizing');
    again.assertClean();
    await again.close();
    await invoke(host, 'set_sentry_consent', { enabled: true });
  });

  // A comma is no decimal point for the script's number conversion: "0,1" would be read as nothing at
  // all. The page refuses it under the field, in either language, and sends nothing.
  for (const [locale, label, save, expected, required] of [
    ['en-US', 'Default Commission Rate', 'Save Settings', 'Write the number without commas, with a point for decimals (0.1, not 0,1)', 'Please enter a value'],
    ['ja-JP', 'デフォルト手数料率', '設定を保存', '数値はカンマを使わず、小数点はピリオドで入力してください（0,1 ではなく 0.1）', '値を入力してください'],
  ]) {
    it(`refuses a comma decimal under its field (${locale})`, async () => {
      const app = await openSettings({ locale });
      const { page } = app;
      const saves = await watchCommand(page, 'save_settings');
      const rate = field(page, label);
      await rate.fill('0,1');
      assert.equal(await rate.inputValue(), '0,1', 'the text stays as typed');
      await button(page, save).click();
      const describedBy = await rate.getAttribute('aria-describedby');
      assert.equal(await page.locator(`[id="${describedBy}"]`).textContent(), expected);
      await rate.fill('');
      await button(page, save).click();
      assert.equal(await page.locator(`[id="${describedBy}"]`).textContent(), required);
      assert.deepEqual(saves, []);
      app.assertClean();
      await app.close();
    });
  }

  it('a native refusal of the settings shows the failure and stores no language', async () => {
    const app = await openSettings({ locale: 'ja-JP' });
    const { page } = app;
    await answerCommand(page, 'save_settings', () => ({ status: 400, body: 'Invalid decimal' }));
    await field(page, '表示言語').selectOption('en');
    await button(page, 'Save Settings').click();
    assert.equal(await toastText(page, 'error'), 'Failed to save settings');
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvatro-lang')), null);
    assert.equal(await button(page, 'Save Settings').isEnabled(), true);
    app.assertClean();
    await app.close();
  });

  it('a refused consent fails the Save though the settings were stored, and stores no language', async () => {
    const app = await openSettings({ locale: 'ja-JP' });
    const { page } = app;
    const saves = await watchCommand(page, 'save_settings');
    await answerCommand(page, 'set_sentry_consent', () => ({ status: 400, body: 'A database error occurred' }));
    await field(page, '表示言語').selectOption('en');
    await field(page, 'Default Initial Capital').fill('7000000');
    await button(page, 'Save Settings').click();
    assert.equal(await toastText(page, 'error'), 'Failed to save settings');
    assert.equal(saves.length, 1, 'both were sent together');
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvatro-lang')), null);
    assert.equal((await invoke(host, 'get_settings')).default_initial_cash, '7000000', 'what the other call stored stays');
    app.assertClean();
    await app.close();
  });

  it('English and Save survive a reload; so does the header button\'s choice', async () => {
    const app = await openSettings({ locale: 'ja-JP' });
    const { page } = app;
    assert.equal(await page.locator('h2.page-title').textContent(), '設定');
    await field(page, '表示言語').selectOption('en');
    assert.equal(await page.locator('h2.page-title').textContent(), 'Settings', 'the language switches at once');
    await button(page, 'Save Settings').click();
    assert.equal(await toastText(page, 'success'), 'Settings saved');
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvatro-lang')), 'en');
    await page.reload();
    await button(page, 'Save Settings').waitFor();
    assert.equal(await page.locator('h2.page-title').textContent(), 'Settings');

    // The header's button switches back to Japanese and keeps it.
    await page.locator('.lang-toggle').click();
    assert.equal(await page.locator('h2.page-title').textContent(), '設定');
    await page.reload();
    await button(page, '設定を保存').waitFor();
    assert.equal(await page.locator('h2.page-title').textContent(), '設定');
    app.assertClean();
    await app.close();
  });

  it('Reset puts the defaults, the consent and the system language back and stores nothing', async () => {
    const app = await openSettings({ locale: 'ja-JP', storage: { 'kelvatro-lang': 'en' } });
    const { page } = app;
    const saves = await watchCommand(page, 'save_settings');
    await field(page, 'Default Slippage Rate').fill('0.01');
    await field(page, 'Default Sizing Type').selectOption('FixedAmount');
    await field(page, 'Export Folder').fill('/tmp');
    await page.getByRole('switch', { name: 'Send Error Reports' }).uncheck();
    await button(page, 'Reset to Defaults').click();
    assert.equal(await toastText(page, 'info'), 'デフォルト値に戻しました（保存はまだです）');
    assert.equal(await page.locator('h2.page-title').textContent(), '設定');
    assert.equal(await field(page, 'デフォルトスリッページ率').inputValue(), '0.001');
    assert.equal(await field(page, 'デフォルトのサイジング方式').inputValue(), 'AllIn');
    assert.equal(await field(page, '保存先フォルダ').inputValue(), '');
    assert.equal(await page.getByRole('switch').isChecked(), true);
    assert.deepEqual(saves, []);
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvatro-lang')), 'en');
    app.assertClean();
    await app.close();
  });

  it('Browse fills the folder from the dialog and a cancel leaves it; the version reads 1.0.0; the legal links open', async () => {
    const app = await openSettings();
    const { page } = app;
    const folder = field(page, 'Export Folder');
    await until(async () => (await page.locator('.summary-list dd').textContent()) === '1.0.0', { what: 'the version' });

    await setDialogReply(host, '/srv/kelvatro exports');
    await button(page, 'Browse...').click();
    await until(async () => (await folder.inputValue()) === '/srv/kelvatro exports', { what: 'the chosen folder' });
    await setDialogReply(host, null);
    await button(page, 'Browse...').click();
    await until(async () => (await recordedCalls(host)).filter((c) => c.command === 'plugin:dialog|open').length === 2,
      { what: 'the second dialog' });
    assert.equal(await folder.inputValue(), '/srv/kelvatro exports');
    const dialogs = (await recordedCalls(host)).filter((c) => c.command === 'plugin:dialog|open');
    assert.deepEqual(dialogs.map(({ args: { options } }) => [options.directory, options.multiple]), [[true, false], [true, false]]);

    // Each link, its call waited for before the next, opens its own page.
    for (const [name, pathname] of [
      ['Terms of Service', '/en/terms/'],
      ['Privacy Policy', '/en/privacy/'],
      ['Legal Notice (Specified Commercial Transactions Act)', '/en/legal/'],
      ['User Manual', '/manual'],
    ]) {
      const before = (await openerUrls(host)).length;
      await button(page, name).click();
      await until(async () => (await openerUrls(host)).length === before + 1, { what: `the opener call of ${name}` });
      assert.equal(new URL((await openerUrls(host))[before]).pathname, pathname, name);
    }
    app.assertClean();
    await app.close();
  });

  it('a failed load shows its toast and keeps the defaults; a failed dialog shows its toast', async () => {
    const app = await openApp(browser, host, {
      route: '/settings',
      beforeLoad: async (page) => {
        await answerCommand(page, 'get_settings', () => ({ status: 400, body: 'A database error occurred' }));
        await answerCommand(page, 'plugin:dialog|open', () => ({ status: 400, body: 'dialog refused' }));
      },
    });
    const { page } = app;
    assert.equal(await toastText(page, 'error'), 'Failed to load settings');
    assert.equal(await field(page, 'Default Initial Capital').inputValue(), '10000000');
    await button(page, 'Browse...').click();
    await until(async () => (await page.locator('.toast.toast-error').count()) === 2, { what: 'the dialog toast' });
    assert.equal(await page.locator('.toast.toast-error span').last().textContent(), 'Failed to open folder picker');
    app.assertClean();
    await app.close();
  });
});
