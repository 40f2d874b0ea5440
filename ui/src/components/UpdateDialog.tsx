// The offer of a newer version: its number, its release notes as plain text (they come from the
// network and are never markup), Skip and Install. Install downloads, verifies and installs, then
// restarts the application; a failure brings the buttons back and shows its text. A click outside the
// dialog and Escape do nothing: the user decides with one of the two buttons. While it is open, Tab
// keeps to its buttons, so the keyboard cannot reach the page behind the overlay.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { relaunchApp } from '../api/client';
import type { AvailableUpdate } from '../api/types';
import { useToasts } from '../app/useToasts';
import { ToastContainer } from './ToastContainer';

interface UpdateDialogProps {
  update: AvailableUpdate;
  onSkip: () => void;
}

export function UpdateDialog({ update, onSkip }: UpdateDialogProps) {
  const { t } = useTranslation();
  const headingId = useId();
  const skipButton = useRef<HTMLButtonElement>(null);
  const [installing, setInstalling] = useState(false);
  const { toasts, addToast, dismissToast } = useToasts();

  useEffect(() => {
    skipButton.current?.focus();
  }, []);

  const keepFocusInside = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab') return;
    const buttons = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
    if (buttons.length === 0) return;
    const first = buttons[0];
    const last = buttons[buttons.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !event.currentTarget.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !event.currentTarget.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  const install = async () => {
    setInstalling(true);
    try {
      await update.downloadAndInstall();
      await relaunchApp();
    } catch (error) {
      addToast(String(error), 'error');
      setInstalling(false);
    }
  };

  return (
    <div className="modal-overlay">
      <div
        className="modal-content card"
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        onKeyDown={keepFocusInside}
      >
        <h2 id={headingId}>{t('update.available')}</h2>
        <p>{t('update.newVersion', { version: update.version })}</p>
        {update.body !== '' && (
          <div className="update-notes">
            <div className="update-notes-label">{t('update.releaseNotes')}</div>
            <pre className="update-notes-body">{update.body}</pre>
          </div>
        )}
        <div className="modal-actions">
          <button type="button" className="btn" ref={skipButton} onClick={onSkip} disabled={installing}>
            {t('update.skip')}
          </button>
          <button type="button" className="btn btn-primary" onClick={() => void install()} disabled={installing}>
            {installing ? t('update.installing') : t('update.installAndRestart')}
          </button>
        </div>
      </div>
      <ToastContainer toasts={toasts} onDismiss={dismissToast} />
    </div>
  );
}
