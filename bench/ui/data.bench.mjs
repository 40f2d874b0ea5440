// The instruments screen at market scale, in Chromium against the test host, over 2,000 and then 4,000
// stored instruments (a whole exchange is about 4,000). From the search reply (the end of its
// response, as the page's resource timing reports it) to the painted list; from the painted list to
// the count cells of the rows in view filled, at the top, and scrolled at once to the middle and to the
// end of the table; from the reply to the last summary reply of the list shown at the top, and how many
// summaries it asked (a screen that asks only the drawn rows' asks a few dozen); the same after a new
// search (and how many summaries that search asks again); whether "no instruments" shows before the
// first reply; then the time from a keystroke to the next painted frame in the search field and in an
// edited row's name. Goals: list 300 ms, rows in view 1,000 ms, every summary asked 3,000 ms, no
// summary asked again, keystroke 50 ms (medians). Given several hosts (KELVATRO_BENCH_HOSTS) it
// measures each over the same stored instruments and prints their figures side by side
// (bench/ui/variants.mjs). Run by scripts/bench.sh; not a test.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost } from '../../tests/e2e/ui_harness.mjs';
import { recordKeyToPaint, typeInto } from './keystrokes.mjs';
import { median, report, sideBySide } from './report.mjs';
import { benchVariants, labelled } from './variants.mjs';

// KELVATRO_BENCH_SIZES="500,1000" measures other sizes.
const SIZES = (process.env.KELVATRO_BENCH_SIZES ?? '2000,4000').split(',').map(Number);
const SEARCHES = 3;
// A count that never fills (a failed request leaves "-") ends a wait after this long.
const GIVE_UP_MS = Number(process.env.KELVATRO_BENCH_GIVE_UP_MS ?? 120000);
// The builds to compare, measured one after the other over the same stored instruments.
const VARIANTS = benchVariants();

const dataHome = mkdtempSync(path.join(tmpdir(), 'kelvatro-bench-data-'));
const csv = jpPriceCsv({ days: 30 });
const browser = await launchBrowser();
let seeded = 0;

