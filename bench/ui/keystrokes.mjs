// Keystroke-to-paint timing for the page benchmarks: each keydown records the time until the frame
// after the one that shows its effect.

// Installs the recorder in `page`; call once after the page has loaded.
export async function recordKeyToPaint(page) {
  await page.evaluate(() => {
    window.__keyToPaint = [];
    window.addEventListener('keydown', () => {
      const start = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => window.__keyToPaint.push(performance.now() - start)));
    }, true);
  });
}

// Presses `keys` one by one in `locator` and resolves with the key-to-paint time of each.
export async function typeInto(page, locator, keys) {
  await locator.focus();
  await page.evaluate(() => (window.__keyToPaint = []));
  for (const key of keys) {
    await page.keyboard.press(key);
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(100);
  return page.evaluate(() => window.__keyToPaint.slice());
}
