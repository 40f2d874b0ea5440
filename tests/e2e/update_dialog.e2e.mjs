// The update dialog in Chromium against the test host, whose real updater is pointed at a manifest
// and a package this test serves and signs on 127.0.0.1 (update_fixtures.mjs): the silent check at
// start offers it, Skip holds while the layout stays, the settings page's check, Install with its
// restart, and a tampered package that must not look like nothing happened.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { holdCommand, invoke, launchBrowser, openApp, recordedCalls, startHost, until, watchCommand } from './ui_harness.mjs';
import { makeMinisignKey, offerUpdate, setUpdaterSource, startUpdateServer } from './update_fixtures.mjs';

const key = makeMinisignKey();
const packageBytes = randomBytes(32 * 1024);

let host;
let server;
let browser;
before(async () => {
  host = await startHost();
  await invoke(host, 'complete_onboarding');
  server = await startUpdateServer();
  await setUpdaterSource(host, `${server.origin}/latest.json`, key.publicFile);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await host?.stop();
});

const dialog = (page) => page.getByRole('dialog', { name: 'Update Available' });
const button = (scope, name) => scope.getByRole('button', { name, exact: true });
const commandsRecorded = async (command) => (await recordedCalls(host)).filter((call) => call.command === command);

describe('the offer at start', () => {
  it('shows the version and the notes as plain text; outside clicks and Escape keep it; Skip holds while the layout stays', async () => {
    offerUpdate(server, key, { notes: '<b>x</b>\nsecond line', signed: packageBytes });
    let checks;
    const app = await openApp(browser, host, {
      route: '/',
      beforeLoad: async (page) => {
        checks = await watchCommand(page, 'plugin:updater|check');
      },
    });
    const { page } = app;
    const offer = dialog(page);
    await offer.waitFor();
    assert.equal(await offer.getAttribute('aria-modal'), 'true');
    assert.equal(await offer.locator('p').first().textContent(), 'Version 1.0.1 is available');
    assert.equal(await offer.locator('pre').textContent(), '<b>x</b>\nsecond line');
    assert.equal(await offer.locator('pre b').count(), 0, 'the notes are never markup');
    await until(async () => button(offer, 'Skip').evaluate((el) => el === document.activeElement), { what: 'focus on Skip' });

    await page.keyboard.press('Escape');
    await page.mouse.click(20, 20);
    assert.equal(await offer.isVisible(), true);
    // Tab stays on the dialog's two buttons.
    await page.keyboard.press('Tab');
    assert.equal(await button(offer, 'Install and Restart').evaluate((el) => el === document.activeElement), true);
    await page.keyboard.press('Tab');
    assert.equal(await button(offer, 'Skip').evaluate((el) => el === document.activeElement), true);

    await button(offer, 'Skip').click();
    assert.equal(await offer.count(), 0);
    await page.locator('.sidebar-nav a[href="/settings"]').click();
    await page.waitForURL((url) => url.pathname === '/settings');
    await page.locator('.sidebar-nav a[href="/"]').click();
    await page.waitForURL((url) => url.pathname === '/');
    assert.equal(await offer.count(), 0, 'the layout stayed: no new check, no new offer');
    assert.equal(checks.length, 1);
    app.assertClean();
    await app.close();
  });

  it('shows no notes block for an update without notes', async () => {
    offerUpdate(server, key, { signed: packageBytes });
    const app = await openApp(browser, host, { route: '/' });
    const offer = dialog(app.page);
    await offer.waitFor();
    assert.equal(await offer.locator('.update-notes').count(), 0);
    app.assertClean();
    await app.close();
  });
});

