// The backtest setup screen with 2,000 stored instruments (the benchmark select holds them all): the
// time from a keystroke in a field to the next painted frame, over 20 keystrokes in each of the name,
// the commission rate and the instrument search fields. Goal: within 50 ms (median). Run by
// scripts/bench.sh; not a test.
import { importPrices, invoke, jpPriceCsv, launchBrowser, openApp, startHost } from '../../tests/e2e/ui_harness.mjs';
import { recordKeyToPaint, typeInto } from './keystrokes.mjs';
import { median, report } from './report.mjs';

const INSTRUMENTS = 2000;
const host = await startHost();
await invoke(host, 'complete_onboarding');
const csv = jpPriceCsv({ days: 30 });
for (let i = 0; i < INSTRUMENTS; i += 1) {
  await importPrices(host, String(1000 + i), csv, { name: `Instrument ${i}` });
}
const browser = await launchBrowser();
const app = await openApp(browser, host, { route: '/backtest/new' });
const { page } = app;
await page.waitForFunction((count) => document.querySelectorAll('option').length > count, INSTRUMENTS);

await recordKeyToPaint(page);

const keys = '12345678901234567890'.split('');
const name = await typeInto(page, page.getByLabel('Backtest Name (auto-generated if empty)'), keys);
const commission = await typeInto(page, page.getByLabel('Commission Rate', { exact: true }), keys);
const search = await typeInto(page, page.locator('input[role="combobox"]'), keys);
await app.close();
await browser.close();
await host.stop();

report(`setup screen (${INSTRUMENTS} instruments)`, [
  { name: 'keystroke to paint: name field', value: median(name), unit: 'ms', goal: 50, samples: name },
  { name: 'keystroke to paint: commission rate', value: median(commission), unit: 'ms', goal: 50, samples: commission },
  { name: 'keystroke to paint: instrument search', value: median(search), unit: 'ms', goal: 50, samples: search },
]);
