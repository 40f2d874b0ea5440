// A run's memo: a short preview (or "+ Add memo"), edited in a text area that keeps at most 200
// units. Enter is a line break; leaving the text area commits a changed memo.
import { useEffect, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { cutText, MEMO_MAX, memoPreview } from './textLimits';

interface MemoEditorProps {
  memo: string;
  onSave: (memo: string) => void;
}

const stay = (event: MouseEvent) => event.stopPropagation();

export function MemoEditor({ memo, onSave }: MemoEditorProps) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [edited, setEdited] = useState(memo);

  useEffect(() => setEdited(memo), [memo]);

  // Each edit starts from the stored memo (a failed save leaves it unchanged).
  const start = () => {
    setEdited(memo);
    setEditing(true);
  };
  const commit = () => {
    const text = cutText(edited, MEMO_MAX);
    setEditing(false);
    if (text !== memo) onSave(text);
  };
  const onDisplayKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      start();
    }
  };

  if (editing) {
    return (
      <textarea
        className="memo-editor-textarea"
        aria-label={t('backtest.addMemo')}
        value={edited}
        autoFocus
        onChange={(event) => setEdited(cutText(event.target.value, MEMO_MAX))}
        onBlur={commit}
        onClick={stay}
      />
    );
  }
  return (
    <div
      className="memo-preview"
      role="button"
      tabIndex={0}
      onClick={(event) => {
        stay(event);
        start();
      }}
      onKeyDown={onDisplayKey}
    >
      {memo === '' ? <span className="add-link">{t('backtest.addMemo')}</span> : <span className="text-aside">{memoPreview(memo)}</span>}
    </div>
  );
}
