// The stress run of the test host, as a hostile user would try it (bench/stress/run.sh runs it inside a
// private keyring session; it is not part of the test command):
//   kills    the host is killed (SIGKILL) at a random moment while it imports a price file, saves the
//            settings and runs background backtests; the database it leaves is probed (integrity check,
//            no partial import, no mixed settings), then the host is restarted and must show no run
//            still pending or running, and a cancel of an interrupted run must stay a harmless no-op
//   load     32 clients send a mix of reads, writes, imports and runs for a while; every reply must be
//            the right one
//   reimport first import against re-imports of the same file and of other values on the same dates,
//            with the health check's latency measured while the re-import writes
//   queued   the health check's latency while a large import holds the write lock and settings saves
//            and memo edits wait for it; every write must succeed and the last one sent must be the
//            one that stays
// Figures go to standard output as one JSON object per phase. Options (environment): STRESS_KILLS (20),
// STRESS_CLIENTS (32), STRESS_LOAD_SECONDS (30), STRESS_REIMPORT_ROWS ("100000,200000").
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { invoke, startHost } from '../../tests/e2e/ui_harness.mjs';

const checker = process.env.KELVATRO_DB_CHECK;
if (!checker) throw new Error('KELVATRO_DB_CHECK must name the kelvatro-db-check executable');
const KILLS = Number(process.env.STRESS_KILLS ?? 20);
const CLIENTS = Number(process.env.STRESS_CLIENTS ?? 32);
const LOAD_SECONDS = Number(process.env.STRESS_LOAD_SECONDS ?? 30);
const REIMPORT_ROWS = (process.env.STRESS_REIMPORT_ROWS ?? '100000,200000').split(',').filter(Boolean).map(Number);
const QUEUED_ROWS = Number(process.env.STRESS_QUEUED_ROWS ?? 200000);
const KILL_ROWS = 40000;

// A broker-layout file of `rows` weekdays from 1990; `version` sets every volume (so a mix of two files
// among one instrument's rows shows as two volumes) and moves the prices.
function priceFile(rows, version) {
  const lines = ['日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高'];
  const day = new Date('1990-01-01T00:00:00Z');
  for (let i = 0; i < rows; day.setUTCDate(day.getUTCDate() + 1)) {
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    const close = (1000 + 100 * Math.sin((i + version) / 9)).toFixed(1);
    const date = day.toISOString().slice(0, 10).replaceAll('-', '/');
    lines.push(`${date},${close},${close},${close},${close},${close},100,${close},${close},${100000 + version}`);
    i += 1;
  }
  return Buffer.from(`${lines.join('\n')}\n`, 'utf8');
}

// The body of an import, built as text (JSON.stringify of a 100,000-element array is slow and large)
// and handed over as bytes, which node's client sends much faster than a string of tens of megabytes.
function importBody(code, bytes) {
  return Buffer.from(`{"fileBytes":[${bytes.join(',')}],"instrumentCode":"${code}","instrumentName":null,"instrumentType":null,"marketName":null}`);
}

// One command on a connection of its own (a kept-alive connection may be closed by the host just as
// a large body starts on it); resolves with the parsed reply, rejects with the error text.
function post(host, command, body) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port: host.port, method: 'POST', agent: false,
      path: `/__ipc/invoke/${encodeURIComponent(command)}`,
      headers: { 'Content-Type': 'application/json', 'X-Kelvatro-Token': host.token } }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (text += chunk));
      response.on('end', () => {
        try {
          const value = JSON.parse(text);
          if (response.statusCode === 200) resolve(value);
          else reject(new Error(typeof value === 'string' ? value : text));
        } catch (error) {
          reject(error);
        }
      });
    });
    request.on('error', reject);
    request.end(body);
  });
}

const settingsOf = (v) => ({
  default_commission_rate: `0.${String(v).padStart(4, '0')}`,
  default_commission_minimum: String(v),
  default_slippage_rate: `0.${String(v).padStart(4, '0')}`,
  default_sizing_type: 'FixedShares',
  default_fixed_shares: v,
  default_fixed_amount: String(v),
  default_initial_cash: String(1000000 + v),
  export_directory: null,
});

