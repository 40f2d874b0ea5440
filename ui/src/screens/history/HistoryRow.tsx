// One stored run in the history table. A click on the row opens the run, except from the first cell
// (star and name), the tag and memo editors and the actions cell, and while the row is being deleted.
// The row takes the keyboard's focus too: Enter or Space on the row itself opens it, as the click does.
import { memo, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { Backtest } from '../../api/types';
import { ConfirmDelete } from '../../components/ConfirmDelete';
import { compositionLabel, statusLabel } from '../../format/labels';
import { statusBadgeClass } from '../../runs/StatusBadge';
import { MemoEditor } from './MemoEditor';
import { systemTags } from './systemTags';
import { TagEditor } from './TagEditor';
import { cutText, NAME_MAX } from './textLimits';
import type { InstrumentMap } from './visibleRows';

export interface NameEditing {
  text: string;
  onChange: (text: string) => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  onBlur: () => void;
}

export interface RowActions {
  open: (row: Backtest) => void;
  toggleFavorite: (row: Backtest) => void;
  startRename: (row: Backtest) => void;
  saveTags: (row: Backtest, tags: string) => void;
  saveMemo: (row: Backtest, memo: string) => void;
  clone: (row: Backtest) => void;
  askDelete: (row: Backtest) => void;
  confirmDelete: (row: Backtest) => void;
  cancelDelete: () => void;
}

interface HistoryRowProps {
  row: Backtest;
  instruments: InstrumentMap;
  // Present while this row's name is being edited.
  nameEditing: NameEditing | null;
  confirming: boolean;
  deleting: boolean;
  actions: RowActions;
  // Changes with the language, so that a memoised row renders its texts again.
  language: string;
}

const stay = (event: MouseEvent) => event.stopPropagation();
// A date keeps its digits on one line.
const NO_WRAP = { whiteSpace: 'nowrap' } as const;

function onActivate(action: () => void) {
  return (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      action();
    }
  };
}

function HistoryRowView({ row, instruments, nameEditing, confirming, deleting, actions }: HistoryRowProps) {
  const { t } = useTranslation();
  const instrument = instruments.get(row.instrument_id);
  const instrumentText = instrument ? `${instrument.code} ${instrument.name}` : '-';
  const created = new Date(`${row.created_at}Z`);
  const open = () => {
    if (!deleting) actions.open(row);
  };
  // Keys typed in the row's own controls (the name, the editors, the buttons) are theirs.
  const openByKey = (event: KeyboardEvent) => {
    if (event.target === event.currentTarget) onActivate(open)(event);
  };
  return (
    <tr className="clickable" tabIndex={0} onClick={open} onKeyDown={openByKey}>
      <td className="history-name" onClick={stay}>
        <span
          className="favorite-star"
          role="button"
          tabIndex={0}
          aria-pressed={row.is_favorite}
          onClick={() => actions.toggleFavorite(row)}
          onKeyDown={onActivate(() => actions.toggleFavorite(row))}
        >
          {row.is_favorite ? '★' : '☆'}
        </span>{' '}
        {nameEditing ? (
          <input
            type="text"
            className="inline-name-input"
            aria-label={t('backtest.historyHeaderName')}
            value={nameEditing.text}
            autoFocus
            onChange={(event) => nameEditing.onChange(cutText(event.target.value, NAME_MAX))}
            onKeyDown={nameEditing.onKeyDown}
            onBlur={nameEditing.onBlur}
          />
        ) : (
          <span
            className="editable-name"
            tabIndex={0}
            onClick={() => actions.startRename(row)}
            onKeyDown={onActivate(() => actions.startRename(row))}
          >
            {row.name}
          </span>
        )}
        {/* On a narrow window the instrument's column folds into this second line. */}
        <div className="history-folded text-mono">
          {instrumentText}
        </div>
      </td>
      <td className="text-mono history-instrument">{instrumentText}</td>
      <td className="history-strategy">{compositionLabel(row.strategy_type, row.params_json)}</td>
      <td>
        <span className={`badge ${statusBadgeClass(row.status)}`}>{statusLabel(row.status)}</span>
      </td>
      <td>
        <span style={NO_WRAP}>{`${row.from_date} ~`}</span> <span style={NO_WRAP}>{row.to_date}</span>
      </td>
      <td>
        <span style={NO_WRAP}>{created.toLocaleDateString()}</span> <span style={NO_WRAP}>{created.toLocaleTimeString()}</span>
      </td>
      <td className="history-tags">
        <div className="backtest-tags">
          {systemTags(row, instrument?.market_code ?? null).map((tag, i) => (
            <span key={i} className={tag.className}>
              {tag.text}
            </span>
          ))}
        </div>
        <div onClick={stay}>
          <TagEditor tags={row.tags} onSave={(tags) => actions.saveTags(row, tags)} />
          <MemoEditor memo={row.memo} onSave={(memo) => actions.saveMemo(row, memo)} />
        </div>
      </td>
      <td className="history-actions" onClick={stay}>
        <div className="inline-actions">
          {!confirming && (
            <button type="button" className="btn btn-small" onClick={() => actions.clone(row)}>
              {t('backtest.historyClone')}
            </button>
          )}
          <ConfirmDelete
            confirming={confirming}
            askLabel={t('backtest.historyDelete')}
            confirmLabel={t('common.confirmDelete')}
            cancelLabel={t('common.cancel')}
            askDisabled={deleting}
            confirmDisabled={deleting}
            onAsk={() => actions.askDelete(row)}
            onConfirm={() => actions.confirmDelete(row)}
            onCancel={actions.cancelDelete}
          />
        </div>
      </td>
    </tr>
  );
}

// Rows re-render only when their own props change: a keystroke in the name filter or another row's
// edit leaves the other rows alone.
export const HistoryRow = memo(HistoryRowView);
