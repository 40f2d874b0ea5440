// What the update journeys of the interface need on the test's side: a minisign key pair made here, a
// small HTTP server on 127.0.0.1 that serves the manifest and the package the test puts under a path,
// and the test host's hook that points its real updater at them (PUT /__ipc/test/updater).
import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import http from 'node:http';
import { rawRequest } from './ui_harness.mjs';

// A minisign key pair: the public-key file's text and a signer of prehashed ("ED") signature files.
export function makeMinisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  const rawPublic = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const publicFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from('Ed'), keyId, rawPublic]).toString('base64')}\n`;
  const signatureFile = (bytes, trustedComment) => {
    const signature = sign(null, createHash('blake2b512').update(bytes).digest(), privateKey);
    const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey);
    return 'untrusted comment: signature from minisign secret key\n' +
      `${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n` +
      `trusted comment: ${trustedComment}\n${global.toString('base64')}\n`;
  };
  return { publicFile, signatureFile };
}

// Serves whatever the test puts under a path; anything else is a 404.
export async function startUpdateServer() {
  const files = new Map();
  const server = http.createServer((request, response) => {
    const body = files.get(request.url);
    response.writeHead(body === undefined ? 404 : 200, { 'Content-Type': 'application/octet-stream' });
    response.end(body ?? '');
  });
  const origin = await new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
  return { files, origin, close: () => new Promise((resolve) => server.close(resolve)) };
}

export async function setUpdaterSource(host, endpoint, publicKeyFile) {
  const response = await rawRequest(host.port, {
    method: 'PUT',
    path: '/__ipc/test/updater',
    headers: { Host: `127.0.0.1:${host.port}`, 'Content-Type': 'application/json', 'X-Kelvatro-Token': host.token },
    body: JSON.stringify({ endpoint, pubkey: Buffer.from(publicKeyFile).toString('base64') }),
  });
  assert.equal(response.status, 200, response.body);
}

// Puts `latest.json` offering `version` for linux-x86_64 on the server, with a signature over
// `signed` and `served` as the package's bytes (the same unless the test tampers with them).
export function offerUpdate(server, key, { version = '1.0.1', notes, signed, served = signed }) {
  const manifest = {
    version,
    ...(notes === undefined ? {} : { notes }),
    pub_date: '2025-01-31T00:00:00Z',
    platforms: {
      'linux-x86_64': {
        url: `${server.origin}/kelvatro-${version}`,
        signature: Buffer.from(key.signatureFile(signed, `kelvatro ${version} linux-x86_64`)).toString('base64'),
      },
    },
  };
  server.files.set('/latest.json', JSON.stringify(manifest));
  server.files.set(`/kelvatro-${version}`, served);
  return manifest;
}
