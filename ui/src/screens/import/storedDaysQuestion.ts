// The question an import stops at when its file contradicts the stored prices of the code: which
// reply is one, and the texts (keys and values) that say what was found, which registered corporate
// actions the file already includes, and what Replace does. Nothing was stored when it is asked;
// Replace sends the same import again, which deletes the whole stored series of the code (and the
// actions the file includes) and stores the file's days instead.
import type { HeldAction, ImportConflict, ImportReply, ImportResult } from '../../api/types';

// A text of the tables with the values that fill its placeholders.
export interface TextRef {
  key: string;
  values: Record<string, string | number>;
}

export function isConflict(reply: ImportReply): reply is { conflict: ImportConflict } {
  return 'conflict' in reply && reply.conflict !== null && typeof reply.conflict === 'object';
}

// One registered action the file includes, "2016-04-01: Stock Split (ratio 5)"; `kindKey` is the
// label of its kind, looked up before it fills `kind`.
export interface HeldActionLine {
  key: string;
  kindKey: string;
  values: { date: string; ratio?: string };
}

export interface QuestionTexts {
  title: TextRef;
  finding: TextRef;
  // The note before the held actions and one line each; null when the file includes none.
  heldNote: TextRef | null;
  heldActions: HeldActionLine[];
  // What Replace deletes and stores, with both series' days and ranges when the reply gives them.
  replaceEffect: TextRef;
  replace: TextRef;
}

function heldActionLine(action: HeldAction): HeldActionLine {
  const kindKey = `corporateAction.type_${action.action_type}`;
  return action.ratio === null
    ? { key: 'import.conflictHeldActionNoRatio', kindKey, values: { date: action.effective_date } }
    : { key: 'import.conflictHeldAction', kindKey, values: { date: action.effective_date, ratio: action.ratio } };
}

// The Replace button says what else it deletes: the held actions, counted.
function replaceText(heldCount: number): TextRef {
  if (heldCount === 0) return { key: 'import.conflictReplace', values: {} };
  if (heldCount === 1) return { key: 'import.conflictReplaceRemovingOne', values: {} };
  return { key: 'import.conflictReplaceRemovingMany', values: { count: heldCount } };
}

function replaceEffectText(conflict: ImportConflict): TextRef {
  const code = conflict.instrument_code;
  const { stored_days, stored_from, stored_to, file_days, file_from, file_to } = conflict;
  if (stored_days == null || file_days == null || !stored_from || !stored_to || !file_from || !file_to) {
    return { key: 'import.conflictReplaceEffectPlain', values: { code } };
  }
  return {
    key: 'import.conflictReplaceEffect',
    values: {
      code,
      storedDays: stored_days,
      storedFrom: stored_from,
      storedTo: stored_to,
      fileDays: file_days,
      fileFrom: file_from,
      fileTo: file_to,
    },
  };
}

export function questionTexts(conflict: ImportConflict): QuestionTexts {
  const code = conflict.instrument_code;
  const held = conflict.held_actions ?? [];
  const replaceEffect = replaceEffectText(conflict);
  if (conflict.kind === 'other_series') {
    return {
      title: { key: 'import.conflictOtherSeriesTitle', values: { code } },
      finding: {
        key: 'import.conflictOtherSeries',
        values: {
          code,
          sharedDays: conflict.shared_days,
          date: conflict.first_shared_date,
          storedClose: conflict.stored_close,
          fileClose: conflict.file_close,
          ratio: conflict.ratio,
        },
      },
      heldNote: null,
      heldActions: [],
      replaceEffect,
      replace: replaceText(0),
    };
  }
  const finding: TextRef =
    conflict.changed_until === null
      ? { key: 'import.conflictRestatedAllDays', values: { sharedDays: conflict.shared_days, ratio: conflict.ratio } }
      : { key: 'import.conflictRestated', values: { changedUntil: conflict.changed_until, ratio: conflict.ratio } };
  return {
    title: { key: 'import.conflictRestatedTitle', values: { code } },
    finding,
    heldNote: held.length > 0 ? { key: 'import.conflictHeldActions', values: {} } : null,
    heldActions: held.map(heldActionLine),
    replaceEffect,
    replace: replaceText(held.length),
  };
}

// The line of a confirmed import that deleted the actions its file already included; null when none.
export function removedActionsText(result: ImportResult): TextRef | null {
  const count = result.removed_action_count ?? 0;
  if (count <= 0) return null;
  if (count === 1) return { key: 'import.removedActionsOne', values: {} };
  return { key: 'import.removedActionsMany', values: { count } };
}
