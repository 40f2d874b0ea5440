// End-to-end test of the updater in Debian's Chromium against the loopback test host, through the
// shared harness (ui_harness.mjs). The test serves a manifest and a package signed with a minisign key
// pair made here, points the host's updater at them (PUT /__ipc/test/updater), and calls the two
// updater commands from the page through window.__kelvatroTestClient, as the interface's
// checkForUpdate and downloadAndInstall do. The host runs the real check, download and verification; only the install is
// a fake that it records. Run with: KELVATRO_TEST_HOST=<kelvatro-test-host> node --test tests/e2e/updater.e2e.mjs
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import http from 'node:http';
import { launchBrowser, openApp, rawRequest, recordedCalls, startHost, withClient } from './ui_harness.mjs';

const SIGNATURE_FAILURE = 'Update signature verification failed';

// A minisign key pair: the public-key file's text and a signer of signature files.
function makeMinisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  const rawPublic = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const publicFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from('Ed'), keyId, rawPublic]).toString('base64')}\n`;
  // A prehashed ("ED") signature file over `bytes` with `trustedComment`.
  const signatureFile = (bytes, trustedComment) => {
    const signature = sign(null, createHash('blake2b512').update(bytes).digest(), privateKey);
    const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey);
    return 'untrusted comment: signature from minisign secret key\n' +
      `${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n` +
      `trusted comment: ${trustedComment}\n${global.toString('base64')}\n`;
  };
  return { publicFile, signatureFile };
}

// Serves whatever the test puts under a path.
function startUpdateServer() {
  const files = new Map();
  const server = http.createServer((request, response) => {
    const body = files.get(request.url);
    response.writeHead(body === undefined ? 404 : 200, { 'Content-Type': 'application/octet-stream' });
    response.end(body ?? '');
  });
  const ready = new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
  return { server, files, ready };
}

let host;
let updates;
let updatesOrigin;
let browser;
const key = makeMinisignKey();
const packageBytes = randomBytes(64 * 1024);

// Points the host's updater at a manifest address and a public key.
async function setUpdaterSource(endpoint, publicKeyFile) {
  const response = await rawRequest(host.port, {
    method: 'PUT',
    path: '/__ipc/test/updater',
    headers: { Host: `127.0.0.1:${host.port}`, 'Content-Type': 'application/json', 'X-Kelvatro-Token': host.token },
    body: JSON.stringify({ endpoint, pubkey: Buffer.from(publicKeyFile).toString('base64') }),
  });
  assert.equal(response.status, 200, response.body);
}

async function recordedInstalls() {
  return (await recordedCalls(host)).filter((call) => call.command === 'plugin:updater|install');
}

// Offers version 1.0.1 for linux-x86_64: the signature always covers the sound package, the server
// hands out `served`.
function offer(served) {
  const manifest = {
    version: '1.0.1', notes: 'Faster imports', pub_date: '2025-01-31T00:00:00Z',
    platforms: {
      'linux-x86_64': {
        url: `${updatesOrigin}/kelvatro-1.0.1`,
        signature: Buffer.from(key.signatureFile(packageBytes, 'kelvatro 1.0.1 linux-x86_64')).toString('base64'),
      },
    },
  };
  updates.files.set('/latest.json', JSON.stringify(manifest));
  updates.files.set('/kelvatro-1.0.1', served);
  return manifest;
}

// Runs one command from inside the page, through its own command client; resolves to {ok, value} or
// {ok: false, error}.
function invokeFromPage(page, command, args) {
  return withClient(page, (client, { command, args }) => client.invokeCommand(command, args)
    .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) })), { command, args });
}

before(async () => {
  host = await startHost();
  updates = startUpdateServer();
  updatesOrigin = await updates.ready;
  await setUpdaterSource(`${updatesOrigin}/latest.json`, key.publicFile);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  updates?.server.close();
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
