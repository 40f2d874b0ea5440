// The route table on the browser history: "/onboarding" on its own, every other screen inside the
// layout, and an address no route knows as the not-found page inside the layout (an unknown address
// is no failure). A failure while rendering a route is not shown by the router: it is thrown on to
// the application's error boundary. Each screen's code is a chunk of its own, fetched when the screen
// is first opened (the one the start address opens at once, beside the layout's first question);
// until it has run, the screen's place shows the loading line.
import { useEffect, useState, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { createBrowserRouter, useRouteError } from 'react-router';
import { AppLayout } from './AppLayout';
import { NotFoundScreen } from './NotFoundScreen';

function RethrowRouteError(): ReactNode {
  throw useRouteError();
}

// The screens, by route. A route whose screen is not built yet renders an empty content area.
export interface ScreenElements {
  onboarding: ReactNode;
  dashboard: ReactNode;
  import: ReactNode;
  instruments: ReactNode;
  dataSources: ReactNode;
  backtestSetup: ReactNode;
  backtestResult: ReactNode;
  history: ReactNode;
  compare: ReactNode;
  settings: ReactNode;
}

function ScreenLoading(): ReactNode {
  const { t } = useTranslation();
  return <div className="loading">{t('common.loading')}</div>;
}

// A screen's code: fetched once (again after a failed fetch), kept once it has run.
interface ScreenCode {
  component: ComponentType | null;
  fetch: () => Promise<ComponentType>;
}

function screenCode(load: () => Promise<ComponentType>): ScreenCode {
  let pending: Promise<ComponentType> | null = null;
  const code: ScreenCode = {
    component: null,
    fetch: () => {
      pending ??= load().then(
        (component) => (code.component = component),
        (failure: unknown) => {
          pending = null;
          throw failure;
        },
      );
      return pending;
    },
  };
  return code;
}

// The loading line until the screen's code has run, then the screen; a failed fetch is thrown to the
// error boundary. Not a suspense boundary, whose content React reveals no sooner than 300 ms after its
// fallback: the screen shows the moment its code is there, and a move to a screen whose code is still
// on its way shows the loading line at once, its link already marked.
function LazyScreen({ code }: { code: ScreenCode }): ReactNode {
  const [Screen, setScreen] = useState<ComponentType | null>(() => code.component);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  useEffect(() => {
    if (Screen !== null) return;
    let current = true;
    code.fetch().then(
      (component) => {
        if (current) setScreen(() => component);
      },
      (error: unknown) => {
        if (current) setFailure({ error });
      },
    );
    return () => {
      current = false;
    };
  }, [Screen, code]);
  if (failure !== null) throw failure.error;
  return Screen === null ? <ScreenLoading /> : <Screen />;
}

// How each screen's element fetches its code, for the start to ask for the first one's early.
const screenCodes = new Map<ReactNode, ScreenCode>();

// Keyed by the screen, so that a move from one screen to another never keeps the first one's code.
function lazyScreen(name: keyof ScreenElements, load: () => Promise<ComponentType>): ReactNode {
  const code = screenCode(load);
  const element = <LazyScreen key={name} code={code} />;
  screenCodes.set(element, code);
  return element;
}

const SCREENS: ScreenElements = {
  onboarding: lazyScreen('onboarding', () => import('../screens/onboarding/OnboardingScreen').then((m) => m.OnboardingScreen)),
  dashboard: lazyScreen('dashboard', () => import('../screens/dashboard/DashboardScreen').then((m) => m.DashboardScreen)),
  import: lazyScreen('import', () => import('../screens/import/ImportScreen').then((m) => m.ImportScreen)),
  instruments: lazyScreen('instruments', () => import('../screens/instruments/InstrumentsScreen').then((m) => m.InstrumentsScreen)),
  dataSources: lazyScreen('dataSources', () => import('../screens/data-sources/DataSourcesScreen').then((m) => m.DataSourcesScreen)),
  backtestSetup: lazyScreen('backtestSetup', () =>
    import('../screens/backtest-setup/BacktestSetupScreen').then((m) => m.BacktestSetupScreen),
  ),
  backtestResult: lazyScreen('backtestResult', () =>
    import('../screens/backtest-result/BacktestResultScreen').then((m) => m.BacktestResultScreen),
  ),
  history: lazyScreen('history', () => import('../screens/history/HistoryScreen').then((m) => m.HistoryScreen)),
  compare: lazyScreen('compare', () => import('../screens/compare/CompareScreen').then((m) => m.CompareScreen)),
  settings: lazyScreen('settings', () => import('../screens/settings/SettingsScreen').then((m) => m.SettingsScreen)),
};

export function createAppRouter() {
  const rethrow = <RethrowRouteError />;
  const router = createBrowserRouter([
    { path: '/onboarding', element: SCREENS.onboarding, errorElement: rethrow },
    {
      path: '/',
      element: <AppLayout />,
      errorElement: rethrow,
      children: [
        { index: true, element: SCREENS.dashboard },
        { path: 'dashboard', element: SCREENS.dashboard },
        { path: 'import', element: SCREENS.import },
        { path: 'instruments', element: SCREENS.instruments },
        { path: 'data-sources', element: SCREENS.dataSources },
        { path: 'backtest/new', element: SCREENS.backtestSetup },
        { path: 'backtest/:id', element: SCREENS.backtestResult },
        { path: 'history', element: SCREENS.history },
        { path: 'compare', element: SCREENS.compare },
        { path: 'settings', element: SCREENS.settings },
        { path: '*', element: <NotFoundScreen /> },
      ],
    },
  ]);
  // The start address's screen is fetched now, while the layout asks whether onboarding is done, not
  // after the answer. A failed fetch is left to the screen's own render, which reports it.
  for (const match of router.state.matches) {
    const code = screenCodes.get(match.route.element);
    code?.fetch().catch(() => undefined);
  }
  return router;
}