function runRequest(instrumentId, name) {
  return {
    name, instrument_id: instrumentId, from_date: '1990-01-01', to_date: '2099-12-31',
    strategy_composition: { strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }], combining_mode: 'Any' },
    initial_cash: '10000000', position_sizing: { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null },
    commission: { rate: '0.001', minimum: '0' }, slippage: { rate: '0.001' }, allow_short: false,
    take_profit_pct: null, stop_loss_pct: null, order_type: { type: 'Market' }, lot_size: 100,
    order_validity_days: 1, benchmark_instrument_id: null,
  };
}

function probe(dataHome) {
  return JSON.parse(execFileSync(checker, [path.join(dataHome, 'jp.vestoria.kelvatro')], { encoding: 'utf8' }));
}

// The rules a killed host must leave behind: an intact file, every instrument's rows from one file and
// whole (with their adjusted series), and the settings of one save.
function checkLeftState(state, rowsByCode) {
  const faults = [];
  if (state.integrity !== 'ok') faults.push(`integrity: ${state.integrity}`);
  for (const instrument of state.instruments) {
    const expected = rowsByCode[instrument.code];
    if (instrument.raw !== 0 && instrument.raw !== expected) faults.push(`${instrument.code}: ${instrument.raw} raw rows`);
    if (instrument.volumes > 1) faults.push(`${instrument.code}: rows of ${instrument.volumes} files`);
    if (instrument.adjusted !== instrument.raw) faults.push(`${instrument.code}: ${instrument.adjusted} adjusted of ${instrument.raw}`);
  }
  const s = state.settings;
  if (s.default_commission_minimum !== undefined) {
    const v = Number(s.default_commission_minimum);
    const expected = settingsOf(v);
    for (const key of ['default_commission_rate', 'default_slippage_rate', 'default_fixed_amount', 'default_initial_cash']) {
      if (s[key] !== expected[key]) faults.push(`settings mixed: ${key}=${s[key]} beside minimum ${v}`);
    }
    if (s.default_fixed_shares !== String(v)) faults.push(`settings mixed: fixed_shares=${s.default_fixed_shares}`);
  }
  return faults;
}

async function killPhase() {
  const dataHome = mkdtempSync(path.join(tmpdir(), 'kelvatro-stress-'));
  const figures = { kills: 0, restarts_ok: 0, integrity_ok: 0, faults: [], interrupted_runs_failed: 0,
    left_running_after_restart: 0, imports_finished_before_kill: 0, settings_saved_before_kill: 0 };
  let host = await startHost({ dataHome });
  await invoke(host, 'complete_onboarding');
  const base = await post(host, 'import_csv_file', importBody('7203', priceFile(5000, 0)));
  const rowsByCode = { 7203: 5000, 8001: KILL_ROWS };
  try {
    for (let k = 1; k <= KILLS; k += 1) {
      const work = [
        post(host, 'import_csv_file', importBody('8001', priceFile(KILL_ROWS, k))).then(() => figures.imports_finished_before_kill++),
        post(host, 'save_settings', JSON.stringify({ settings: settingsOf(k) })).then(() => figures.settings_saved_before_kill++),
        post(host, 'start_backtest', JSON.stringify({ request: runRequest(base.instrument_id, `kill ${k} a`) })),
        post(host, 'start_backtest', JSON.stringify({ request: runRequest(base.instrument_id, `kill ${k} b`) })),
      ].map((p) => p.catch(() => {}));
      await new Promise((resolve) => setTimeout(resolve, 30 + Math.random() * 900));
      host.child.kill('SIGKILL');
      await new Promise((resolve) => (host.child.exitCode !== null || host.child.signalCode !== null ? resolve() : host.child.on('exit', resolve)));
      await Promise.all(work);
      figures.kills += 1;

      const left = probe(dataHome);
      if (left.integrity === 'ok') figures.integrity_ok += 1;
      figures.faults.push(...checkLeftState(left, rowsByCode).map((f) => `kill ${k}: ${f}`));
      const unfinished = (left.runs.pending ?? 0) + (left.runs.running ?? 0);

      host = await startHost({ dataHome });
      const runs = await invoke(host, 'list_backtests');
      const stillRunning = runs.filter((r) => r.status === 'Running' || r.status === 'Pending');
      figures.left_running_after_restart += stillRunning.length;
      figures.interrupted_runs_failed += unfinished;
      const failed = runs.filter((r) => r.status === 'Failed');
      if (failed.length > 0) {
        assert.equal(await invoke(host, 'cancel_backtest', { backtestId: failed[0].id }), null);
        const again = (await invoke(host, 'list_backtests')).find((r) => r.id === failed[0].id);
        if (again.status !== 'Failed') figures.faults.push(`kill ${k}: cancel changed run ${failed[0].id} to ${again.status}`);
      }
      assert.equal((await invoke(host, 'health_check')).ok, true);
      figures.restarts_ok += 1;
    }
  } finally {
    await host.stop();
    rmSync(dataHome, { recursive: true, force: true });
  }
  return figures;
}