// Records, in the page, the end of every search reply and of every summary reply, how many summary
// requests are under way, and whether the "no instruments" line was on screen in any frame before the
// first search reply.
const recordReplies = (page) =>
  page.addInitScript(() => {
    window.__searchReplies = [];
    window.__summaryReplies = [];
    window.__notFoundBeforeReply = false;
    // Summary requests sent and not answered yet.
    window.__summariesUnderWay = 0;
    const send = window.fetch;
    window.fetch = function (input, init) {
      if (!String(input instanceof Request ? input.url : input).includes('/__ipc/invoke/get_price_summary')) return send.call(this, input, init);
      window.__summariesUnderWay += 1;
      return send.call(this, input, init).finally(() => (window.__summariesUnderWay -= 1));
    };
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

// The part of the page that scrolls: the content area below the header band (or, on a page that scrolls
// the whole content column, that column).
const scrollerOf = () =>
  [...document.querySelectorAll('.content-body, .content')].find((element) => element.scrollHeight > element.clientHeight) ??
  document.querySelector('.content-body, .content');

// Waits, frame by frame, for a search reply beyond the first `seen` ones and the frame after the one
// showing its rows (the list is on screen); scrolls to the middle or the end of the table when asked;
// then waits for the frame after the one in which the rows in view are drawn and every one of them shows
// its count; with `settle`, also until no summary request has been under way for a second. Returns the times: list from the reply, rows in view from the list, the last summary reply
// from the search reply (NaN for a wait given up), and how many summaries were answered and rows drawn.
function measureList(page, { seen, scrollTo = 'top', settle = false }) {
  return page.evaluate(async ([seen, scrollTo, settle, giveUp, scrollerSource]) => {
    const scroller = new Function(`return (${scrollerSource});`)();
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const rows = () => [...document.querySelectorAll('.data-table tbody tr')];
    const listRows = () => rows().filter((row) => row.cells.length === 7);
    while (!(window.__searchReplies.length > seen && listRows().length > 0)) await frame();
    await frame();
    const listed = performance.now();
    const drawn = listRows().length;
    const content = scroller();
    if (scrollTo === 'middle') content.scrollTop = (content.scrollHeight - content.clientHeight) / 2;
    if (scrollTo === 'end') content.scrollTop = content.scrollHeight - content.clientHeight;
    // Done when no stand-in for undrawn rows shows in the scrolled area and every drawn row there has
    // its count.
    const filledInView = () => {
      const view = content.getBoundingClientRect();
      const inView = rows().filter((row) => {
        const box = row.getBoundingClientRect();
        return box.bottom > view.top + 1 && box.top < view.bottom - 1;
      });
      return inView.length > 0 && inView.every((row) => row.cells.length === 7 && row.cells[4].textContent !== '-');
    };
    await frame();
    while (!filledInView() && performance.now() - listed < giveUp) await frame();
    await frame();
    const inView = filledInView() ? performance.now() : Number.NaN;
    const reply = window.__searchReplies[seen];
    const answered = () => window.__summaryReplies.filter((end) => end >= reply);
    let every = Number.NaN;
    if (settle) {
      let since = performance.now();
      while (performance.now() - listed < giveUp) {
        if (window.__summariesUnderWay > 0) {
          since = performance.now();
        } else if (performance.now() - since >= 1000) {
          every = Math.max(reply, ...answered()) - reply;
          break;
        }
        await frame();
      }
    }
    return { list: listed - reply, inView: inView - listed, every, asked: answered().length, drawn };
  }, [seen, scrollTo, settle, GIVE_UP_MS, scrollerOf.toString()]);
}

const requestsSince = (page, seen) =>
  page.evaluate((seen) => window.__summaryReplies.filter((end) => end >= window.__searchReplies[seen]).length, seen);

const fmt = (value) => (Number.isNaN(value) ? 'never' : `${value.toFixed(0)} ms`);

// The instruments screen over the instruments stored so far, on `host`: its measures, in report order.
async function measureScreen(host, size) {
  // Scrolled at once to the middle and to the end: the rows in view there, on a page that knows no
  // summary yet.
  const scrolled = {};
  for (const scrollTo of ['middle', 'end']) {
    const scrolledApp = await openApp(browser, host, { route: '/instruments', waitFor: null, beforeLoad: recordReplies });
    scrolled[scrollTo] = await measureList(scrolledApp.page, { seen: 0, scrollTo });
    console.log(`scrolled to the ${scrollTo}: list ${fmt(scrolled[scrollTo].list)}, rows in view ${fmt(scrolled[scrollTo].inView)}`);
    await scrolledApp.close();
  }

  const app = await openApp(browser, host, { route: '/instruments', waitFor: null, beforeLoad: recordReplies });
  const { page } = app;
  const first = await measureList(page, { seen: 0, settle: true });
  const notFoundBeforeReply = await page.evaluate(() => window.__notFoundBeforeReply);
  console.log(`first display: list ${fmt(first.list)}, rows in view ${fmt(first.inView)}, ` +
    `${first.asked} summaries asked (${first.drawn} rows drawn), the last ${fmt(first.every)} after the reply`);

  const lists = [];
  const inView = [];
  const asked = [];
  const market = page.getByLabel('Market', { exact: true });
  for (let i = 0; i < SEARCHES; i += 1) {
    const seen = await page.evaluate(() => window.__searchReplies.length);
    const measuring = measureList(page, { seen });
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

  return [
    { name: 'search reply to painted list: first display', value: first.list, unit: 'ms', goal: 300 },
    { name: 'list to rows in view counted: top', value: first.inView, unit: 'ms', goal: 1000 },
    { name: 'list to rows in view counted: middle', value: scrolled.middle.inView, unit: 'ms', goal: 1000 },
    { name: 'list to rows in view counted: end', value: scrolled.end.inView, unit: 'ms', goal: 1000 },
    { name: 'search reply to every summary asked answered', value: first.every, unit: 'ms', goal: 3000 },
    { name: 'summaries asked by the first display', value: first.asked, unit: '' },
    { name: 'search reply to painted list: later searches', value: median(lists), unit: 'ms', goal: 300, samples: lists },
    { name: 'list to rows in view counted: later searches', value: median(inView), unit: 'ms', goal: 1000, samples: inView },
    { name: 'summaries asked again by a later search', value: median(asked), unit: '', goal: 0, samples: asked },
    { name: '"no instruments" shown before the first reply', value: notFoundBeforeReply ? 1 : 0, unit: '', goal: 0 },
    { name: 'keystroke to paint: search field', value: median(search), unit: 'ms', goal: 50, samples: search },
    { name: 'keystroke to paint: edited row name', value: median(edit), unit: 'ms', goal: 50, samples: edit },
  ];
}

const firstHost = await startHost({ dataHome, binary: VARIANTS[0].binary });
await invoke(firstHost, 'complete_onboarding');
await firstHost.stop();
for (const size of SIZES) {
  const seeder = await startHost({ dataHome, binary: VARIANTS[0].binary });
  const seeding = Date.now();
  for (; seeded < size; seeded += 1) await importPrices(seeder, String(10000 + seeded), csv, { name: `Instrument ${seeded}` });
  await seeder.stop();
  console.log(`seeded ${size} instruments in ${((Date.now() - seeding) / 1000).toFixed(0)} s`);

  const results = [];
  for (const { label, binary } of VARIANTS) {
    if (label !== '') console.log(`-- ${label}`);
    const host = await startHost({ dataHome, binary });
    const measures = await measureScreen(host, size);
    await host.stop();
    report(labelled(`instruments screen (${size} instruments)`, label), measures);
    results.push({ label, measures });
  }
  if (results.length > 1) sideBySide(`instruments screen (${size} instruments)`, results);
}
await browser.close();
rmSync(dataHome, { recursive: true, force: true });
