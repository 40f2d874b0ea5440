// The instruments screen at market scale, in Chromium against the test host, over 2,000 and then 4,000
// stored instruments (a whole exchange is about 4,000). From the search reply (the end of its
// response, as the page's resource timing reports it) to the painted list; from the painted list to
// the count cells of the rows in view filled, at the top and scrolled to the middle of the table at
// once; from the reply to every summary answered; the same after a new search (and how many summaries
// that search asks again); whether "no instruments" shows before the first reply; then the time from a
// keystroke to the next painted frame in the search field and in an edited row's name. Goals: list
// 300 ms, rows in view 1,000 ms, every summary 3,000 ms, keystroke 50 ms (medians). Run by
// scripts/bench.sh; not a test.
import { importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost } from '../../tests/e2e/ui_harness.mjs';
import { recordKeyToPaint, typeInto } from './keystrokes.mjs';
import { median, report } from './report.mjs';

const SIZES = [2000, 4000];
const SEARCHES = 3;
// A count that never fills (a failed request leaves "-") ends a wait after this long.
const GIVE_UP_MS = 120000;

const host = await startHost();
await invoke(host, 'complete_onboarding');
const csv = jpPriceCsv({ days: 30 });
const browser = await launchBrowser();
let seeded = 0;

// Records, in the page, the end of every search reply and of every summary reply, and whether the
// "no instruments" line was on screen in any frame before the first search reply.
const recordReplies = (page) =>
  page.addInitScript(() => {
    window.__searchReplies = [];
    window.__summaryReplies = [];
    window.__notFoundBeforeReply = false;
    performance.setResourceTimingBufferSize(1000000);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.name.includes('/__ipc/invoke/search_instruments')) window.__searchReplies.push(entry.responseEnd);
        if (entry.name.includes('/__ipc/invoke/get_price_summary')) window.__summaryReplies.push(entry.responseEnd);
      }
    }).observe({ type: 'resource', buffered: true });
    const watch = () => {
      if (window.__searchReplies.length > 0) return;
      if (document.body?.textContent.includes('No instruments found')) window.__notFoundBeforeReply = true;
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  });

// Waits, frame by frame, for a search reply beyond the first `seen` ones and the frame after the one
// showing its rows (the list is on screen); scrolls the table's middle into view when asked; then waits
// for the frame after the one in which every row in view shows its count, and for `expected` summary
// replies after the search reply. Returns the times: list from the reply, rows in view from the list,
// every summary from the reply.
function measureList(page, { seen, scrollToMiddle = false, expected }) {
  return page.evaluate(async ([seen, scrollToMiddle, expected, giveUp]) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const rows = () => [...document.querySelectorAll('.data-table tbody tr')].filter((row) => row.cells.length === 7);
    while (!(window.__searchReplies.length > seen && rows().length > 0)) await frame();
    await frame();
    const listed = performance.now();
    if (scrollToMiddle) {
      const content = document.querySelector('.content-body');
      content.scrollTop = (content.scrollHeight - content.clientHeight) / 2;
    }
    const unfilledInView = () =>
      rows().filter((row) => {
        const box = row.getBoundingClientRect();
        return box.bottom > 0 && box.top < window.innerHeight && row.cells[4].textContent === '-';
      }).length;
    await frame();
    while (unfilledInView() > 0 && performance.now() - listed < giveUp) await frame();
    await frame();
    const inView = unfilledInView() === 0 ? performance.now() : Number.NaN;
    const reply = window.__searchReplies[seen];
    const answered = () => window.__summaryReplies.filter((end) => end >= reply).length;
    while (answered() < expected && performance.now() - listed < giveUp) await frame();
    const every = answered() >= expected ? Math.max(...window.__summaryReplies) : Number.NaN;
    return { list: listed - reply, inView: inView - listed, every: expected === 0 ? 0 : every - reply };
  }, [seen, scrollToMiddle, expected, GIVE_UP_MS]);
}

const requestsSince = (page, seen) =>
  page.evaluate((seen) => window.__summaryReplies.filter((end) => end >= window.__searchReplies[seen]).length, seen);

