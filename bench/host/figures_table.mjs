// The short table scripts/bench.sh ends with: the engine, import, payload and memory figures and the
// page's (page_figures.mjs) beside their goals. Usage: figures_table.mjs ENGINE_JSON HOST_JSON
// [PAGE_JSONL], the first Google Benchmark's JSON output of the whole runs (BM_EngineRun*), of the
// combined signals with their three parts and of the run_backtest command with the engine's run on the
// US history (or an empty file), the second the last line of host_figures.mjs, the third the page
// benchmarks' figures (bench/ui/report.mjs).
import { readFileSync } from 'node:fs';
import { addPageRows, readPageFigures } from './page_figures.mjs';

const [enginePath, hostPath, pagePath] = process.argv.slice(2);
const readJson = (file) => {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
};
const engine = readJson(enginePath);
const host = readJson(hostPath) ?? {};

const rows = [];
// `value` is compared with `goal` by `meets`; an absent value prints as "-".
const add = (name, value, unit, goalText, meets) => rows.push({ name, value, unit, goalText, met: value === undefined ? undefined : meets(value) });

const bench = (name) => engine?.benchmarks?.find((b) => b.name === name && b.run_type !== 'aggregate');
const sma = bench('BM_EngineRunSma10x30');
add('engine, SMA 10/30 over 5,000 bars', sma ? sma.items_per_second / 1e6 : undefined, 'M bars/s', '>= 30 (at least 20)', (v) => v >= 30);
// Every other strategy's whole run against the SMA run; the slowest names the row.
const runs = (engine?.benchmarks ?? []).filter(
  (b) => b.name.startsWith('BM_EngineRun') && b.run_type !== 'aggregate' && !/Sma10x30|Majority/.test(b.name));
const slowest = sma && runs.length ? runs.reduce((a, b) => (b.real_time > a.real_time ? b : a)) : undefined;
add(`engine, slowest strategy run / SMA run (${slowest?.name.replace('BM_EngineRun', '') ?? '-'})`,
  slowest ? slowest.real_time / sma.real_time : undefined, 'x', '<= 3', (v) => v <= 3);
const sum = (names) => (names.every((n) => bench(n)) ? names.reduce((total, n) => total + bench(n).real_time, 0) : undefined);
const ratio = (name, parts) => (bench(name) && sum(parts) ? bench(name).real_time / sum(parts) : undefined);
add('engine, SMA+RSI+MACD run / sum of their runs', ratio('BM_EngineRunMajoritySmaRsiMacd',
  ['BM_EngineRunSma10x30', 'BM_EngineRunRsi14', 'BM_EngineRunMacd12x26x9']), 'x', '<= 1', (v) => v <= 1);
add('  their signals by vote / sum of their signals', ratio('BM_CombineMajorityOfThree/5000',
  ['BM_MovingAverageCross/5000', 'BM_RsiReversal/5000', 'BM_MacdSignals/5000']), 'x', '<= 1', (v) => v <= 1);
// The exact run against the same strategy as a plain double loop, on raw prices and on a US history
// adjusted by its own adjusted closes (28-digit prices), and how the cost per bar grows to 500,000 bars.
const time = (name) => bench(name)?.real_time;
const timeRatio = (a, b) => (time(a) && time(b) ? time(a) / time(b) : undefined);
add('engine, SMA run / the plain double loop (raw, 5,000 bars)', timeRatio('BM_EngineRunSma10x30', 'BM_PlainDoubleLoopSma10x30'),
  'x', '<= 5', (v) => v <= 5);
add('engine, SMA run on adjusted prices / on raw prices', timeRatio('BM_EngineRunSma10x30UsAdjusted/5000',
  'BM_EngineRunSma10x30UsRaw/5000'), 'x', '<= 1.5', (v) => v <= 1.5);
add('  adjusted SMA run / the plain double loop', timeRatio('BM_EngineRunSma10x30UsAdjusted/5000',
  'BM_PlainDoubleLoopSma10x30UsAdjusted/5000'), 'x', '<= 8', (v) => v <= 8);
const perBarRise = (family) => (time(`${family}/500000`) && time(`${family}/5000`)
  ? time(`${family}/500000`) / 100 / time(`${family}/5000`) : undefined);
