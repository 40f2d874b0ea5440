// The route table on the browser history: "/onboarding" on its own, every other screen inside the
// layout, and an address no route knows as the not-found page inside the layout (an unknown address
// is no failure). A failure while rendering a route is not shown by the router: it is thrown on to
// the application's error boundary.
import type { ReactNode } from 'react';
import { createBrowserRouter, useRouteError } from 'react-router';
import { BacktestResultScreen } from '../screens/backtest-result/BacktestResultScreen';
import { BacktestSetupScreen } from '../screens/backtest-setup/BacktestSetupScreen';
import { CompareScreen } from '../screens/compare/CompareScreen';
import { DashboardScreen } from '../screens/dashboard/DashboardScreen';
import { DataSourcesScreen } from '../screens/data-sources/DataSourcesScreen';
import { HistoryScreen } from '../screens/history/HistoryScreen';
import { ImportScreen } from '../screens/import/ImportScreen';
import { InstrumentsScreen } from '../screens/instruments/InstrumentsScreen';
import { OnboardingScreen } from '../screens/onboarding/OnboardingScreen';
import { SettingsScreen } from '../screens/settings/SettingsScreen';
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

const SCREENS: ScreenElements = {
  onboarding: <OnboardingScreen />,
  dashboard: <DashboardScreen />,
  import: <ImportScreen />,
  instruments: <InstrumentsScreen />,
  dataSources: <DataSourcesScreen />,
  backtestSetup: <BacktestSetupScreen />,
  backtestResult: <BacktestResultScreen />,
  history: <HistoryScreen />,
  compare: <CompareScreen />,
  settings: <SettingsScreen />,
};

export function createAppRouter() {
  const rethrow = <RethrowRouteError />;
  return createBrowserRouter([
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
}
