// A labelled form field: the label, one control, then its hint and its error under it. The control is
// rendered by the caller with the props given to it: the id the label names, and while there is an
// error the invalid mark and class; aria-describedby names the hint and the error shown, so that a
// screen reader reads them with the control.
import { useId, type ReactNode } from 'react';

export interface ControlProps {
  id: string;
  'aria-invalid'?: true;
  'aria-describedby'?: string;
  className?: string;
}

interface FieldProps {
  label: string;
  // A fixed id for the control, where something else addresses it; otherwise the field makes one.
  id?: string;
  hint?: ReactNode;
  error?: string;
  children: (control: ControlProps) => ReactNode;
}

export function Field({ label, id, hint, error, children }: FieldProps) {
  const ownId = useId();
  const controlId = id ?? ownId;
  const errorId = `${controlId}-error`;
  const hintId = `${controlId}-hint`;
  const describedBy = [error ? errorId : null, hint ? hintId : null].filter(Boolean).join(' ') || undefined;
  return (
    <div className="form-group">
      <label htmlFor={controlId}>{label}</label>
      {children({
        id: controlId,
        'aria-invalid': error ? true : undefined,
        'aria-describedby': describedBy,
        className: error ? 'input-error' : undefined,
      })}
      {hint && (
        <p className="field-description" id={hintId}>
          {hint}
        </p>
      )}
      {error && (
        <p className="field-error" id={errorId}>
          {error}
        </p>
      )}
    </div>
  );
}
