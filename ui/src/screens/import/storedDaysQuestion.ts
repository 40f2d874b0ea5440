// The question an import stops at when its file contradicts the stored prices of the code: which
// reply is one, and the texts (keys and values) that say what was found, which registered corporate
// actions the file already includes, and what going on does. Nothing was stored when it is asked; the
// same import sent again with the confirmation deletes the whole stored series of the code (and the
// actions the file includes) and stores the file's days instead, or, for a file whose own adjusted
// closes include registered splits, deletes those splits and merges the file as usual.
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
  // The note before the held actions (null when the finding itself leads to them) and one line each.
  heldNote: TextRef | null;
  heldActions: HeldActionLine[];
  // What going on deletes and stores, with the days and ranges when the reply gives them.
  replaceEffect: TextRef;
  // The confirming button.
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

// What a confirmed replacement does: the whole stored series deleted and the file's days stored.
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

// What going on with a file that includes the registered splits does: they are removed and the file
// is merged like any import.
function mergeEffectText(conflict: ImportConflict): TextRef {
  const { file_days, file_from, file_to } = conflict;
  if (file_days == null || !file_from || !file_to) return { key: 'import.conflictHoldsActionsEffectPlain', values: {} };
  return { key: 'import.conflictHoldsActionsEffect', values: { fileDays: file_days, fileFrom: file_from, fileTo: file_to } };
}

function mergeText(heldCount: number): TextRef {
  if (heldCount === 1) return { key: 'import.conflictImportRemovingOne', values: {} };
  return { key: 'import.conflictImportRemovingMany', values: { count: heldCount } };
}

export function questionTexts(conflict: ImportConflict): QuestionTexts {
  const code = conflict.instrument_code;
  const held = conflict.held_actions ?? [];
  if (conflict.kind === 'other_series') {
    return {
      title: { key: 'import.conflictOtherSeriesTitle', values: { code } },
      finding: {
        key: 'import.conflictOtherSeries',
        values: {
          code,
          sharedDays: conflict.shared_days,
          date: conflict.first_shared_date ?? '-',
          storedClose: conflict.stored_close ?? '-',
          fileClose: conflict.file_close ?? '-',
          ratio: conflict.ratio,
        },
      },
      heldNote: null,
      heldActions: [],
      replaceEffect: replaceEffectText(conflict),
      replace: replaceText(0),
    };
  }
  if (conflict.kind === 'holds_actions') {
    return {
      title: { key: 'import.conflictHoldsActionsTitle', values: { code } },
      finding: { key: 'import.conflictHoldsActions', values: {} },
      heldNote: null,
      heldActions: held.map(heldActionLine),
      replaceEffect: mergeEffectText(conflict),
      replace: mergeText(held.length),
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
    replaceEffect: replaceEffectText(conflict),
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
