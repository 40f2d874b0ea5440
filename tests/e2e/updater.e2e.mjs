// End-to-end test of the updater in Debian's Chromium against the loopback test host, through the
// shared harness (ui_harness.mjs). The test serves a manifest and a package signed with a minisign key
// pair made here, points the host's updater at them (PUT /__ipc/test/updater), and calls the two
// updater commands from the page through window.__kelvatroTestClient, as the interface's
// checkForUpdate and downloadAndInstall do. The host runs the real check, download and verification; only the install is
// a fake that it records. Run with: KELVATRO_TEST_HOST=<kelvatro-test-host> node --test tests/e2e/updater.e2e.mjs
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { launchBrowser, openApp, recordedCalls, startHost, withClient } from './ui_harness.mjs';
import { makeMinisignKey, offerUpdate, setUpdaterSource, startUpdateServer } from './update_fixtures.mjs';

const SIGNATURE_FAILURE = 'Update signature verification failed';

let host;
let updates;
let browser;
const key = makeMinisignKey();
const packageBytes = randomBytes(64 * 1024);

async function recordedInstalls() {
  return (await recordedCalls(host)).filter((call) => call.command === 'plugin:updater|install');
}

// Offers version 1.0.1 for linux-x86_64: the signature always covers the sound package, the server
// hands out `served`.
function offer(served) {
  return offerUpdate(updates, key, { notes: 'Faster imports', signed: packageBytes, served });
}

// Runs one command from inside the page, through its own command client; resolves to {ok, value} or
// {ok: false, error}.
function invokeFromPage(page, command, args) {
  return withClient(page, (client, { command, args }) => client.invokeCommand(command, args)
    .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) })), { command, args });
}

before(async () => {
  host = await startHost();
  updates = await startUpdateServer();
  await setUpdaterSource(host, `${updates.origin}/latest.json`, key.publicFile);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await updates?.close();
  await host?.stop();
});

// The page with its command client; the test needs nothing the screens draw.
async function openPage() {
  const app = await openApp(browser, host, { waitFor: null });
  await app.page.waitForFunction(() => window.__kelvatroTestClient !== undefined, null, { timeout: 30000 });
  return app;
}

describe('the updater through the page', () => {
  it('offers the served manifest and records the install of the verified package', async () => {
    const manifest = offer(packageBytes);
    const app = await openPage();
    const { page } = app;
    const checked = await invokeFromPage(page, 'plugin:updater|check', {});
    assert.ok(checked.ok, checked.error);
    const { rid, ...metadata } = checked.value;
    assert.equal(typeof rid, 'number');
    assert.deepEqual(metadata, {
      version: '1.0.1', currentVersion: '1.0.0', date: '2025-01-31T00:00:00Z', body: 'Faster imports', rawJson: manifest,
    });

    const installed = await invokeFromPage(page, 'plugin:updater|download_and_install', { rid });
    assert.deepEqual(installed, { ok: true, value: null });
    assert.deepEqual(await recordedInstalls(), [{
      command: 'plugin:updater|install',
      args: { bytes: packageBytes.length, sha256: createHash('sha256').update(packageBytes).digest('hex') },
    }]);
    app.assertClean();
    await app.close();
  });

  it('refuses a tampered package with the verification text and records no install', async () => {
    const tampered = Buffer.from(packageBytes);
    tampered[100] ^= 1;
    offer(tampered);
    const before = await recordedInstalls();
    const app = await openPage();
    const { page } = app;
    const checked = await invokeFromPage(page, 'plugin:updater|check', {});
    assert.ok(checked.ok, checked.error);
    const installed = await invokeFromPage(page, 'plugin:updater|download_and_install', { rid: checked.value.rid });
    assert.deepEqual(installed, { ok: false, error: SIGNATURE_FAILURE });
    assert.deepEqual(await recordedInstalls(), before);
    app.assertClean();
    await app.close();
  });

  it('answers null when the manifest offers nothing newer', async () => {
    updates.files.set('/latest.json', JSON.stringify({ version: '1.0.0', platforms: {} }));
    const app = await openPage();
    const { page } = app;
    assert.deepEqual(await invokeFromPage(page, 'plugin:updater|check', {}), { ok: true, value: null });
    app.assertClean();
    await app.close();
  });
});
