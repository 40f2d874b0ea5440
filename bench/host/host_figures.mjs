// The import, payload and memory figures of the test host, measured over HTTP as the page sends its
// calls (bench/host/run.sh runs it inside a private keyring session; scripts/bench.sh prints its table):
//   import   a Shift_JIS broker file of 5,000 and of 100,000 rows and a US portal's 5,000-row history
//            (six decimals, adjusted close) through import_csv_file, each run a new instrument, against
//            the plain peer (bench/import_peer.py) on the same file
//   run      run_backtest (SMA 10/30) over that US history as imported, against a plain Python float
//            loop of the same strategy over the same bars in memory (bench/backtest_peer.py)
//   payload  a 10 MiB `fileBytes` payload end to end (random bytes, so the call ends at the decode)
//   memory   the resident size idle, after five such payloads, after 50 queued runs over 100,000
//            bars, and over rounds of imports and runs (long use must not grow)
// Prints one line per figure and, last, one JSON object with every figure (for scripts/bench.sh).
// FIGURES_ONLY=payload measures the idle size and the payload figures alone (FIGURES_PAYLOAD_RUNS
// payloads, 5 by default), for profiling the host while it reads large bodies; FIGURES_ONLY=import the
// idle size and the import figures alone, for profiling the host while it imports; FIGURES_ONLY=run the
// US history's import and runs alone (FIGURES_RUN_RUNS runs, 30 by default).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost } from '../../tests/e2e/ui_harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const IMPORT_RUNS = Number(process.env.FIGURES_IMPORT_RUNS ?? 15);
const LARGE_IMPORT_RUNS = Number(process.env.FIGURES_LARGE_IMPORT_RUNS ?? 3);
const LONG_USE_ROUNDS = Number(process.env.FIGURES_LONG_USE_ROUNDS ?? 6);
const RUN_RUNS = Number(process.env.FIGURES_RUN_RUNS ?? 30);
const PAYLOAD_ONLY = process.env.FIGURES_ONLY === 'payload';
const IMPORT_ONLY = process.env.FIGURES_ONLY === 'import';
const RUN_ONLY = process.env.FIGURES_ONLY === 'run';
const PAYLOAD_RUNS = Number(process.env.FIGURES_PAYLOAD_RUNS ?? 5);
const MIB = 1024 * 1024;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The broker's own Shift_JIS header line (from the test fixture), then one row per weekday from
// 1900-01-01 with prices between about 2,400 and 2,600: the same file as the native import benchmark.
function brokerFile(days) {
  const fixture = readFileSync(path.join(here, '../../tests/adapters/fixtures/sbi_hyper_sbi2_sjis_crlf.csv'));
  const header = fixture.subarray(0, fixture.indexOf(0x0a) + 1);
  const lines = [];
  const day = new Date(Date.UTC(1900, 0, 1));
  const cell = (tenths) => `${Math.trunc(tenths / 10)}.${tenths % 10}`;
  for (let i = 0; i < days; day.setUTCDate(day.getUTCDate() + 1)) {
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    const open = 2500 + ((i * 37) % 100) - 50;
    const close = 2500 + ((i * 53) % 100) - 50;
    const high = Math.max(open, close) + 12;
    const low = Math.min(open, close) - 9;
    const date = day.toISOString().slice(0, 10).replaceAll('-', '/');
    lines.push(`${date},${open},${high},${low},${close},${cell(close * 10 + 3)},1200,2510,2490,${1000000 + ((i * 7919) % 500000)}\r\n`);
    i += 1;
  }
  return Buffer.concat([header, Buffer.from(lines.join(''), 'ascii')]);
}

