// The frame's speed in Chromium against the test host (production build): the first contentful paint
// of "/" over 10 loads, each in a fresh browser context (nothing cached: the first start) and as 10
// reloads of one context (the script and its compiled code cached: every later start), the time from
// a sidebar click to the newly active link painted, and the sizes of the script and the style sheet,
// plain and Brotli-compressed. Goals: paint within 400 ms, the active link within 50 ms (medians).
// Run by scripts/bench.sh; not a test.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { invoke, launchBrowser, openApp, startHost } from '../../tests/e2e/ui_harness.mjs';
import { median, report } from './report.mjs';

const LOADS = 10;
const host = await startHost();
await invoke(host, 'complete_onboarding');
const browser = await launchBrowser();

const firstContentfulPaint = (page) =>
  page.evaluate(async () => {
    for (;;) {
      const entry = performance.getEntriesByName('first-contentful-paint')[0];
      if (entry) return entry.startTime;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  });

const paints = [];
const clicks = [];
for (let i = 0; i < LOADS; i += 1) {
  const app = await openApp(browser, host, { waitFor: '.sidebar-nav a.active' });
  const { page } = app;
  paints.push(await firstContentfulPaint(page));
  const target = i % 2 === 0 ? '/history' : '/import';
  clicks.push(await page.evaluate(async (href) => {
    const link = document.querySelector(`.sidebar-nav a[href="${href}"]`);
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const start = performance.now();
    link.click();
    while (!link.classList.contains('active')) await frame();
    // The frame that shows the class, then the one after it: the change is on screen.
    await frame();
    await frame();
    return performance.now() - start;
  }, target));
  await app.close();
}

const warmPaints = [];
const warm = await openApp(browser, host, { waitFor: '.sidebar-nav a.active' });
for (let i = 0; i < LOADS; i += 1) {
  await warm.page.reload();
  await warm.page.locator('.sidebar-nav a.active').waitFor();
  warmPaints.push(await firstContentfulPaint(warm.page));
}
await warm.close();
await browser.close();
await host.stop();

const dist = process.env.KELVATRO_UI_DIST;
const sizes = [];
if (dist) {
  for (const file of readdirSync(path.join(dist, 'assets'))) {
    const bytes = readFileSync(path.join(dist, 'assets', file));
    const compressed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } });
    sizes.push({ file, plain: bytes.length, brotli: compressed.length });
  }
}

report('frame', [
  { name: 'first contentful paint of "/", first start', value: median(paints), unit: 'ms', goal: 400, samples: paints },
  { name: 'first contentful paint of "/", later starts', value: median(warmPaints), unit: 'ms', goal: 400, samples: warmPaints },
  { name: 'sidebar click to active link painted', value: median(clicks), unit: 'ms', goal: 50, samples: clicks },
], sizes);