const fmt = (value) => (Number.isNaN(value) ? 'never' : `${value.toFixed(0)} ms`);

for (const size of SIZES) {
  const seeding = Date.now();
  for (; seeded < size; seeded += 1) await importPrices(host, String(10000 + seeded), csv, { name: `Instrument ${seeded}` });
  console.log(`seeded ${size} instruments in ${((Date.now() - seeding) / 1000).toFixed(0)} s`);

  // Scrolled to the middle at once: the rows in view there, on a page that knows no summary yet.
  const middleApp = await openApp(browser, host, { route: '/instruments', waitFor: null, beforeLoad: recordReplies });
  const middle = await measureList(middleApp.page, { seen: 0, scrollToMiddle: true, expected: 0 });
  console.log(`scrolled to the middle: list ${fmt(middle.list)}, rows in view ${fmt(middle.inView)}`);
  await middleApp.close();

  const app = await openApp(browser, host, { route: '/instruments', waitFor: null, beforeLoad: recordReplies });
  const { page } = app;
  const first = await measureList(page, { seen: 0, expected: size });
  const notFoundBeforeReply = await page.evaluate(() => window.__notFoundBeforeReply);
  console.log(`first display: list ${fmt(first.list)}, rows in view ${fmt(first.inView)}, every summary ${fmt(first.every)}`);

  const lists = [];
  const inView = [];
  const asked = [];
  const market = page.getByLabel('Market', { exact: true });
  for (let i = 0; i < SEARCHES; i += 1) {
    const seen = await page.evaluate(() => window.__searchReplies.length);
    const measuring = measureList(page, { seen, expected: 0 });
    await market.selectOption(i % 2 === 0 ? 'JP' : '');
    const figures = await measuring;
    // Let the summaries the search asks again (if any) arrive before counting them.
    await page.waitForTimeout(1000);
    lists.push(figures.list);
    inView.push(figures.inView);
    asked.push(await requestsSince(page, seen));
    console.log(`search ${i + 1}: list ${fmt(figures.list)}, rows in view ${fmt(figures.inView)}, summaries asked again ${asked.at(-1)}`);
  }

  await recordKeyToPaint(page);
  const keys = '1234567890'.split('');
  // Each burst ends in a search that lists every instrument again ("1" and "10" match all codes).
  const search = [];
  const field = page.getByLabel('Search', { exact: true });
  for (const burst of [['1'], ['0']]) {
    search.push(...(await typeInto(page, field, [...burst, ...keys.slice(0, 9)])));
    await field.fill('');
    await page.locator('.data-table tbody tr td').first().waitFor();
  }
  await page.locator('.data-table tbody tr').first().getByRole('button', { name: 'Edit' }).click();
  const edit = await typeInto(page, page.getByLabel('Name', { exact: true }), [...keys, ...keys]);
  await app.close();

  report(`instruments screen (${size} instruments)`, [
    { name: 'search reply to painted list: first display', value: first.list, unit: 'ms', goal: 300 },
    { name: 'list to rows in view counted: top', value: first.inView, unit: 'ms', goal: 1000 },
    { name: 'list to rows in view counted: middle', value: middle.inView, unit: 'ms', goal: 1000 },
    { name: 'search reply to every summary answered', value: first.every, unit: 'ms', goal: 3000 },
    { name: 'search reply to painted list: later searches', value: median(lists), unit: 'ms', goal: 300, samples: lists },
    { name: 'list to rows in view counted: later searches', value: median(inView), unit: 'ms', goal: 1000, samples: inView },
    { name: 'summaries asked again by a later search', value: median(asked), unit: '', samples: asked },
    { name: '"no instruments" shown before the first reply', value: notFoundBeforeReply ? 1 : 0, unit: '', goal: 0 },
    { name: 'keystroke to paint: search field', value: median(search), unit: 'ms', goal: 50, samples: search },
    { name: 'keystroke to paint: edited row name', value: median(edit), unit: 'ms', goal: 50, samples: edit },
  ]);
}
await browser.close();
await host.stop();
