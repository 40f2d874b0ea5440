// The offer of a newer version: its number, its release notes as plain text (they come from the
// network and are never markup), Skip and Install. Install downloads, verifies and installs, then
// restarts the application; a failure brings the buttons back and shows its text. A click outside the
// dialog and Escape do nothing: the user decides with one of the two buttons. While it is open, Tab
// keeps to its buttons, so the keyboard cannot reach the page behind the overlay.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { relaunchApp } from '../api/client';
import type { AvailableUpdate } from '../api/types';
import { keepTabInside } from './dialogTab';
import { useToasts } from './useToasts';
import { ToastContainer } from './ToastContainer';

interface UpdateDialogProps {
  update: AvailableUpdate;
  onSkip: () => void;
}

export function UpdateDialog({ update, onSkip }: UpdateDialogProps) {
  const { t } = useTranslation();
  const headingId = useId();
  const skipButton = useRef<HTMLButtonElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const [installing, setInstalling] = useState(false);
  const { toasts, addToast, dismissToast } = useToasts();

  useEffect(() => {
    skipButton.current?.focus();
  }, []);

  // On the document, so that Tab comes back to the buttons even from outside the dialog.
  useEffect(() => {
    const keepFocusInside = (event: KeyboardEvent) => {
      const dialog = dialogRef.current;
      if (dialog) keepTabInside(dialog, event);
    };
    document.addEventListener('keydown', keepFocusInside);
    return () => document.removeEventListener('keydown', keepFocusInside);
  }, []);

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
    // A press on the overlay neither closes the dialog nor takes the focus away from it.
    <div className="modal-overlay" onMouseDown={(event) => event.target === event.currentTarget && event.preventDefault()}>
      <div
        className="modal-content card"
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        ref={dialogRef}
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
