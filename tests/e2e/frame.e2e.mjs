// The interface's frame in Chromium against the test host: the onboarding gate, the sidebar's active
// link, the theme and language start-up, the keyboard shortcuts and their help, the narrow layout's
// drawer and the window's drop guard.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, launchBrowser, openApp, startHost } from './ui_harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe('the onboarding gate on a fresh database', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  it('sends "/import" to "/onboarding", replacing the history entry', async () => {
    const app = await openApp(browser, host, { route: '/import', waitFor: null });
    const { page } = app;
    await page.waitForURL((url) => url.pathname === '/onboarding');
    await page.goBack();
    assert.notEqual(new URL(page.url()).pathname, '/import');
    app.assertClean();
    await app.close();
  });
});

describe('the frame after onboarding', () => {
  let host;
  before(async () => {
    host = await startHost();
    await invoke(host, 'complete_onboarding');
  });
  after(() => host?.stop());

  const activeLinks = (page) => page.locator('.sidebar-nav a.active').allTextContents();

  it('shows the sidebar with the dashboard link active and the dashboard in the content area on "/"', async () => {
    const app = await openApp(browser, host, { route: '/' });
    const { page } = app;
    await page.locator('.sidebar').waitFor();
    assert.equal(await page.locator('.sidebar-header h1').textContent(), 'Kelvatro');
    assert.equal(await page.locator('.sidebar-header p').textContent(), 'Backtesting Tool');
    assert.deepEqual(await activeLinks(page), [await page.locator('.sidebar-nav a[href="/"]').textContent()]);
    assert.equal(await page.locator('.sidebar-nav a').count(), 8);
    assert.equal(await page.locator('.nav-section-label').count(), 2);
    assert.equal(await page.locator('.nav-icon svg[aria-hidden="true"]').count(), 8);
    assert.equal(await page.locator('main.content h2.page-title').textContent(), 'Dashboard');
    app.assertClean();
    await app.close();
  });

  it('marks no link active on "/dashboard" or on a result page', async () => {
    for (const route of ['/dashboard', '/backtest/5']) {
      const app = await openApp(browser, host, { route });
      await app.page.locator('.sidebar').waitFor();
      assert.deepEqual(await activeLinks(app.page), [], route);
      app.assertClean();
      await app.close();
    }
  });

  it('marks a chosen link active in the click\'s own render, before the screen; then the location decides again', async () => {
    const titles = {
      'en-US': { history: 'Backtest History', dashboard: 'Dashboard', import: 'CSV Import' },
      'ja-JP': { history: 'バックテスト履歴', dashboard: 'ダッシュボード', import: 'CSVインポート' },
    };
    for (const [locale, title] of Object.entries(titles)) {
      const app = await openApp(browser, host, { route: '/', locale });
      const { page } = app;
      const heading = page.locator('main.content h2.page-title');
      await heading.filter({ hasText: title.dashboard }).waitFor();
      const linkText = (href) => page.locator(`.sidebar-nav a[href="${href}"]`).textContent();
      // The screen renders as a transition, in tasks after the click; the link is active once the
      // click's own microtasks have run.
      const activeAfterClick = await page.evaluate(async () => {
        document.querySelector('.sidebar-nav a[href="/history"]').click();
        await Promise.resolve();
        await Promise.resolve();
        return [...document.querySelectorAll('.sidebar-nav a.active')].map((link) => link.textContent);
      });
      assert.deepEqual(activeAfterClick, [await linkText('/history')], locale);
      await heading.filter({ hasText: title.history }).waitFor();
      assert.deepEqual(await activeLinks(page), [await linkText('/history')], locale);
      // Back on the dashboard, and then by a shortcut: the link the location names, not the one chosen.
      await page.goBack();
      await heading.filter({ hasText: title.dashboard }).waitFor();
      assert.deepEqual(await activeLinks(page), [await linkText('/')], locale);
      await heading.click();
      await page.keyboard.press('Control+Shift+I');
      await heading.filter({ hasText: title.import }).waitFor();
      assert.deepEqual(await activeLinks(page), [await linkText('/import')], locale);
      app.assertClean();
      await app.close();
    }
  });

  it('follows a dark system theme at first, stores it, and keeps the toggled theme after a reload', async () => {
    const app = await openApp(browser, host, { colorScheme: 'dark' });
    const { page } = app;
    const theme = () => page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem('kelvatro-theme')]);
    assert.deepEqual(await theme(), ['dark', 'dark']);
    const toggle = page.locator('button.theme-toggle');
    assert.equal(await toggle.textContent(), '☀️');
    assert.equal(await toggle.getAttribute('aria-label'), 'Switch to light mode');
    await toggle.click();
    assert.deepEqual(await theme(), ['light', 'light']);
    assert.equal(await toggle.textContent(), '🌙');
    await page.reload();
    await page.locator('.app-layout').waitFor();
    assert.deepEqual(await theme(), ['light', 'light']);
    app.assertClean();
    await app.close();
  });

  it('starts in Japanese on a Japanese system; the header toggle is kept for the next start', async () => {
    const app = await openApp(browser, host, { locale: 'ja-JP' });
    const { page } = app;
    const subtitle = page.locator('.sidebar-header p');
    assert.equal(await subtitle.textContent(), 'バックテストツール');
    const toggle = page.locator('button.lang-toggle');
    assert.equal(await toggle.textContent(), 'EN');
    await toggle.click();
    assert.equal(await subtitle.textContent(), 'Backtesting Tool');
    assert.equal(await toggle.textContent(), '日本語');
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvatro-lang')), 'en');
    await page.reload();
    await page.locator('.app-layout').waitFor();
    assert.equal(await subtitle.textContent(), 'Backtesting Tool', 'a reload comes back in the chosen language');
    await toggle.click();
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvatro-lang')), 'ja');
    await page.reload();
    await page.locator('.app-layout').waitFor();
    assert.equal(await subtitle.textContent(), 'バックテストツール');
    app.assertClean();
    await app.close();

    const stored = await openApp(browser, host, { locale: 'ja-JP', storage: { 'kelvatro-lang': 'en' } });
    assert.equal(await stored.page.locator('.sidebar-header p').textContent(), 'Backtesting Tool');
    stored.assertClean();
    await stored.close();
  });

  it('navigates by Ctrl+Shift+N, I and H outside text fields only', async () => {
    const app = await openApp(browser, host);
    const { page } = app;
    const path = () => new URL(page.url()).pathname;
    for (const [key, expected] of [['N', '/backtest/new'], ['I', '/import'], ['H', '/history']]) {
      // Away from any field: the screen's title.
      await page.locator('main.content h2.page-title').first().click();
      await page.keyboard.press(`Control+Shift+${key}`);
      await page.waitForURL((url) => url.pathname === expected);
    }
    // A text field of the test's own: the shortcut belongs to the field there.
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'e2e-field';
      document.body.append(field);
    });
    await page.locator('#e2e-field').focus();
    await page.keyboard.press('Control+Shift+N');
    await page.keyboard.type('?');
    assert.equal(path(), '/history');
    assert.equal(await page.locator('#e2e-field').inputValue(), '?');
    assert.equal(await page.locator('.shortcut-overlay').count(), 0);
    app.assertClean();
    await app.close();
  });

  it('toggles the shortcut help with "?" and hides it by Escape, the overlay and its close button', async () => {
    const app = await openApp(browser, host);
    const { page } = app;
    const overlay = page.locator('.shortcut-overlay');
    await page.keyboard.press('Shift+?');
    await overlay.waitFor();
    const dialog = page.getByRole('dialog', { name: 'Keyboard Shortcuts' });
    assert.equal(await dialog.getAttribute('aria-modal'), 'true');
    assert.equal(await page.locator('.shortcut-list li').count(), 5);
    assert.equal(await page.locator('.shortcut-list kbd').first().textContent(), 'Ctrl/Cmd + Shift + N');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Close');
    await page.keyboard.press('Escape');
    assert.equal(await overlay.count(), 0);

    await page.keyboard.press('?');
    await overlay.waitFor();
    await page.keyboard.press('?');
    assert.equal(await overlay.count(), 0);

    await page.keyboard.press('?');
    await page.locator('.shortcut-dialog h2').click();
    assert.equal(await overlay.count(), 1, 'a click inside the dialog keeps it');
    await overlay.click({ position: { x: 5, y: 5 } });
    assert.equal(await overlay.count(), 0);

    await page.keyboard.press('?');
    await page.locator('.shortcut-dialog button').click();
    assert.equal(await overlay.count(), 0);
    app.assertClean();
    await app.close();
  });

  it('shows the menu button only in a narrow window; it opens and closes the drawer, a link closes it', async () => {
    const narrow = await openApp(browser, host, { viewport: { width: 760, height: 800 } });
    const { page } = narrow;
    const hamburger = page.locator('button.hamburger');
    const sidebar = page.locator('aside.sidebar');
    assert.ok(await hamburger.isVisible());
    const sidebarLeft = () => sidebar.evaluate((element) => Math.round(element.getBoundingClientRect().left));
    assert.ok((await sidebarLeft()) < 0, 'the drawer starts off the left edge');
    await hamburger.click();
    assert.match(await sidebar.getAttribute('class'), /sidebar-open/);
    await page.waitForFunction(() => document.querySelector('aside.sidebar').getBoundingClientRect().left === 0);
    await hamburger.click();
    assert.doesNotMatch(await sidebar.getAttribute('class'), /sidebar-open/);
    await hamburger.click();
    await page.waitForFunction(() => document.querySelector('aside.sidebar').getBoundingClientRect().left === 0);
    await page.locator('.sidebar-nav a[href="/history"]').click();
    await page.waitForURL((url) => url.pathname === '/history');
    assert.doesNotMatch(await sidebar.getAttribute('class'), /sidebar-open/);
    narrow.assertClean();
    await narrow.close();

    const wide = await openApp(browser, host, { viewport: { width: 800, height: 800 } });
    assert.equal(await wide.page.locator('button.hamburger').isVisible(), false);
    assert.ok(await wide.page.locator('aside.sidebar').isVisible());
    wide.assertClean();
    await wide.close();
  });

  it('keeps the header buttons off the page in a wide and a narrow window, and opens a new screen at the top', async () => {
    for (const width of [1200, 760]) {
      const app = await openApp(browser, host, { route: '/settings', viewport: { width, height: 800 } });
      const { page } = app;
      await page.locator('main.content h2.page-title').waitFor();
      // The title shows above the spinner while the settings load; the page is only long once they have.
      await page.locator('main.content .card.loading').waitFor({ state: 'detached' });
      const body = page.locator('.content-body');
      await body.evaluate((element) => element.scrollTo({ top: element.scrollHeight }));
      assert.ok((await body.evaluate((element) => element.scrollTop)) > 0, 'the settings page scrolls');
      const pageTop = await body.evaluate((element) => element.getBoundingClientRect().top);
      for (const button of ['button.lang-toggle', 'button.theme-toggle', ...(width < 768 ? ['button.hamburger'] : [])]) {
        const box = await page.locator(button).boundingBox();
        assert.ok(box.y + box.height <= pageTop, `${button} sits above the scrolling page at ${width} px`);
      }
      if (width < 768) await page.locator('button.hamburger').click();
      await page.locator('.sidebar-nav a[href="/import"]').click();
      await page.waitForURL((url) => url.pathname === '/import');
      await page.locator('main.content h2.page-title', { hasText: 'CSV Import' }).waitFor();
      assert.equal(await body.evaluate((element) => element.scrollTop), 0, 'the new screen opens at the top');
      app.assertClean();
      await app.close();
    }
  });

  it('cancels a file dropped outside a drop zone, so the page stays', async () => {
    const app = await openApp(browser, host, { route: '/history' });
    const { page } = app;
    const outcome = await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['a,b\n'], 'prices.csv', { type: 'text/csv' }));
      const over = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer });
      const drop = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer });
      let reachedDocument = false;
      document.addEventListener('drop', () => (reachedDocument = true));
      document.querySelector('main.content').dispatchEvent(over);
      document.querySelector('main.content').dispatchEvent(drop);
      return { over: over.defaultPrevented, drop: drop.defaultPrevented, reachedDocument };
    });
    assert.deepEqual(outcome, { over: true, drop: true, reachedDocument: true });
    assert.equal(new URL(page.url()).pathname, '/history');
    app.assertClean();
    await app.close();
  });
});