const loopRise = perBarRise('BM_PlainDoubleLoopSma10x30Bars');
add('engine, SMA run: cost per bar at 500,000 / at 5,000 bars', perBarRise('BM_EngineRunSma10x30Bars'), 'x',
  `<= the double loop's (${loopRise?.toFixed(2) ?? '-'})`, (v) => loopRise !== undefined && v <= loopRise);
// The whole run_backtest command on the US history in process against the engine's own run on the
// same bars (both Google Benchmark cases of bench/backtest_run_bench.cpp).
const command = bench('BM_RunBacktestCommandUsHistory5000');
const engineRun = bench('BM_RunBacktestEngineUsHistory5000');
add('run_backtest in process / the engine\'s run (US, 5,000 bars)',
  command && engineRun ? command.real_time / engineRun.real_time : undefined, 'x', '<= 4', (v) => v <= 4);
add('run_backtest over HTTP, US history of 5,000 bars', host.run_us_5000_ms, 'ms', '<= 5', (v) => v <= 5);
add('  / a plain Python loop of the strategy on the same bars',
  host.run_us_5000_ms !== undefined && host.run_us_5000_peer_ms ? host.run_us_5000_ms / host.run_us_5000_peer_ms : undefined,
  'x', `<= 2.5 (loop ${host.run_us_5000_peer_ms?.toFixed(1) ?? '-'} ms)`, (v) => v <= 2.5);
add('import, US history of 5,000 rows over HTTP', host.import_us_5000_ms, 'ms',
  `<= plain peer (${host.import_us_5000_peer_ms?.toFixed(1) ?? '-'} ms)`, (v) => v <= host.import_us_5000_peer_ms);
add('  processor time of the host per import', host.import_us_5000_cpu_ms, 'ms',
  `<= the peer's (${host.import_us_5000_peer_cpu_ms?.toFixed(1) ?? '-'} ms)`, (v) => v <= host.import_us_5000_peer_cpu_ms);
add('import, 5,000 rows over HTTP', host.import_5000_ms, 'ms', `<= plain peer (${host.import_5000_peer_ms?.toFixed(1) ?? '-'} ms)`,
  (v) => v <= host.import_5000_peer_ms);
add('  processor time of the host per import', host.import_5000_cpu_ms, 'ms',
  `<= the peer's (${host.import_5000_peer_cpu_ms?.toFixed(1) ?? '-'} ms)`, (v) => v <= host.import_5000_peer_cpu_ms);
add('import, 100,000 rows over HTTP', host.import_100000_ms, 'ms', `<= 700 (peer ${host.import_100000_peer_ms?.toFixed(0) ?? '-'} ms)`,
  (v) => v <= 700);
add('  processor time of the host per import', host.import_100000_cpu_ms, 'ms',
  `<= 700 (peer ${host.import_100000_peer_cpu_ms?.toFixed(0) ?? '-'} ms)`, (v) => v <= 700);
add('10 MiB payload end to end', host.payload_ms, 'ms', '<= 150', (v) => v <= 150);
add('  processor time of the host per payload', host.payload_cpu_ms, 'ms', '<= 150', (v) => v <= 150);
const over = (key) => (host[key] === undefined || host.idle_mb === undefined ? undefined : host[key] - host.idle_mb);
add('memory after five 10 MiB payloads, over idle', over('after_payloads_mb'), 'MB', '<= 60', (v) => v <= 60);
add('memory after 50 queued long runs, over idle', over('after_runs_mb'), 'MB', '<= 60', (v) => v <= 60);
const rounds = host.long_use_mb ?? [];
add('memory growth over long use (last round - first)', rounds.length > 1 ? rounds.at(-1) - rounds[0] : undefined, 'MB',
  '<= 10 (no growth)', (v) => v <= 10);
addPageRows(add, pagePath ? readPageFigures(pagePath) : []);

console.log('\n== Speed and memory goals ==');
for (const { name, value, unit, goalText, met } of rows) {
  const shown = value === undefined ? '-'.padStart(9) : value.toFixed(1).padStart(9);
  const verdict = met === undefined ? 'not measured' : met ? 'met' : 'MISSED';
  console.log(`${name.padEnd(58)} ${shown} ${unit.padEnd(9)} goal ${goalText.padEnd(30)} ${verdict}`);
}
