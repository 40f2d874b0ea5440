// The loopback test host under hostile requests: repeated Host or Origin headers are refused; a body
// above the hosts' limit is refused, unread when announced and as soon as it passes the limit when it is
// chunked or runs to the connection's end; a request without the token is answered before its body is
// read; a deeply nested body of a shell command fails at the strict reader's nesting limit; open event
// streams are limited, the oldest closed first; and after each of these the host still answers. Plain
// sockets, so headers go out exactly as written.
// Run with: KELVATRO_TEST_HOST=<kelvatro-test-host> node --test tests/host/host_limits.test.mjs
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { invoke, startHost } from '../e2e/ui_harness.mjs';

let host;

before(async () => {
  host = await startHost();
});

after(async () => {
  await host?.stop();
});

// Sends `head` (the request line and headers, CRLF-separated, without the blank line) and `body` (a text,
// a buffer or a list of them), and resolves with the status and the body text of the reply once the host closes or the reply is whole.
function send(head, body = '') {
  return new Promise((resolve, reject) => {
    const socket = net.connect(host.port, '127.0.0.1');
    let received = Buffer.alloc(0);
    const finish = () => {
      const text = received.toString('utf8');
      const split = text.indexOf('\r\n\r\n');
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(text)?.[1] ?? 0);
      resolve({ status, head: text.slice(0, split), body: split < 0 ? '' : text.slice(split + 4) });
    };
    socket.on('data', (chunk) => {
      received = Buffer.concat([received, chunk]);
      const text = received.toString('utf8');
      const split = text.indexOf('\r\n\r\n');
      const length = /\r\nContent-Length: (\d+)/i.exec(text.slice(0, split));
      if (split >= 0 && length && received.length >= Buffer.byteLength(text.slice(0, split + 4)) + Number(length[1])) {
        socket.destroy();
        finish();
      }
    });
    socket.on('end', finish);
    socket.on('error', (error) => (error.code === 'EPIPE' || error.code === 'ECONNRESET' ? finish() : reject(error)));
    socket.write(`${head}\r\n\r\n`);
    // A list of pieces is queued whole at once (the same buffer may stand many times): every write after
    // the first is then made by the event loop after it has read what the host sent, so a reply that
    // comes before the host closes the connection on the rest is never lost to the reset.
    for (const piece of Array.isArray(body) ? body : [body]) {
      if (piece.length > 0) socket.write(piece);
    }
  });
}

const hostLine = () => `Host: 127.0.0.1:${host.port}`;
const originLine = () => `Origin: http://127.0.0.1:${host.port}`;
const tokenLine = () => `X-Kelvatro-Token: ${host.token}`;

async function stillAnswers() {
  assert.equal((await invoke(host, 'health_check')).ok, true);
}

describe('the gate', () => {
  it('refuses a repeated Host or Origin header with 403', async () => {
    const cases = [
      [[hostLine(), hostLine()], 'Request refused: repeated Host header'],
      [[hostLine(), 'Host: 127.0.0.1:1'], 'Request refused: repeated Host header'],
      [[hostLine(), originLine(), originLine()], 'Request refused: repeated Origin header'],
      [[hostLine(), originLine(), 'Origin: http://evil.example'], 'Request refused: repeated Origin header'],
      [[hostLine(), 'Origin: http://evil.example'], 'Request refused: foreign origin'],
    ];
    for (const [headers, text] of cases) {
      const reply = await send(['POST /__ipc/invoke/health_check HTTP/1.1', ...headers, tokenLine(),
        'Content-Length: 2', 'Connection: close'].join('\r\n'), '{}');
      assert.equal(reply.status, 403, headers.join(' | '));
      assert.equal(JSON.parse(reply.body), text, headers.join(' | '));
    }
    // One of each, as the page sends them, passes.
    const reply = await send(['POST /__ipc/invoke/health_check HTTP/1.1', hostLine(), originLine(), tokenLine(),
      'Content-Length: 2', 'Connection: close'].join('\r\n'), '{}');
    assert.equal(reply.status, 200);
  });
});

