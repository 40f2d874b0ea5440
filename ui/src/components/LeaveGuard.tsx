// The question a changed form asks before its page is left: a sidebar link, a shortcut, Back or any
// other navigation to another path is held (react-router's blocker) and a small dialog asks whether to
// stay or to discard what was typed. Stay (also Escape, and the focus it starts on) keeps the page and
// everything in it; Discard goes on with the navigation that was held. Tab keeps to the two buttons.
import { useCallback, useEffect, useId, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useBlocker, type BlockerFunction } from 'react-router';
import { keepTabInside } from './dialogTab';
import { leavesPage } from './leaveGuard';

// Sent on the window when Stay keeps the page: a link already drawn as chosen (the sidebar's) goes
// back to the location's own.
export const NAVIGATION_KEPT_EVENT = 'kelvatro:navigation-kept';

function LeaveDialog({ onStay, onDiscard }: { onStay: () => void; onDiscard: () => void }) {
  const { t } = useTranslation();
  const headingId = useId();
  const bodyId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  const stayButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    stayButton.current?.focus();
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const dialog = dialogRef.current;
      if (!dialog) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        onStay();
        return;
      }
      keepTabInside(dialog, event);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onStay]);

  return (
    <div className="modal-overlay" onMouseDown={(event) => event.target === event.currentTarget && event.preventDefault()}>
      <div
        ref={dialogRef}
        className="modal-content card leave-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={headingId}
        aria-describedby={bodyId}
      >
        <h2 id={headingId}>{t('common.leaveTitle')}</h2>
        <p id={bodyId}>{t('common.leaveBody')}</p>
        <div className="modal-actions">
          <button ref={stayButton} type="button" className="btn btn-primary" onClick={onStay}>
            {t('common.leaveStay')}
          </button>
          <button type="button" className="btn btn-danger" onClick={onDiscard}>
            {t('common.leaveDiscard')}
          </button>
        </div>
      </div>
    </div>
  );
}

// Holds every navigation to another path while `changed`, and gives the dialog to render (null while
// nothing is held). `allowNextLeave` lets the page's own next navigation through unasked (a finished
// run opening its result page).
export function useLeaveGuard(changed: boolean) {
  const allowed = useRef(false);
  const blocker = useBlocker(
    useCallback<BlockerFunction>(
      ({ currentLocation, nextLocation }) => changed && !allowed.current && leavesPage(currentLocation, nextLocation),
      [changed],
    ),
  );
  const allowNextLeave = useCallback(() => {
    allowed.current = true;
  }, []);
  const stay = useCallback(() => {
    if (blocker.state !== 'blocked') return;
    blocker.reset();
    window.dispatchEvent(new Event(NAVIGATION_KEPT_EVENT));
  }, [blocker]);
  const discard = useCallback(() => {
    if (blocker.state === 'blocked') blocker.proceed();
  }, [blocker]);
  const dialog = blocker.state === 'blocked' ? <LeaveDialog onStay={stay} onDiscard={discard} /> : null;
  return { dialog, allowNextLeave };
}
