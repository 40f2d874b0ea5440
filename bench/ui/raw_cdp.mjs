// A minimal DevTools-protocol client for the measures that playwright would disturb: playwright tracks
// every request and so copies each request body into its protocol messages, which for a body of
// several hundred megabytes overruns Node's largest string. This drives Debian's Chromium over one
// WebSocket with only the domains a measure enables. Needs Node's WebSocket (--experimental-websocket
// on Node 20).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { CHROMIUM_FLAGS } from '../../tests/e2e/ui_harness.mjs';

function connect(url) {
  const socket = new WebSocket(url);
  const pending = new Map();
  let nextId = 1;
  socket.addEventListener('message', (message) => {
    const reply = JSON.parse(message.data);
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.error) waiting.reject(new Error(`${waiting.method}: ${reply.error.message}`));
    else waiting.resolve(reply.result);
  });
  const opened = new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve, { once: true });
    socket.addEventListener('error', reject, { once: true });
  });
  return opened.then(() => ({
    send(method, params = {}) {
      const id = nextId++;
      socket.send(JSON.stringify({ id, method, params }));
      return new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
    },
    close: () => socket.close(),
  }));
}

// Starts Chromium on a fresh profile and connects to its one page.
export async function launchRawPage() {
  const profile = mkdtempSync(path.join(tmpdir(), 'kelvatro-bench-chromium-'));
  const child = spawn('/usr/bin/chromium', [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`, '--remote-debugging-port=0', 'about:blank'], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const match = /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
      if (match) resolve(Number(match[1]));
    });
    child.on('exit', (code) => reject(new Error(`chromium exited with ${code}: ${text}`)));
  });
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const session = await connect(targets.find((target) => target.type === 'page').webSocketDebuggerUrl);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    session,
    // The value of `expression` evaluated in the page (awaited when it is a promise).
    async evaluate(expression) {
      const { result, exceptionDetails } = await session.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value;
    },
    async close() {
      session.close();
      child.kill('SIGTERM');
      await exited;
      // The browser's helper processes may still be writing to the profile for a moment; a profile
      // left behind in the temporary folder is no reason to lose the figures.
      try {
        rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.error(`left ${profile}: ${error.message}`);
      }
    },
  };
}