// A US portal's export of one share's history: "Date,Open,High,Low,Close,Adj Close,Volume", one row per
// weekday from 2005-01-03, six-decimal prices from a random walk around 40 dollars, the adjusted close
// below the close by a 0.5 % dividend step each quarter back from the last day. The same generator as
// the native benchmarks' (us_history_file in bench/price_file_fixture.h), so both measure the same file.
function usHistoryFile(days) {
  let seed = 2463534242;
  const next = () => {
    seed = (seed ^ (seed << 13)) >>> 0;
    seed = (seed ^ (seed >>> 17)) >>> 0;
    seed = (seed ^ (seed << 5)) >>> 0;
    return seed;
  };
  const cell = (micros) => `${Math.trunc(micros / 1e6)}.${String(micros % 1e6).padStart(6, '0')}`;
  const rows = [];
  let close = 40000000;
  for (let i = 0; i < days; i += 1) {
    const open = Math.max(close + (next() % 400001) - 200000, 1000000);
    close = Math.max(open + (next() % 1200001) - 600000, 1000000);
    const high = Math.max(open, close) + (next() % 500001);
    const low = Math.max(Math.min(open, close) - (next() % 500001), 500000);
    rows.push({ open, high, low, close, volume: 1000000 + (next() % 49000000) });
  }
  const factors = new Array(days);
  let factor = 1;
  for (let back = 0; back < days; back += 1) {
    if (back > 0 && back % 63 === 0) factor *= 0.995;
    factors[days - 1 - back] = factor;
  }
  const lines = ['Date,Open,High,Low,Close,Adj Close,Volume\n'];
  const day = new Date(Date.UTC(2005, 0, 3));
  for (let i = 0; i < days; day.setUTCDate(day.getUTCDate() + 1)) {
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    const row = rows[i];
    const adjusted = Math.round(row.close * factors[i]);
    lines.push(`${day.toISOString().slice(0, 10)},${cell(row.open)},${cell(row.high)},${cell(row.low)},${cell(row.close)},${cell(adjusted)},${row.volume}\n`);
    i += 1;
  }
  return Buffer.from(lines.join(''), 'ascii');
}

// The body the page sends: the byte list first, then the text arguments; built as text, since
// JSON.stringify of a list of millions of numbers is slow.
function importBody(code, bytes) {
  return Buffer.from(`{"fileBytes":[${bytes.join(',')}],"instrumentCode":"${code}","instrumentName":null,"instrumentType":null,"marketName":null}`);
}

// One call on a connection of its own; resolves with the status, the parsed reply and the time from
// the first byte sent to the last byte received.
function post(host, command, body) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const request = http.request({ host: '127.0.0.1', port: host.port, method: 'POST', agent: false,
      path: `/__ipc/invoke/${encodeURIComponent(command)}`,
      headers: { 'Content-Type': 'application/json', 'X-Kelvatro-Token': host.token } }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        const ms = Number(process.hrtime.bigint() - started) / 1e6;
        try {
          resolve({ status: response.statusCode, value: JSON.parse(Buffer.concat(chunks).toString('utf8')), ms });
        } catch (error) {
          reject(error);
        }
      });
    });
    request.on('error', reject);
    request.end(body);
  });
}

