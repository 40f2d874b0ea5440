// A run's user tags: shown as pills (or "+ Add tags"), edited as one comma-separated text. A commit
// normalises the text and passes it on only when it changed; Enter and the blur of the closing input
// count as one commit.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { normalizeTags, tagList } from './textLimits';

interface TagEditorProps {
  tags: string;
  onSave: (tags: string) => void;
}

const stay = (event: MouseEvent) => event.stopPropagation();

export function TagEditor({ tags, onSave }: TagEditorProps) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [edited, setEdited] = useState(tags);
  // Set while the input is open; the first of Enter and blur clears it, the second finds it clear.
  const open = useRef(false);

  useEffect(() => setEdited(tags), [tags]);

  const start = () => {
    open.current = true;
    setEdited(tags);
    setEditing(true);
  };
  const commit = () => {
    if (!open.current) return;
    open.current = false;
    const normalized = normalizeTags(edited);
    setEdited(normalized);
    setEditing(false);
    if (normalized !== tags) onSave(normalized);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      commit();
    }
  };
  const onDisplayKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      start();
    }
  };

  if (editing) {
    return (
      <input
        type="text"
        className="tag-editor-input"
        aria-label={t('backtest.historyHeaderTags')}
        value={edited}
        autoFocus
        onChange={(event) => setEdited(event.target.value)}
        onKeyDown={onKeyDown}
        onBlur={commit}
        onClick={stay}
      />
    );
  }
  const list = tagList(tags);
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={list.length === 0 ? undefined : `${t('backtest.historyHeaderTags')}: ${list.join(', ')}`}
      onClick={(event) => {
        stay(event);
        start();
      }}
      onKeyDown={onDisplayKey}
    >
      {list.length === 0 ? (
        <span className="add-link">{t('backtest.addTag')}</span>
      ) : (
        list.map((tag, i) => (
          <span key={i} className="user-tag">
            {tag}
          </span>
        ))
      )}
    </div>
  );
}
