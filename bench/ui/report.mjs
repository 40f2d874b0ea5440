// Printing of the interface benchmarks' figures: one line per measure with its median, its goal and
// whether the median meets it, then the asset sizes when given.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export function report(title, measures, sizes = []) {
  console.log(`\n== ${title} ==`);
  for (const { name, value, unit, goal, samples } of measures) {
    const verdict = goal === undefined ? '' : value <= goal ? `  (goal ${goal} ${unit}: met)` : `  (goal ${goal} ${unit}: MISSED)`;
    const spread = samples ? `  [min ${Math.min(...samples).toFixed(1)}, max ${Math.max(...samples).toFixed(1)}, n=${samples.length}]` : '';
    console.log(`${name.padEnd(48)} ${value.toFixed(1).padStart(9)} ${unit}${verdict}${spread}`);
  }
  for (const { file, plain, brotli } of sizes) {
    console.log(`${file.padEnd(48)} ${String(plain).padStart(9)} bytes, ${brotli} Brotli-compressed`);
  }
}
