// An 18 x 18 icon of the sidebar, in the current text colour, hidden from assistive technology (the
// link's text names it).
import { NAV_ICONS, type NavIconName } from './navItems';

export function NavIcon({ name }: { name: NavIconName | string }) {
  const path = (NAV_ICONS as Record<string, string>)[name] ?? '';
  return (
    <svg width={18} height={18} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true" focusable="false">
      <path d={path} fillRule="evenodd" />
    </svg>
  );
}
