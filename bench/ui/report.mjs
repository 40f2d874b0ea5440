// Printing of the interface benchmarks' figures: one line per measure with its median, its goal and
// whether the median meets it, then the asset sizes when given. A wait given up is a NaN figure,
// printed as "never" and missing its goal. When KELVATRO_UI_FIGURES names a file, every measure is also
// appended to it as one JSON line ({title, name, value, unit, goal}; a NaN value as null), for the
// goals table of scripts/bench.sh (bench/host/figures_table.mjs).
import { appendFileSync } from 'node:fs';

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const shown = (value) => (Number.isNaN(value) ? 'never' : value.toFixed(1));
const meets = (value, goal) => !Number.isNaN(value) && value <= goal;

export function report(title, measures, sizes = []) {
  console.log(`\n== ${title} ==`);
  for (const { name, value, unit, goal, samples } of measures) {
    const verdict = goal === undefined ? '' : `  (goal ${goal} ${unit}: ${meets(value, goal) ? 'met' : 'MISSED'})`;
    const spread = samples ? `  [min ${Math.min(...samples).toFixed(1)}, max ${Math.max(...samples).toFixed(1)}, n=${samples.length}]` : '';
    console.log(`${name.padEnd(48)} ${shown(value).padStart(9)} ${unit}${verdict}${spread}`);
  }
  for (const { file, plain, brotli } of sizes) {
    console.log(`${file.padEnd(48)} ${String(plain).padStart(9)} bytes, ${brotli} Brotli-compressed`);
  }
  const out = process.env.KELVATRO_UI_FIGURES;
  if (out) {
    const lines = measures.map(({ name, value, unit, goal }) =>
      JSON.stringify({ title, name, value: Number.isNaN(value) ? null : value, unit, goal: goal ?? null }));
    if (lines.length > 0) appendFileSync(out, `${lines.join('\n')}\n`);
  }
}

// The same measures of several builds (`results`: [{label, measures}], measures in the same order),
// one column per build.
export function sideBySide(title, results) {
  console.log(`\n== ${title}: side by side ==`);
  console.log(`${''.padEnd(48)} ${results.map(({ label }) => label.padStart(12)).join(' ')}  goal`);
  results[0].measures.forEach(({ name, unit, goal }, i) => {
    const values = results.map(({ measures }) => {
      const { value } = measures[i];
      return `${shown(value)}${goal !== undefined && !meets(value, goal) ? '!' : ' '}`.padStart(12);
    });
    console.log(`${name.padEnd(48)} ${values.join(' ')}  ${goal === undefined ? '' : `${goal} ${unit}`}`);
  });
  console.log('("!" marks a figure that misses its goal)');
}
