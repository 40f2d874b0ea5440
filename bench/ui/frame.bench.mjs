// The frame's speed in Chromium against the test host (production build): the first contentful paint
// of "/" over 10 loads, each in a fresh browser context (nothing cached: the first start) and as 10
// reloads of one context (the script and its compiled code cached: every later start), the time from
// a sidebar click on the dashboard to the newly active link painted and to the new screen painted, and
// the sizes of the scripts and the style sheet, plain and Brotli-compressed. Goals: a first start's
// paint within 300 ms, a later start's within 400 ms, the active link within 50 ms (medians). Given several hosts (KELVATRO_BENCH_HOSTS,
// bench/ui/variants.mjs) it runs them side by side, each load on each in turn, and prints their
// figures side by side. Run by scripts/bench.sh; not a test.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { invoke, launchBrowser, openApp, startHost } from '../../tests/e2e/ui_harness.mjs';
import { median, report, sideBySide } from './report.mjs';
import { benchVariants, labelled } from './variants.mjs';

const LOADS = 10;
const browser = await launchBrowser();
const variants = [];
for (const { label, binary } of benchVariants()) {
  const host = await startHost({ binary });
  await invoke(host, 'complete_onboarding');
  variants.push({ label, host, paints: [], clicks: [], screens: [], warmPaints: [] });
}

const firstContentfulPaint = (page) =>
  page.evaluate(async () => {
    for (;;) {
      const entry = performance.getEntriesByName('first-contentful-paint')[0];
      if (entry) return entry.startTime;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  });

for (let i = 0; i < LOADS; i += 1) {
  for (const { host, paints, clicks, screens } of variants) {
    const app = await openApp(browser, host, { waitFor: '.sidebar-nav a.active' });
    const { page } = app;
    paints.push(await firstContentfulPaint(page));
    const target = i % 2 === 0 ? '/history' : '/import';
    const { link, screen } = await page.evaluate(async (href) => {
      const link = document.querySelector(`.sidebar-nav a[href="${href}"]`);
      const content = document.querySelector('.content-body');
      const shown = content.lastElementChild;
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      // The frame that shows a change, then the one after it: the change is on screen (as in the
      // keystroke-to-paint timing of keystrokes.mjs).
      const painted = async (changed) => {
        while (!changed()) await frame();
        await frame();
        return performance.now() - start;
      };
      const start = performance.now();
      link.click();
      const linkPainted = painted(() => link.classList.contains('active'));
      const screenPainted = painted(() => content.lastElementChild !== shown);
      return { link: await linkPainted, screen: await screenPainted };
    }, target);
    clicks.push(link);
    screens.push(screen);
    await app.close();
  }
}

for (const { host, warmPaints } of variants) {
  const warm = await openApp(browser, host, { waitFor: '.sidebar-nav a.active' });
  for (let i = 0; i < LOADS; i += 1) {
    await warm.page.reload();
    await warm.page.locator('.sidebar-nav a.active').waitFor();
    warmPaints.push(await firstContentfulPaint(warm.page));
  }
  await warm.close();
}
await browser.close();
for (const { host } of variants) await host.stop();

const dist = process.env.KELVATRO_UI_DIST;
const sizes = [];
if (dist && variants.length === 1) {
  for (const file of readdirSync(path.join(dist, 'assets'))) {
    const bytes = readFileSync(path.join(dist, 'assets', file));
    const compressed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } });
    sizes.push({ file, plain: bytes.length, brotli: compressed.length });
  }
}

const results = variants.map(({ label, paints, clicks, screens, warmPaints }) => {
  const measures = [
    { name: 'first contentful paint of "/", first start', value: median(paints), unit: 'ms', goal: 300, samples: paints },
    { name: 'first contentful paint of "/", later starts', value: median(warmPaints), unit: 'ms', goal: 400, samples: warmPaints },
    { name: 'sidebar click to active link painted', value: median(clicks), unit: 'ms', goal: 50, samples: clicks },
    { name: 'sidebar click to the new screen painted', value: median(screens), unit: 'ms', samples: screens },
  ];
  report(labelled('frame', label), measures, sizes);
  return { label, measures };
});
if (results.length > 1) sideBySide('frame', results);