async function loadPhase() {
  const host = await startHost();
  const figures = { clients: CLIENTS, seconds: LOAD_SECONDS, calls: 0, errors: [], by_command: {} };
  try {
    await invoke(host, 'complete_onboarding');
    const base = await post(host, 'import_csv_file', importBody('7203', priceFile(3000, 0)));
    const smallFile = priceFile(2000, 1);
    const end = Date.now() + LOAD_SECONDS * 1000;
    const client = async (index) => {
      let i = 0;
      while (Date.now() < end) {
        const pick = (index + i++) % 8;
        const started = performance.now();
        let command = '';
        try {
          if (pick === 0) {
            command = 'health_check';
            assert.equal((await invoke(host, command)).message, 'Database ready with 12 tables');
          } else if (pick === 1) {
            command = 'save_settings';
            await post(host, command, JSON.stringify({ settings: settingsOf(index + 1) }));
            const saved = await invoke(host, 'get_settings');
            assert.equal(checkLeftState({ integrity: 'ok', instruments: [], settings: {
              ...Object.fromEntries(Object.entries(saved).map(([k, v]) => [k, v === null ? undefined : String(v)])) } }, {}).length, 0);
          } else if (pick === 2) {
            command = 'import_csv_file';
            const code = String(9000 + index);
            const result = await post(host, command, importBody(code, smallFile));
            assert.equal(result.row_count, 2000);
            assert.equal(result.instrument_code, code);
          } else if (pick === 3) {
            command = 'run_backtest';
            const detail = await invoke(host, command, { request: runRequest(base.instrument_id, `load ${index}`) });
            assert.equal(detail.backtest.status, 'Completed');
          } else if (pick === 4) {
            command = 'start_backtest';
            const id = await invoke(host, command, { request: runRequest(base.instrument_id, `bg ${index}`) });
            assert.equal(typeof id, 'number');
          } else if (pick === 5) {
            command = 'list_backtests';
            assert.ok(Array.isArray(await invoke(host, command)));
          } else if (pick === 6) {
            command = 'search_instruments';
            const found = await invoke(host, command, { query: '7203', marketCode: null, sectorCode: null });
            assert.ok(found.some((x) => x.code === '7203'));
          } else {
            command = 'get_price_summary';
            const summary = await invoke(host, command, { instrumentId: base.instrument_id });
            assert.equal(summary.price_count, 3000);
          }
        } catch (error) {
          figures.errors.push(`${command}: ${error.message}`.slice(0, 300));
        }
        const entry = (figures.by_command[command] ??= { calls: 0, worst_ms: 0, total_ms: 0 });
        const took = performance.now() - started;
        entry.calls += 1;
        entry.total_ms += took;
        entry.worst_ms = Math.max(entry.worst_ms, Math.round(took));
        figures.calls += 1;
      }
    };
    await Promise.all(Array.from({ length: CLIENTS }, (_, index) => client(index)));
    for (const entry of Object.values(figures.by_command)) {
      entry.mean_ms = Math.round(entry.total_ms / entry.calls);
      delete entry.total_ms;
    }
    figures.errors = [...new Set(figures.errors)].slice(0, 20);
  } finally {
    await host.stop();
  }
  return figures;
}

// Polls the health check every 10 ms from a thread of its own (so the main thread's work on the import
// body never delays a poll) until told to stop, then reports the latencies. Each poll is one curl call
// and its own measure of the whole request (node's client adds tens of milliseconds of its own).
const POLLER = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { execFileSync } = require('node:child_process');
  let stop = false;
  parentPort.on('message', () => (stop = true));
  (async () => {
    const latencies = [];
    while (!stop) {
      const seconds = execFileSync('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', '-X', 'POST',
        '-H', 'X-Kelvatro-Token: ' + workerData.token, '-H', 'Content-Type: application/json', '-d', '{}',
        'http://127.0.0.1:' + workerData.port + '/__ipc/invoke/health_check'], { encoding: 'utf8' });
      latencies.push(Number(seconds) * 1000);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    parentPort.postMessage(latencies);
  })();
