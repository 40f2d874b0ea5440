// The sidebar's links in their three groups. `end` makes a link active on its exact path only: the
// dashboard link is not active on "/dashboard", and no link is active on a result page.

export interface NavItem {
  to: string;
  labelKey: string;
  icon: NavIconName;
  end?: boolean;
}

export type NavIconName = 'dashboard' | 'import' | 'list' | 'play' | 'history' | 'compare' | 'storage' | 'settings';

// Whether `item` is the active link at `pathname`, as the router's own links decide it: its path, or
// (unless `end`) a path below it; letters compared without case.
export function isNavItemActive(item: NavItem, pathname: string): boolean {
  const path = pathname.toLowerCase();
  const to = item.to.toLowerCase();
  return path === to || (item.end !== true && path.startsWith(to.endsWith('/') ? to : `${to}/`));
}

export const NAV_DATA_ITEMS: readonly NavItem[] = [
  { to: '/', labelKey: 'nav.dashboard', icon: 'dashboard', end: true },
  { to: '/import', labelKey: 'nav.import', icon: 'import' },
  { to: '/instruments', labelKey: 'nav.instruments', icon: 'list' },
  { to: '/data-sources', labelKey: 'nav.dataSources', icon: 'storage' },
];

export const NAV_BACKTEST_ITEMS: readonly NavItem[] = [
  { to: '/backtest/new', labelKey: 'nav.backtest', icon: 'play' },
  { to: '/history', labelKey: 'nav.history', icon: 'history' },
  { to: '/compare', labelKey: 'nav.compare', icon: 'compare' },
];

export const NAV_SETTINGS_ITEMS: readonly NavItem[] = [{ to: '/settings', labelKey: 'nav.settings', icon: 'settings' }];

// Single-path icons in a 24 x 24 box, drawn with the even-odd rule so that inner shapes are holes.
export const NAV_ICONS: Record<NavIconName, string> = {
  dashboard: 'M3 3h8v8H3zM13 3h8v8h-8zM3 13h8v8H3zM13 13h8v8h-8z',
  import: 'M11 3h2v10.17l3.59-3.58L18 11l-6 6-6-6 1.41-1.41L11 13.17zM4 19h16v2H4z',
  list: 'M4 5h2v2H4zM8 5h12v2H8zM4 11h2v2H4zM8 11h12v2H8zM4 17h2v2H4zM8 17h12v2H8z',
  play: 'M8 5v14l11-7z',
  history:
    'M13 3a9 9 0 0 0-9 9H1l4 4 4-4H6a7 7 0 1 1 2.05 4.95l-1.41 1.41A9 9 0 1 0 13 3zM12 8v5l4.25 2.52.77-1.28-3.52-2.09V8z',
  compare: 'M9 4H5v16h4v-2H7V6h2zM15 4h4v16h-4v-2h2V6h-2z',
  storage: 'M3 4h18v4H3zM5 5.5v1h1v-1zM3 10h18v4H3zM5 11.5v1h1v-1zM3 16h18v4H3zM5 17.5v1h1v-1z',
  settings:
    'M19.26 9.74L21.85 10.28L21.85 13.72L19.26 14.26L18.73 15.53L20.18 17.75L17.75 20.18L15.53 18.73L14.26 19.26L13.72 21.85L10.28 21.85L9.74 19.26L8.47 18.73L6.25 20.18L3.82 17.75L5.27 15.53L4.74 14.26L2.15 13.72L2.15 10.28L4.74 9.74L5.27 8.47L3.82 6.25L6.25 3.82L8.47 5.27L9.74 4.74L10.28 2.15L13.72 2.15L14.26 4.74L15.53 5.27L17.75 3.82L20.18 6.25L18.73 8.47ZM12 8.8a3.2 3.2 0 1 0 0 6.4a3.2 3.2 0 1 0 0-6.4Z',
};
