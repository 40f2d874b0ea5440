// Locators and waits shared by the data screens' end-to-end files.

export const metricValues = (page) => page.locator('.metrics-grid .metric-value').allTextContents();
export const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
// The table row with a cell reading exactly `text` (an instrument's code, a source's name).
export const rowOf = (page, text) => page.locator('tbody tr').filter({ has: page.locator('td', { hasText: exactly(text) }) });
export const editedRow = (page) => page.locator('tbody tr:has(input.inline-edit)');
// Lets the page run the tasks it has queued (React's effects after a navigation) before the test
// moves its paused clock.
export const settleTasks = (page) =>
  page.evaluate(() => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  }));
export const toastTexts = (page) => page.locator('.toast span').allTextContents();