describe('installing', () => {
  it('Install downloads, verifies and installs the package, then restarts', async () => {
    offerUpdate(server, key, { notes: 'Faster imports', signed: packageBytes });
    const installsBefore = (await commandsRecorded('plugin:updater|install')).length;
    const restartsBefore = (await commandsRecorded('plugin:process|restart')).length;
    const app = await openApp(browser, host, { route: '/' });
    const { page } = app;
    const offer = dialog(page);
    await offer.waitFor();
    await button(offer, 'Install and Restart').click();
    await until(async () => (await commandsRecorded('plugin:process|restart')).length === restartsBefore + 1,
      { what: 'the restart', timeout: 30000 });
    const installs = await commandsRecorded('plugin:updater|install');
    assert.equal(installs.length, installsBefore + 1);
    assert.deepEqual(installs.at(-1).args, {
      bytes: packageBytes.length, sha256: createHash('sha256').update(packageBytes).digest('hex'),
    });
    const calls = (await recordedCalls(host)).map((call) => call.command);
    assert.ok(calls.lastIndexOf('plugin:updater|install') < calls.lastIndexOf('plugin:process|restart'), 'install first');
    app.assertClean();
    await app.close();
  });

  it('a tampered package keeps the dialog open, brings the buttons back and shows the verification text', async () => {
    const tampered = Buffer.from(packageBytes);
    tampered[100] ^= 1;
    offerUpdate(server, key, { notes: 'Faster imports', signed: packageBytes, served: tampered });
    const installsBefore = (await commandsRecorded('plugin:updater|install')).length;
    const restartsBefore = (await commandsRecorded('plugin:process|restart')).length;
    const app = await openApp(browser, host, { route: '/' });
    const { page } = app;
    const offer = dialog(page);
    await offer.waitFor();
    await button(offer, 'Install and Restart').click();
    const toast = page.locator('.toast.toast-error');
    await toast.waitFor({ timeout: 30000 });
    assert.equal(await toast.locator('span').first().textContent(), 'Update signature verification failed');
    assert.equal(await offer.isVisible(), true);
    assert.equal(await button(offer, 'Install and Restart').isEnabled(), true);
    assert.equal(await button(offer, 'Skip').isEnabled(), true);
    assert.equal((await commandsRecorded('plugin:updater|install')).length, installsBefore);
    assert.equal((await commandsRecorded('plugin:process|restart')).length, restartsBefore);
    app.assertClean();
    await app.close();
  });
});

describe('the settings page check', () => {
  // Waits for the layout's silent check to finish too, so that only the page's own check can offer.
  async function openSettings() {
    let silentCheck;
    const app = await openApp(browser, host, {
      route: '/settings',
      beforeLoad: async (page) => {
        silentCheck = page.waitForResponse((response) => response.url().includes(encodeURIComponent('plugin:updater|check')));
      },
    });
    await silentCheck;
    await button(app.page, 'Check for Updates').waitFor();
    return app;
  }

  it('reports an up-to-date version against a 1.0.0 manifest', async () => {
    server.files.set('/latest.json', JSON.stringify({ version: '1.0.0', platforms: {} }));
    const app = await openSettings();
    const { page } = app;
    const held = await holdCommand(page, 'plugin:updater|check');
    await button(page, 'Check for Updates').click();
    // While the check runs the button reads "Loading..." and is disabled.
    await until(() => held.held.length === 1, { what: 'the held check' });
    assert.equal(await button(page, 'Loading...').isDisabled(), true);
    await held.release();
    const toast = page.locator('.toast.toast-success');
    await toast.waitFor();
    assert.equal(await toast.locator('span').first().textContent(), 'You are using the latest version');
    assert.equal(await dialog(page).count(), 0);
    app.assertClean();
    await app.close();
  });

  it('opens the dialog for an offered update and reports a failed check', async () => {
    const app = await openSettings();
    const { page } = app;
    offerUpdate(server, key, { notes: 'Faster imports', signed: packageBytes });
    await button(page, 'Check for Updates').click();
    await dialog(page).waitFor();
    await button(dialog(page), 'Skip').click();
    assert.equal(await dialog(page).count(), 0);

    server.files.delete('/latest.json');
    await button(page, 'Check for Updates').click();
    const toast = page.locator('.toast.toast-error');
    await toast.waitFor();
    assert.equal(await toast.locator('span').first().textContent(), 'Update check failed');
    assert.equal(await button(page, 'Check for Updates').isEnabled(), true);
    app.assertClean();
    await app.close();
  });
});
