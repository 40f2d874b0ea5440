// The frame around every screen but onboarding: the menu button, the sidebar, the content area (the
// language and theme buttons in a band above the scrolling page), the update offer and the shortcut
// help. A new screen opens at the top of the page. On mount it asks once whether onboarding
// is done: no sends the user to "/onboarding" (replacing the history entry); yes opens the content and
// starts the silent update check; a failure opens the content without one (the user is never locked
// out). Until the answer the content area stays empty. It also asks health_check until the check of
// the database file after start has ended, and warns above the content when the file is damaged.
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { api, checkForUpdate } from '../api/client';
import type { AvailableUpdate } from '../api/types';
import { applyTheme, readInitialTheme, type Theme } from '../components/theme';
import { UpdateDialog } from '../components/UpdateDialog';
import { useLoad } from '../components/useLoad';
import { chooseLanguage } from '../i18n';
import { ShortcutHelpOverlay } from './ShortcutHelpOverlay';
import { Sidebar } from './Sidebar';
import { HEALTH_RECHECK_MS, readHealth } from './databaseHealth';
import { useKeyboardShortcuts } from './useKeyboardShortcuts';

type Gate = 'waiting' | 'open' | 'closed';

export function AppLayout() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const [theme, setTheme] = useState<Theme>(readInitialTheme);
  const [sidebarOpen, setSidebarOpen] = useState(false);
  const [gate, setGate] = useState<Gate>('waiting');
  // Set once onboarding is known to be done: only then is the silent update check asked.
  const [askUpdate, setAskUpdate] = useState(false);
  const [pendingUpdate, setPendingUpdate] = useState<AvailableUpdate | null>(null);
  const [fileDamaged, setFileDamaged] = useState(false);
  const { showHelp, shortcuts, dismissHelp } = useKeyboardShortcuts();

  // The page scrolls inside the content area, which stays mounted from screen to screen: without this a
  // new screen would open at the previous one's scroll position.
  const { pathname } = useLocation();
  const scroller = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    scroller.current?.scrollTo({ top: 0 });
  }, [pathname]);

  // Before the first paint, so the page never flashes the other theme.
  useLayoutEffect(() => applyTheme(theme), [theme]);

  useLoad(
    () => ({
      request: api.checkOnboarding(),
      onReply: (done) => {
        if (!done) {
          setGate('closed');
          navigate('/onboarding', { replace: true });
          return;
        }
        setGate('open');
        setAskUpdate(true);
      },
      onFailure: () => setGate('open'),
    }),
    // Once per mount: the gate does not ask again when the route changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  useLoad(
    () =>
      askUpdate
        ? {
            request: checkForUpdate(),
            onReply: (update) => {
              if (update) setPendingUpdate(update);
            },
            onFailure: () => {
              // A failed silent check shows nothing; the settings screen's check reports failures.
            },
          }
        : null,
    [askUpdate],
  );

  // The health check is asked again HEALTH_RECHECK_MS after each reply that says to.
  const [healthAsks, setHealthAsks] = useState(0);
  useLoad(
    () => ({
      request: () => api.healthCheck(),
      delayMs: healthAsks === 0 ? undefined : HEALTH_RECHECK_MS,
      onReply: (status) => {
        const view = readHealth(status);
        setFileDamaged(view.warn);
        if (view.askAgain) setHealthAsks((asks) => asks + 1);
      },
      onFailure: () => {
        // A failed ask warns of nothing; the screens show their own failures.
      },
    }),
    [healthAsks],
  );

  // The header's choice is kept for the next start.
  const toggleLanguage = () => void chooseLanguage(i18n.language === 'ja' ? 'en' : 'ja');
  const closeSidebar = useCallback(() => setSidebarOpen(false), []);

  return (
    <div className="app-layout">
      <button type="button" className="hamburger" aria-expanded={sidebarOpen} onClick={() => setSidebarOpen((open) => !open)}>
        ☰
      </button>
      <Sidebar isOpen={sidebarOpen} onClose={closeSidebar} />
      <main className="content">
        <div className="content-header">
          <button type="button" className="lang-toggle" aria-label={t('common.switchLanguage')} onClick={toggleLanguage}>
            {i18n.language === 'ja' ? 'EN' : '日本語'}
          </button>
          <button
            type="button"
            className="theme-toggle"
            aria-label={theme === 'light' ? t('theme.toDark') : t('theme.toLight')}
            onClick={() => setTheme((current) => (current === 'light' ? 'dark' : 'light'))}
          >
            {theme === 'light' ? '🌙' : '☀️'}
          </button>
        </div>
        <div ref={scroller} className="content-body">
          {fileDamaged && (
            <div className="alert alert-error" role="alert">
              <strong>{t('error.damaged_title')}</strong>
              <p>{t('error.damaged_body')}</p>
            </div>
          )}
          {gate === 'open' && <Outlet />}
        </div>
      </main>
      {pendingUpdate && <UpdateDialog update={pendingUpdate} onSkip={() => setPendingUpdate(null)} />}
      {showHelp && <ShortcutHelpOverlay shortcuts={shortcuts} onClose={dismissHelp} />}
    </div>
  );
}
