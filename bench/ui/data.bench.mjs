// The instruments screen over 2,000 stored instruments, in Chromium against the test host: from the
// search reply (the end of its response, as the page's resource timing reports it) to the painted
// list of 2,000 rows, and to the frame in which every count cell is filled (2,000 price-summary
// requests side by side); measured on the first display and on searches after a filter change. Then
// the time from a keystroke to the next painted frame in the search field and in an edited row's name
// while the 2,000 rows are listed. Goals (medians): 500 ms, 3,000 ms and 50 ms. Run by
// scripts/bench.sh; not a test.
import { importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost } from '../../tests/e2e/ui_harness.mjs';
import { recordKeyToPaint, typeInto } from './keystrokes.mjs';
import { median, report } from './report.mjs';

const INSTRUMENTS = 2000;
const SEARCHES = 4;

const host = await startHost();
await invoke(host, 'complete_onboarding');
const csv = jpPriceCsv({ days: 30 });
const seeding = Date.now();
for (let i = 0; i < INSTRUMENTS; i += 1) {
  await importPrices(host, String(1000 + i), csv, { name: `Instrument ${i}` });
}
console.log(`seeded ${INSTRUMENTS} instruments in ${((Date.now() - seeding) / 1000).toFixed(0)} s`);
const browser = await launchBrowser();

// Waits, frame by frame, for a search reply beyond the first `seen` ones, then for the frame after the
// one showing all `rows` rows (the list is on screen), then for the frame after the one in which no
// count cell shows "-". Returns both times from the reply's end.
function measureList(page, rows, seen) {
  return page.evaluate(async ([expected, seen]) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const countCells = () => document.querySelectorAll('.data-table tbody tr td:nth-child(5)');
    while (!(window.__searchReplies.length > seen && countCells().length === expected)) await frame();
    await frame();
    const listed = performance.now();
    // A count that never fills (a failed request leaves "-") ends the wait after a minute.
    const unfilled = () => [...countCells()].filter((cell) => cell.textContent === '-').length;
    while (unfilled() > 0 && performance.now() - listed < 60000) await frame();
    await frame();
    const filled = unfilled() === 0 ? performance.now() : Number.NaN;
    // The observer may report the reply after the rows appear: take it once it is there.
    while (window.__searchReplies.length === seen) await frame();
    const reply = window.__searchReplies.at(-1);
    return { list: listed - reply, counts: filled - reply };
  }, [rows, seen]);
}

const app = await openApp(browser, host, {
  route: '/instruments',
  waitFor: null,
  beforeLoad: (page) =>
    page.addInitScript(() => {
      window.__searchReplies = [];
      performance.setResourceTimingBufferSize(100000);
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          if (entry.name.includes('/__ipc/invoke/search_instruments')) window.__searchReplies.push(entry.responseEnd);
        }
      }).observe({ type: 'resource', buffered: true });
    }),
});
const { page } = app;
const first = await measureList(page, INSTRUMENTS, 0);
console.log(`first display: list ${first.list.toFixed(0)} ms, counts ${first.counts.toFixed(0)} ms`);

const lists = [];
const counts = [];
const market = page.getByLabel('Market', { exact: true });
for (let i = 0; i < SEARCHES; i += 1) {
  const seen = await page.evaluate(() => window.__searchReplies.length);
  const measuring = measureList(page, INSTRUMENTS, seen);
  await market.selectOption(i % 2 === 0 ? 'JP' : '');
  const { list, counts: filled } = await measuring;
  lists.push(list);
  counts.push(filled);
  console.log(`search ${i + 1}: list ${list.toFixed(0)} ms, counts ${filled.toFixed(0)} ms`);
}

await recordKeyToPaint(page);

const keys = '1234567890'.split('');
// Each burst ends in a search that lists every instrument again ("1" and "10" match all codes).
const search = [];
const field = page.getByLabel('Search', { exact: true });
for (const burst of [['1'], ['0']]) {
  search.push(...(await typeInto(page, field, [...burst, ...keys.slice(0, 9)])));
  await field.fill('');
  await page.waitForFunction((n) => document.querySelectorAll('.data-table tbody tr').length === n, INSTRUMENTS);
}
await page.locator('.data-table tbody tr').first().getByRole('button', { name: 'Edit' }).click();
const edit = await typeInto(page, page.getByLabel('Name', { exact: true }), [...keys, ...keys]);
await app.close();
await browser.close();
await host.stop();

report(`instruments screen (${INSTRUMENTS} instruments)`, [
  { name: 'search reply to painted list: first display', value: first.list, unit: 'ms', goal: 500 },
  { name: 'search reply to every count filled: first display', value: first.counts, unit: 'ms', goal: 3000 },
  { name: 'search reply to painted list: later searches', value: median(lists), unit: 'ms', goal: 500, samples: lists },
  { name: 'search reply to every count filled: later', value: median(counts), unit: 'ms', goal: 3000, samples: counts },
  { name: 'keystroke to paint: search field', value: median(search), unit: 'ms', goal: 50, samples: search },
  { name: 'keystroke to paint: edited row name', value: median(edit), unit: 'ms', goal: 50, samples: edit },
]);
