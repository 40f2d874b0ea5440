// The navigation column: the product name and subtitle, the data and backtest link groups and the
// settings link. Choosing a link closes the drawer in the narrow layout.
// A chosen link shows as active at once, in the click's own render: the router renders the new screen
// as a transition, which may take several frames, and the link would otherwise wait for all of it. It
// stays the active one until the location changes, or until a changed form's question keeps the page;
// from then on the location decides again. Each link
// is drawn again only when its own active state changes, so a click redraws two links, not eight.
import { memo, useCallback, useEffect, useState, type MouseEvent } from 'react';
import { Link, useLocation } from 'react-router';
import { useTranslation } from 'react-i18next';
import { NAVIGATION_KEPT_EVENT } from '../components/LeaveGuard';
import { NavIcon } from './NavIcon';
import { isNavItemActive, NAV_BACKTEST_ITEMS, NAV_DATA_ITEMS, NAV_SETTINGS_ITEMS, type NavItem } from './navItems';

type ChooseLink = (to: string, event: MouseEvent) => void;

const SidebarLink = memo(function SidebarLink({ item, active, onChoose }: { item: NavItem; active: boolean; onChoose: ChooseLink }) {
  const { t } = useTranslation();
  return (
    <Link
      to={item.to}
      onClick={(event) => onChoose(item.to, event)}
      className={active ? 'active' : undefined}
      aria-current={active ? 'page' : undefined}
    >
      <span className="nav-icon">
        <NavIcon name={item.icon} />
      </span>
      {t(item.labelKey)}
    </Link>
  );
});

interface NavSectionProps {
  label?: string;
  items: readonly NavItem[];
  isActive: (item: NavItem) => boolean;
  onChoose: ChooseLink;
}

export function NavSection({ label, items, isActive, onChoose }: NavSectionProps) {
  return (
    <div className="nav-section">
      {label && <div className="nav-section-label">{label}</div>}
      {items.map((item) => (
        <SidebarLink key={item.to} item={item} active={isActive(item)} onChoose={onChoose} />
      ))}
    </div>
  );
}

// A click the router follows: the main button without a modifier key (the others open no screen here).
const followedClick = (event: MouseEvent) => event.button === 0 && !event.metaKey && !event.altKey && !event.ctrlKey && !event.shiftKey;

export function Sidebar({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const [chosen, setChosen] = useState<string | null>(null);
  useEffect(() => setChosen(null), [pathname]);
  useEffect(() => {
    const forget = () => setChosen(null);
    window.addEventListener(NAVIGATION_KEPT_EVENT, forget);
    return () => window.removeEventListener(NAVIGATION_KEPT_EVENT, forget);
  }, []);
  const choose = useCallback<ChooseLink>(
    (to, event) => {
      if (followedClick(event)) setChosen(to);
      onClose();
    },
    [onClose],
  );
  const isActive = (item: NavItem) => (chosen === null ? isNavItemActive(item, pathname) : chosen === item.to);
  return (
    <aside className={isOpen ? 'sidebar sidebar-open' : 'sidebar'}>
      <div className="sidebar-header">
        <h1>{t('app.name')}</h1>
        <p>{t('app.subtitle')}</p>
      </div>
      <nav className="sidebar-nav">
        <NavSection label={t('nav.sectionData')} items={NAV_DATA_ITEMS} isActive={isActive} onChoose={choose} />
        <NavSection label={t('nav.sectionBacktest')} items={NAV_BACKTEST_ITEMS} isActive={isActive} onChoose={choose} />
        <NavSection items={NAV_SETTINGS_ITEMS} isActive={isActive} onChoose={choose} />
      </nav>
    </aside>
  );
}
