// The question an import stopped at, nothing stored: what the file contradicts in the stored prices,
// the registered corporate actions it already includes, what Replace deletes and stores, and Replace or
// Cancel. It takes the focus
// when it appears so that a keyboard user lands on it; Escape inside it cancels.
import { useEffect, useId, useRef, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { ImportConflict } from '../../api/types';
import { Spinner } from '../../components/Spinner';
import { questionTexts } from './storedDaysQuestion';

interface StoredDaysQuestionProps {
  conflict: ImportConflict;
  // The same import is on its way again with the stored days given up.
  replacing: boolean;
  onReplace: () => void;
  onCancel: () => void;
}

export function StoredDaysQuestion({ conflict, replacing, onReplace, onCancel }: StoredDaysQuestionProps) {
  const { t } = useTranslation();
  const id = useId();
  const texts = questionTexts(conflict);

  // Each new question (another import that stopped) is brought into view and focused, and the focus
  // comes back to it after a Replace that failed (its disabled button had let go of the focus).
  const card = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (replacing) return;
    card.current?.scrollIntoView({ block: 'nearest' });
    card.current?.focus({ preventScroll: true });
  }, [conflict, replacing]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Escape' || replacing) return;
    event.preventDefault();
    // The shortcut help and other page-wide keys do not see this Escape.
    event.stopPropagation();
    onCancel();
  };

  return (
    <div
      ref={card}
      className="card"
      role="alertdialog"
      aria-labelledby={`${id}-title`}
      aria-describedby={`${id}-finding`}
      tabIndex={-1}
      onKeyDown={onKeyDown}
    >
      <h3 className="section-title" id={`${id}-title`}>
        {t(texts.title.key, texts.title.values)}
      </h3>
      <div className="alert alert-warning" id={`${id}-finding`}>
        <p>{t(texts.finding.key, texts.finding.values)}</p>
        {texts.heldNote !== null && <p className="mt-16">{t(texts.heldNote.key, texts.heldNote.values)}</p>}
        {texts.heldActions.length > 0 && (
          <ul className="warnings-list">
            {texts.heldActions.map((line, i) => (
              <li key={i}>{t(line.key, { ...line.values, kind: t(line.kindKey) })}</li>
            ))}
          </ul>
        )}
      </div>
      <p className="mb-16">{t(texts.replaceEffect.key, texts.replaceEffect.values)}</p>
      <p className="mb-16">{t('import.conflictNothingStored')}</p>
      <div className="result-actions">
        <button type="button" className="btn btn-danger" disabled={replacing} onClick={onReplace}>
          {replacing ? (
            <>
              <Spinner size={16} /> {t('import.conflictReplacing')}
            </>
          ) : (
            t(texts.replace.key, texts.replace.values)
          )}
        </button>
        <button type="button" className="btn" disabled={replacing} onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </div>
  );
}
