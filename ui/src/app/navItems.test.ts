import { describe, expect, it } from 'vitest';
import { isNavItemActive, type NavItem } from './navItems';

describe('the active sidebar link', () => {
  const dashboard: NavItem = { to: '/', labelKey: 'nav.dashboard', icon: 'dashboard', end: true };
  const history: NavItem = { to: '/history', labelKey: 'nav.history', icon: 'history' };
  const backtest: NavItem = { to: '/backtest/new', labelKey: 'nav.backtest', icon: 'play' };
  // [link, location, active]
  const cases: [NavItem, string, boolean][] = [
    [dashboard, '/', true],
    [dashboard, '/dashboard', false],
    [dashboard, '/history', false],
    [history, '/history', true],
    [history, '/history/', true],
    [history, '/history/3', true],
    [history, '/HISTORY', true],
    [history, '/historyx', false],
    [history, '/', false],
    [backtest, '/backtest/new', true],
    [backtest, '/backtest/5', false],
    [backtest, '/backtest', false],
  ];
  it.each(cases)('%j at %s: %s', (item, pathname, active) => {
    expect(isNavItemActive(item, pathname)).toBe(active);
  });
});
