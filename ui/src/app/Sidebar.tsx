// The navigation column: the product name and subtitle, the data and backtest link groups and the
// settings link. Choosing a link closes the drawer in the narrow layout.
// A chosen link shows as active at once, in the click's own render: the router renders the new screen
// as a transition, which may take several frames, and the link would otherwise wait for all of it. It
// stays the active one until the location changes; from then on the router's location decides again.
import { useEffect, useState, type MouseEvent } from 'react';
import { NavLink, useLocation } from 'react-router';
import { useTranslation } from 'react-i18next';
import { NavIcon } from './NavIcon';
import { NAV_BACKTEST_ITEMS, NAV_DATA_ITEMS, NAV_SETTINGS_ITEMS, type NavItem } from './navItems';

interface NavSectionProps {
  label?: string;
  items: readonly NavItem[];
  // The link just chosen, shown as the active one until the location changes; null: the router's.
  chosen: string | null;
  onNavClick: (to: string, event: MouseEvent) => void;
}

export function NavSection({ label, items, chosen, onNavClick }: NavSectionProps) {
  const { t } = useTranslation();
  return (
    <div className="nav-section">
      {label && <div className="nav-section-label">{label}</div>}
      {items.map((item) => (
        <NavLink
          key={item.to}
          to={item.to}
          end={item.end === true}
          onClick={(event) => onNavClick(item.to, event)}
          className={({ isActive }) => ((chosen === null ? isActive : chosen === item.to) ? 'active' : undefined)}
        >
          <span className="nav-icon">
            <NavIcon name={item.icon} />
          </span>
          {t(item.labelKey)}
        </NavLink>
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
  const choose = (to: string, event: MouseEvent) => {
    if (followedClick(event)) setChosen(to);
    onClose();
  };
  return (
    <aside className={isOpen ? 'sidebar sidebar-open' : 'sidebar'}>
      <div className="sidebar-header">
        <h1>{t('app.name')}</h1>
        <p>{t('app.subtitle')}</p>
      </div>
      <nav className="sidebar-nav">
        <NavSection label={t('nav.sectionData')} items={NAV_DATA_ITEMS} chosen={chosen} onNavClick={choose} />
        <NavSection label={t('nav.sectionBacktest')} items={NAV_BACKTEST_ITEMS} chosen={chosen} onNavClick={choose} />
        <NavSection items={NAV_SETTINGS_ITEMS} chosen={chosen} onNavClick={choose} />
      </nav>
    </aside>
  );
}