async function call(host, command, args) {
  const reply = await post(host, command, JSON.stringify(args));
  if (reply.status !== 200) throw new Error(`${command}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

// The host's resident size in MB, read after the host has been quiet for two seconds (it hands freed
// heap back once a second when idle).
async function residentMb(host) {
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const status = readFileSync(`/proc/${host.child.pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

// The host's processor time so far (user and system, all threads) in ms: on a loaded machine the wall
// time of a call mostly measures the wait for a processor, this what the call itself costs.
function hostCpuMs(host) {
  const stat = readFileSync(`/proc/${host.child.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;  // utime, stime in ticks of 10 ms
}

let codes = 0;
async function importFile(host, bytes) {
  const code = String(1000 + codes++);
  const body = importBody(code, bytes);
  const reply = await post(host, 'import_csv_file', body);
  if (reply.status !== 200) throw new Error(`import_csv_file: ${JSON.stringify(reply.value)}`);
  return { ms: reply.ms, id: reply.value.instrument_id };
}

function peer(file, runs) {
  const out = execFileSync('python3', [path.join(here, '../import_peer.py'), file, String(runs)], { encoding: 'utf8' });
  return JSON.parse(out);
}

function runRequest(instrumentId, name) {
  return {
    name, instrument_id: instrumentId, from_date: '1900-01-01', to_date: '2099-12-31',
    strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 10, long_period: 30 }], combining_mode: 'Any' },
    initial_cash: '10000000', position_sizing: { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null },
    commission: { rate: '0.001', minimum: '0' }, slippage: { rate: '0.001' }, allow_short: false,
    take_profit_pct: null, stop_loss_pct: null, order_type: { type: 'Market' }, lot_size: 100,
    order_validity_days: 1, benchmark_instrument_id: null,
  };
}

// Starts `count` background runs at once and waits until none is pending or running.
async function queuedRuns(host, instrumentId, count, label) {
  await Promise.all(Array.from({ length: count }, (_, i) => call(host, 'start_backtest', { request: runRequest(instrumentId, `${label} ${i}`) })));
  for (;;) {
    const runs = await call(host, 'list_backtests', {});
    if (!runs.some((run) => run.status === 'Pending' || run.status === 'Running')) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

const folder = mkdtempSync(path.join(tmpdir(), 'kelvatro-figures-'));
const host = await startHost();
const figures = {};
const line = (name, value, unit) => console.log(`${name.padEnd(52)} ${value.toFixed(1).padStart(8)} ${unit}`);
try {
  await call(host, 'list_backtests', {});
  figures.idle_mb = await residentMb(host);
  line('resident size, idle', figures.idle_mb, 'MB');

  const importCases = PAYLOAD_ONLY || RUN_ONLY ? [] : [[5000, IMPORT_RUNS, 'import_5000'], [100000, LARGE_IMPORT_RUNS, 'import_100000']];
  if (!PAYLOAD_ONLY) importCases.push([5000, IMPORT_RUNS, 'import_us_5000', 'US history']);
  let usInstrument;
  for (const [days, runs, key, kind] of importCases) {
    const bytes = kind ? usHistoryFile(days) : brokerFile(days);
    const file = path.join(folder, kind ? `us-${days}.csv` : `broker-${days}.csv`);
    writeFileSync(file, bytes);
    const times = [];
    const cpuBefore = hostCpuMs(host);
    for (let i = 0; i < runs; i += 1) {
      const imported = await importFile(host, bytes);
      times.push(imported.ms);
      if (kind) usInstrument ??= imported.id;
    }
    figures[`${key}_cpu_ms`] = (hostCpuMs(host) - cpuBefore) / runs;
    figures[`${key}_ms`] = median(times);
    const theirs = peer(file, runs);
    figures[`${key}_peer_ms`] = theirs.median_ms;
    figures[`${key}_peer_cpu_ms`] = theirs.cpu_ms;
    line(`import of ${days} rows${kind ? ` (${kind})` : ''} over HTTP (median of ${runs})`, figures[`${key}_ms`], 'ms');
    line(`  the host's processor time per import (mean)`, figures[`${key}_cpu_ms`], 'ms');
    line(`  the plain peer on the same file`, figures[`${key}_peer_ms`], 'ms');
    line(`  the peer's processor time per import (mean)`, figures[`${key}_peer_cpu_ms`], 'ms');
  }
  if (usInstrument !== undefined && !IMPORT_ONLY) {
    // The whole command as the page calls it, on the US history as it was imported (its file-adjusted
    // series); then the plain Python loop of the same strategy over the same bars in memory.
    const times = [];
    const cpuBefore = hostCpuMs(host);
    for (let i = 0; i < RUN_RUNS; i += 1) {
      const reply = await post(host, 'run_backtest', JSON.stringify({ request: runRequest(usInstrument, `US ${i}`) }));
      if (reply.status !== 200) throw new Error(`run_backtest: ${JSON.stringify(reply.value)}`);
      times.push(reply.ms);
    }
    figures.run_us_5000_cpu_ms = (hostCpuMs(host) - cpuBefore) / RUN_RUNS;
    figures.run_us_5000_ms = median(times);
    figures.run_us_5000_min_ms = Math.min(...times);
    const out = execFileSync('python3', [path.join(here, '../backtest_peer.py'), path.join(folder, 'us-5000.csv'), String(RUN_RUNS)],
      { encoding: 'utf8' });
    const theirs = JSON.parse(out);
    figures.run_us_5000_peer_ms = theirs.median_ms;
    figures.run_us_5000_peer_min_ms = theirs.min_ms;
    line(`run_backtest, US history of 5000 bars (median of ${RUN_RUNS})`, figures.run_us_5000_ms, 'ms');
    line(`  fastest`, figures.run_us_5000_min_ms, 'ms');
    line(`  the host's processor time per run (mean)`, figures.run_us_5000_cpu_ms, 'ms');
    line(`  the plain Python loop on the same bars (median)`, figures.run_us_5000_peer_ms, 'ms');
    line(`  its fastest`, figures.run_us_5000_peer_min_ms, 'ms');
  }
  if (!PAYLOAD_ONLY && !RUN_ONLY) {
    figures.after_imports_mb = await residentMb(host);
    line('resident size after those imports', figures.after_imports_mb, 'MB');
  }

  if (!IMPORT_ONLY && !RUN_ONLY) {
    // Random bytes: neither UTF-8 nor Shift_JIS, so the call ends in the decode with an error reply.
    const noise = Buffer.alloc(10 * MIB);
    let seed = 12345;
    for (let i = 0; i < noise.length; i += 1) {
      seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
      noise[i] = seed >>> 24;
    }
    const payload = importBody('7203', noise);
    const payloadTimes = [];
    const payloadCpu = hostCpuMs(host);
    for (let i = 0; i < PAYLOAD_RUNS; i += 1) payloadTimes.push((await post(host, 'import_csv_file', payload)).ms);
    figures.payload_cpu_ms = (hostCpuMs(host) - payloadCpu) / PAYLOAD_RUNS;
    figures.payload_ms = median(payloadTimes);
    line(`10 MiB fileBytes payload end to end (median of ${PAYLOAD_RUNS})`, figures.payload_ms, 'ms');
    line(`  the host's processor time per payload (mean)`, figures.payload_cpu_ms, 'ms');
    figures.after_payloads_mb = await residentMb(host);
    line(`resident size after ${PAYLOAD_RUNS} 10 MiB payloads`, figures.after_payloads_mb, 'MB');
    if (!PAYLOAD_ONLY) {
      const long = await importFile(host, brokerFile(100000));
      await queuedRuns(host, long.id, 50, 'queued');
      figures.after_runs_mb = await residentMb(host);
      line('resident size after 50 queued 100,000-bar runs', figures.after_runs_mb, 'MB');

      // Long use: each round imports files and a large payload and runs single and queued backtests.
      const small = brokerFile(5000);
      const rounds = [];
      for (let round = 0; round < LONG_USE_ROUNDS; round += 1) {
        for (let i = 0; i < 5; i += 1) await importFile(host, small);
        await importFile(host, brokerFile(100000));
        await post(host, 'import_csv_file', payload);
        for (let i = 0; i < 5; i += 1) await call(host, 'run_backtest', { request: runRequest(long.id, `single ${round} ${i}`) });
        await queuedRuns(host, long.id, 10, `round ${round}`);
        rounds.push(await residentMb(host));
      }
      figures.long_use_mb = rounds;
      console.log(`resident size after each round of long use (MB): ${rounds.map((mb) => mb.toFixed(1)).join(', ')}`);
    }
  }
} finally {
  await host.stop();
  rmSync(folder, { recursive: true, force: true });
}
console.log(JSON.stringify(figures));
