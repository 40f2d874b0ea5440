// The page's rows of the goals table (figures_table.mjs): the instruments screen at 2,000 and 4,000
// instruments and the sidebar click, from the figures the page benchmarks of bench/ui/ append to the
// file KELVATRO_UI_FIGURES names (bench/ui/report.mjs: one JSON line per measure, a wait given up as
// a null value).
import { readFileSync } from 'node:fs';

export function readPageFigures(file) {
  let text = '';
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  return text.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
}

// Adds the rows through `add(name, value, unit, goalText, meets)`; a measure the file lacks is
// "not measured", one given up an infinite figure that misses its goal.
export function addPageRows(add, figures) {
  const value = (title, name) => {
    const figure = figures.find((entry) => entry.title === title && entry.name === name);
    if (figure === undefined) return undefined;
    return figure.value === null ? Number.POSITIVE_INFINITY : figure.value;
  };
  const atMost = (goal) => (v) => v <= goal;
  for (const size of [2000, 4000]) {
    const title = `instruments screen (${size} instruments)`;
    const row = (label, name, unit, goalText, meets) => add(label, value(title, name), unit, goalText, meets);
    row(`instruments ${size}, list painted after the search reply`, 'search reply to painted list: first display', 'ms', '<= 300',
      atMost(300));
    for (const where of ['top', 'middle', 'end']) {
      row(`  rows in view counted after the list, ${where}`, `list to rows in view counted: ${where}`, 'ms', '<= 1000', atMost(1000));
    }
    const asked = value(title, 'summaries asked by the first display');
    row(`  every summary asked answered (${asked ?? '-'} asked)`, 'search reply to every summary asked answered', 'ms', '<= 3000',
      atMost(3000));
    row('  counts asked again by a new search', 'summaries asked again by a later search', '', '0', (v) => v === 0);
    row('  "no instruments" before the first reply', '"no instruments" shown before the first reply', '', '0 (never)', (v) => v === 0);
    row('  keystroke to paint in the search field', 'keystroke to paint: search field', 'ms', '<= 50', atMost(50));
  }
  add('sidebar click to active link painted', value('frame', 'sidebar click to active link painted'), 'ms', '<= 50', atMost(50));
}
