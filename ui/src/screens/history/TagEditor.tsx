// A run's user tags: shown as pills (or "+ Add tags"), edited as one comma-separated text. A commit
// normalises the text and passes it on only when it changed; Enter and the blur of the closing input
// count as one commit. What the limits refuse (a sixth tag, a tag over 20 characters) is said under
// the input while typing and stays said under the pills after the commit, until the next edit.
import { useEffect, useId, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { normalizeTags, tagList, tagRefusals, type TagRefusal } from './textLimits';

interface TagEditorProps {
  tags: string;
  onSave: (tags: string) => void;
}

const stay = (event: MouseEvent) => event.stopPropagation();

export function TagEditor({ tags, onSave }: TagEditorProps) {
  const { t } = useTranslation();
  const noteId = useId();
  const [editing, setEditing] = useState(false);
  const [edited, setEdited] = useState(tags);
  // What the last commit refused, said until the next edit starts.
  const [refused, setRefused] = useState<TagRefusal[]>([]);
  // Set while the input is open; the first of Enter and blur clears it, the second finds it clear.
  const open = useRef(false);

  useEffect(() => setEdited(tags), [tags]);

  const start = () => {
    open.current = true;
    setEdited(tags);
    setRefused([]);
    setEditing(true);
  };
  const commit = () => {
    if (!open.current) return;
    open.current = false;
    const normalized = normalizeTags(edited);
    setRefused(tagRefusals(edited));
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

  const notes = (refusals: TagRefusal[]) =>
    refusals.length > 0 && (
      <div id={noteId} className="field-warning tag-refusals" role="status">
        {refusals.map((refusal, i) => (
          <p key={i}>{t(refusal.key, refusal.params)}</p>
        ))}
      </div>
    );

  if (editing) {
    const refusals = tagRefusals(edited);
    return (
      <>
        <input
          type="text"
          className="tag-editor-input"
          aria-label={t('backtest.historyHeaderTags')}
          aria-describedby={refusals.length > 0 ? noteId : undefined}
          value={edited}
          autoFocus
          onChange={(event) => setEdited(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={commit}
          onClick={stay}
        />
        {notes(refusals)}
      </>
    );
  }
  const list = tagList(tags);
  return (
    <>
      <div
        role="button"
        tabIndex={0}
        aria-label={list.length === 0 ? undefined : `${t('backtest.historyHeaderTags')}: ${list.join(', ')}`}
        aria-describedby={refused.length > 0 ? noteId : undefined}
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
      {notes(refused)}
    </>
  );
}
