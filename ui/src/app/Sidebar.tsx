// The navigation column: the product name and subtitle, the data and backtest link groups and the
// settings link. Choosing a link closes the drawer in the narrow layout.
import { NavLink } from 'react-router';
import { useTranslation } from 'react-i18next';
import { NavIcon } from './NavIcon';
import { NAV_BACKTEST_ITEMS, NAV_DATA_ITEMS, NAV_SETTINGS_ITEMS, type NavItem } from './navItems';

interface NavSectionProps {
  label?: string;
  items: readonly NavItem[];
  onNavClick: () => void;
}

export function NavSection({ label, items, onNavClick }: NavSectionProps) {
  const { t } = useTranslation();
  return (
    <div className="nav-section">
      {label && <div className="nav-section-label">{label}</div>}
      {items.map((item) => (
        <NavLink
          key={item.to}
          to={item.to}
          end={item.end === true}
          onClick={onNavClick}
          className={({ isActive }) => (isActive ? 'active' : undefined)}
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

export function Sidebar({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <aside className={isOpen ? 'sidebar sidebar-open' : 'sidebar'}>
      <div className="sidebar-header">
        <h1>{t('app.name')}</h1>
        <p>{t('app.subtitle')}</p>
      </div>
      <nav className="sidebar-nav">
        <NavSection label={t('nav.sectionData')} items={NAV_DATA_ITEMS} onNavClick={onClose} />
        <NavSection label={t('nav.sectionBacktest')} items={NAV_BACKTEST_ITEMS} onNavClick={onClose} />
        <NavSection items={NAV_SETTINGS_ITEMS} onNavClick={onClose} />
      </nav>
    </aside>
  );
}
