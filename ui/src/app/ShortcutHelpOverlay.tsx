// The list of keyboard shortcuts over the whole window. A click on the dark overlay or the close
// button hides it (Escape too, through the layout's listener); clicks inside the dialog stay there.
// Focus moves to the close button when it opens and back to where it was when it closes.
import { useEffect, useId, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { Shortcut } from './shortcuts';

interface ShortcutHelpOverlayProps {
  shortcuts: readonly Shortcut[];
  onClose: () => void;
}

export function ShortcutHelpOverlay({ shortcuts, onClose }: ShortcutHelpOverlayProps) {
  const { t } = useTranslation();
  const headingId = useId();
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    closeButton.current?.focus();
    return () => previous?.focus();
  }, []);

  return (
    <div className="shortcut-overlay" onClick={onClose}>
      <div
        className="shortcut-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        onClick={(event) => event.stopPropagation()}
      >
        <h2 id={headingId}>{t('shortcuts.title')}</h2>
        <ul className="shortcut-list">
          {shortcuts.map((shortcut) => (
            <li key={shortcut.keys}>
              <kbd>{shortcut.keys}</kbd>
              <span>{t(shortcut.descriptionKey)}</span>
            </li>
          ))}
        </ul>
        <button type="button" className="btn" ref={closeButton} onClick={onClose}>
          {t('common.close')}
        </button>
      </div>
    </div>
  );
}
