// A delete that asks first, in place: the Delete button, and once pressed, Confirm and Cancel where it
// stood. While it asks, the focus waits on Cancel (a second Enter does not delete) and Escape anywhere
// on the page cancels, unless a nearer control took the key first; a cancel either way gives the focus
// back to the Delete button. The caller holds which item is asking and lays out the buttons' row.
import { useEffect, useRef } from 'react';

interface ConfirmDeleteProps {
  confirming: boolean;
  askLabel: string;
  confirmLabel: string;
  cancelLabel: string;
  // The Delete button's classes (a danger style where the row shows it as such).
  askClassName?: string;
  askDisabled?: boolean;
  confirmDisabled?: boolean;
  // A cancel that cannot be taken now (the delete is under way) is refused by Escape too.
  cancelDisabled?: boolean;
  onAsk: () => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDelete({
  confirming,
  askLabel,
  confirmLabel,
  cancelLabel,
  askClassName = 'btn btn-small btn-danger',
  askDisabled = false,
  confirmDisabled = false,
  cancelDisabled = false,
  onAsk,
  onConfirm,
  onCancel,
}: ConfirmDeleteProps) {
  const askButton = useRef<HTMLButtonElement>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);
  // Set by a cancel, so that the Delete button shown again takes the focus; a confirmation that ends
  // otherwise (the item deleted, another item asking) leaves the focus where it is.
  const cancelled = useRef(false);
  const cancel = () => {
    cancelled.current = true;
    onCancel();
  };
  const cancelRef = useRef(cancel);
  cancelRef.current = cancel;

  useEffect(() => {
    if (confirming) {
      cancelButton.current?.focus();
      return;
    }
    if (cancelled.current) {
      cancelled.current = false;
      askButton.current?.focus();
    }
  }, [confirming]);

  useEffect(() => {
    if (!confirming || cancelDisabled) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      cancelRef.current();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [confirming, cancelDisabled]);

  if (!confirming) {
    return (
      <button ref={askButton} type="button" className={askClassName} disabled={askDisabled} onClick={onAsk}>
        {askLabel}
      </button>
    );
  }
  return (
    <>
      <button type="button" className="btn btn-small btn-danger" disabled={confirmDisabled} onClick={onConfirm}>
        {confirmLabel}
      </button>
      <button ref={cancelButton} type="button" className="btn btn-small" disabled={cancelDisabled} onClick={cancel}>
        {cancelLabel}
      </button>
    </>
  );
}