`;

// The health check's worst and median latency while `busy` runs (or for `busy` milliseconds).
async function healthDuring(host, busy) {
  const { Worker } = await import('node:worker_threads');
  const worker = new Worker(POLLER, { eval: true, workerData: { port: host.port, token: host.token } });
  const reported = new Promise((resolve) => worker.once('message', resolve));
  await (typeof busy === 'number' ? new Promise((resolve) => setTimeout(resolve, busy)) : busy);
  worker.postMessage('stop');
  const latencies = (await reported).sort((a, b) => a - b);
  await worker.terminate();
  return { samples: latencies.length, worst_ms: Math.round(latencies.at(-1) ?? 0),
    median_ms: Math.round(latencies[Math.floor(latencies.length / 2)] ?? 0) };
}

async function reimportPhase() {
  const results = [];
  for (const rows of REIMPORT_ROWS) {
    const host = await startHost();
    try {
      const original = importBody('4321', priceFile(rows, 0));
      const changed = importBody('4321', priceFile(rows, 7));
      // A failed import is a figure too (its text), not the end of the run.
      const timed = async (body) => {
        const started = performance.now();
        try {
          await post(host, 'import_csv_file', body);
        } catch (error) {
          return `failed: ${error.message}`;
        }
        return performance.now() - started;
      };
      const idleHealth = await healthDuring(host, 2000);
      const first = await timed(original);
      let same = 0;
      const sameHealth = await healthDuring(host, timed(original).then((ms) => (same = ms)));
      let other = 0;
      const otherHealth = await healthDuring(host, timed(changed).then((ms) => (other = ms)));
      const seconds = (ms) => (typeof ms === 'number' ? +(ms / 1000).toFixed(2) : ms);
      results.push({ rows, first_s: seconds(first), same_file_again_s: seconds(same), other_values_s: seconds(other), health_idle: idleHealth, health_during_same: sameHealth,
        health_during_other: otherHealth });
    } finally {
      await host.stop();
    }
  }
  return results;
}

// The health check's latency while a large import writes and saves and memo edits queue behind it.
async function queuedPhase() {
  const host = await startHost();
  try {
    await invoke(host, 'complete_onboarding');
    const base = await post(host, 'import_csv_file', importBody('7203', priceFile(300, 0)));
    const run = await invoke(host, 'run_backtest', { request: runRequest(base.instrument_id, 'queued') });
    const backtestId = run.backtest.id;
    const body = importBody('4321', priceFile(QUEUED_ROWS, 3));
    const idle = await healthDuring(host, 1000);
    let sent = 0;
    const writes = [];
    let importing = true;
    // Saves and edits, a pair every 100 ms for as long as the import lasts, none awaited before the next.
    const sender = (async () => {
      while (importing) {
        sent += 1;
        writes.push(post(host, 'save_settings', JSON.stringify({ settings: settingsOf(sent) })));
        writes.push(post(host, 'update_backtest_memo', JSON.stringify({ backtestId, memo: `memo ${sent}` })));
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    })();
    const started = performance.now();
    const imported = post(host, 'import_csv_file', body).then(
      (result) => result.row_count, (error) => `failed: ${error.message}`).finally(() => (importing = false));
    const during = await healthDuring(host, imported);
    const importSeconds = +((performance.now() - started) / 1000).toFixed(2);
    await sender;
    const outcomes = await Promise.allSettled(writes);
    const failures = [...new Set(outcomes.filter((o) => o.status === 'rejected').map((o) => o.reason.message))];
    // The last pair sent must be what stays, which holds only when the writes applied in the order sent.
    const settings = await invoke(host, 'get_settings');
    const detail = await invoke(host, 'get_backtest_detail', { backtestId });
    return { rows: QUEUED_ROWS, imported: await imported, import_s: importSeconds, writes_sent: writes.length,
      write_failures: failures.slice(0, 5), last_save_kept: settings.default_commission_minimum === String(sent),
      last_memo_kept: detail.backtest.memo === `memo ${sent}`, health_idle: idle, health_during_import: during };
  } finally {
    await host.stop();
  }
}

const phases = (process.argv[2] ?? 'kills,load,reimport,queued').split(',');
const runners = { kills: killPhase, load: loadPhase, reimport: reimportPhase, queued: queuedPhase };
for (const phase of phases) {
  const started = Date.now();
  const figures = await runners[phase]();
  console.log(JSON.stringify({ phase, seconds: Math.round((Date.now() - started) / 1000), figures }));
}
