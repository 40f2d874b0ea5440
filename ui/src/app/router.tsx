// The route table on the browser history: "/onboarding" on its own, every other screen inside the
// layout, and an address no route knows as the not-found page inside the layout (an unknown address
// is no failure). A failure while rendering a route is not shown by the router: it is thrown on to
// the application's error boundary. Each screen's code is a chunk of its own, fetched when the screen
// is first opened (the one the start address opens at once, beside the layout's first question);
// until it has run, the screen's place shows the loading line.
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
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

// How each screen's element fetches its code, for the start to ask for the first one's early.
const screenLoads = new Map<ReactNode, () => Promise<unknown>>();

// A boundary of its own for each screen (its key): a move to a screen whose code is still on its way
// shows the loading line at once instead of keeping the previous screen, and its link, until then.
function lazyScreen(name: keyof ScreenElements, load: () => Promise<ComponentType>): ReactNode {
  const Screen = lazy(() => load().then((component) => ({ default: component })));
  const element = (
    <Suspense key={name} fallback={<ScreenLoading />}>
      <Screen />
    </Suspense>
  );
  screenLoads.set(element, load);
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
    screenLoads.get(match.route.element)?.().catch(() => undefined);
  }
  return router;
}