describe('bodies', () => {
  it('refuses a body above 500 MiB before reading it, and answers afterwards', async () => {
    const reply = await send(['POST /__ipc/invoke/import_csv_file HTTP/1.1', hostLine(), tokenLine(),
      `Content-Length: ${500 * 1024 * 1024 + 1}`].join('\r\n'), '{"fileBytes":[');
    assert.equal(reply.status, 413);
    assert.equal(JSON.parse(reply.body), 'Request refused: the body is larger than 500 MiB');
    await stillAnswers();
  });

  // A body that never says how long it is: the host must stop reading it once it passes the limit. Each
  // is sent as 501 pieces of 1 MiB without an end, so that only a refusal on the way answers at all (a
  // host reading on would wait for the rest until its read timeout and answer 400).
  it('refuses a chunked body, or one running to the end of the connection, once it passes 500 MiB', async () => {
    const mebibyte = Buffer.alloc(1024 * 1024, 'a');
    const framings = [
      ['Transfer-Encoding: chunked', Buffer.concat([Buffer.from('100000\r\n'), mebibyte, Buffer.from('\r\n')])],
      ['Connection: close', mebibyte],
    ];
    for (const [framing, piece] of framings) {
      const reply = await send(['POST /__ipc/invoke/import_csv_file HTTP/1.1', hostLine(), tokenLine(), framing].join('\r\n'),
        new Array(501).fill(piece));
      assert.equal(reply.status, 413, framing);
      assert.equal(JSON.parse(reply.body), 'Request refused: the body is larger than 500 MiB', framing);
      assert.match(reply.head, /\r\nConnection: close/, framing);
    }
    await stillAnswers();
  });

  it('still takes a chunked body within the limit', async () => {
    const reply = await send(['POST /__ipc/invoke/health_check HTTP/1.1', hostLine(), tokenLine(),
      'Transfer-Encoding: chunked', 'Connection: close'].join('\r\n'), '1\r\n{\r\n1\r\n}\r\n0\r\n\r\n');
    assert.equal(reply.status, 200);
    assert.equal(JSON.parse(reply.body).ok, true);
  });

  // Only the headers are sent: a host that reads a body first would wait for it until its read timeout and
  // answer 400, so each answer here is one given before any byte of the body.
  it('answers a request without the token, or to a route that takes no body, before reading the body', async () => {
    const cases = [
      ['POST /__ipc/invoke/import_csv_file', [], 'Content-Length: 400000000', 401, 'Request refused: missing or invalid token'],
      ['POST /__ipc/invoke/import_csv_file', [], 'Transfer-Encoding: chunked', 401, 'Request refused: missing or invalid token'],
      ['POST /__ipc/invoke/import_csv_file', ['X-Kelvatro-Token: 0123'], 'Transfer-Encoding: chunked', 401,
        'Request refused: missing or invalid token'],
      ['PUT /__ipc/test/updater', [], 'Content-Length: 1000', 401, 'Request refused: missing or invalid token'],
      ['PATCH /__ipc/invoke/health_check', [tokenLine()], 'Transfer-Encoding: chunked', 405, 'Commands are sent with POST'],
      ['POST /index.html', [tokenLine()], 'Content-Length: 1000', 405, 'Method not allowed'],
      ['PRI /__ipc/invoke/health_check', [tokenLine()], 'Transfer-Encoding: chunked', 405, 'Method not allowed'],
      ['POST /__ipc/invoke/health_check', [tokenLine()], 'Content-Length: 0x10', 400, 'Request refused: invalid Content-Length'],
      ['POST /__ipc/invoke/health_check', [tokenLine()], 'Content-Length: 99999999999999999999999', 413,
        'Request refused: the body is larger than 500 MiB'],
      ['POST /__ipc/invoke/health_check', [tokenLine(), 'Content-Type: multipart/form-data; boundary=x'],
        'Content-Length: 1000', 415, 'Request refused: multipart bodies are not accepted'],
    ];
    for (const [line, headers, framing, status, text] of cases) {
      const what = `${line} ${headers.join(' ')} ${framing}`;
      const reply = await send([`${line} HTTP/1.1`, hostLine(), ...headers, framing].join('\r\n'));
      assert.equal(reply.status, status, what);
      assert.equal(JSON.parse(reply.body), text, what);
      assert.match(reply.head, /\r\nConnection: close/, what);
    }
    await stillAnswers();
  });

  it('fails a deeply nested body of a shell command at the nesting limit, and answers afterwards', async () => {
    const body = '['.repeat(10 * 1024 * 1024);
    const reply = await send(['POST /__ipc/invoke/plugin%3Aapp%7Cversion HTTP/1.1', hostLine(), tokenLine(),
      `Content-Length: ${body.length}`, 'Connection: close'].join('\r\n'), body);
    assert.equal(reply.status, 400);
    assert.equal(JSON.parse(reply.body), 'invalid args for command `plugin:app|version`: expected a JSON object');
    await stillAnswers();
  });

  it('ignores the body of a command that takes no argument', async () => {
    const body = `{"x":${'['.repeat(1 << 20)}`;
    const reply = await send(['POST /__ipc/invoke/health_check HTTP/1.1', hostLine(), tokenLine(),
      `Content-Length: ${body.length}`, 'Connection: close'].join('\r\n'), body);
    assert.equal(reply.status, 200);
    assert.equal(JSON.parse(reply.body).ok, true);
  });
});

describe('event streams', () => {
  it('keeps at most 8 open: a ninth closes the oldest, and commands are still served', async () => {
    const open = (index) => new Promise((resolve) => {
      const socket = net.connect(host.port, '127.0.0.1');
      const stream = { index, socket, text: '', ended: false };
      stream.connected = new Promise((connected) => {
        socket.on('data', (chunk) => {
          stream.text += chunk.toString('utf8');
          if (stream.text.includes(': connected')) connected();
        });
      });
      stream.closed = new Promise((closed) => socket.on('close', () => {
        stream.ended = true;
        closed();
      }));
      socket.write([`GET /__ipc/events?token=${host.token} HTTP/1.1`, hostLine(), '', ''].join('\r\n'));
      resolve(stream);
    });
    const streams = [];
    for (let i = 0; i < 8; ++i) {
      const stream = await open(i);
      await stream.connected;
      streams.push(stream);
    }
    const ninth = await open(8);
    await ninth.connected;
    await streams[0].closed;  // the oldest ends (the test's own timeout catches a stream left open)
    assert.equal(streams[0].text.includes('0\r\n\r\n'), true, 'the oldest stream ends as a finished reply');
    assert.deepEqual(streams.slice(1).map((s) => s.ended), new Array(7).fill(false));
    assert.equal(ninth.ended, false);
    await stillAnswers();
    for (const stream of [...streams, ninth]) stream.socket.destroy();
  });
});
