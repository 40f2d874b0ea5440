// The keyboard shortcuts of the layout: what one "keydown" on the window does, decided in a fixed
// order, and the list the help overlay shows.

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  // The tag name of the event's target ("INPUT", "TEXTAREA", ...), upper case as the DOM reports it.
  targetTag: string | null;
  // The `type` of an input target ("text", "checkbox", ...), lower case; null for other targets.
  targetType?: string | null;
}

export type ShortcutAction =
  | { kind: 'none' }
  | { kind: 'dismissHelp' }
  | { kind: 'navigate'; to: string }
  | { kind: 'toggleHelp' };

const NAVIGATION_KEYS: Record<string, string> = {
  N: '/backtest/new',
  I: '/import',
  H: '/history',
};

// Inputs that take no typed text: a key pressed on them is no typing, so the shortcuts stay on.
const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);

// Whether the key goes to a field that takes typed text: a text area, a select (it picks an entry by
// the letters typed) or a text-like input (text, number, date, search ...).
function typesText(event: ShortcutKey): boolean {
  if (event.targetTag === 'TEXTAREA' || event.targetTag === 'SELECT') return true;
  return event.targetTag === 'INPUT' && !NON_TEXT_INPUTS.has(event.targetType ?? 'text');
}

// 1. Escape hides the help overlay, even inside a field. 2. Any other key inside a field that takes
// typed text belongs to the field (a checkbox or a radio button does not). 3. Ctrl or Cmd with Shift and N, I or H opens its screen. 4. "?" (with or without Shift)
// toggles the help overlay. Every action but the first cancels the key's default.
export function decideShortcut(event: ShortcutKey): ShortcutAction {
  if (event.key === 'Escape') return { kind: 'dismissHelp' };
  if (typesText(event)) return { kind: 'none' };
  if ((event.ctrlKey || event.metaKey) && event.shiftKey) {
    const to = NAVIGATION_KEYS[event.key.toUpperCase()];
    return to ? { kind: 'navigate', to } : { kind: 'none' };
  }
  if (event.key === '?') return { kind: 'toggleHelp' };
  return { kind: 'none' };
}

export interface Shortcut {
  keys: string;
  descriptionKey: string;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { keys: 'Ctrl/Cmd + Shift + N', descriptionKey: 'shortcuts.newBacktest' },
  { keys: 'Ctrl/Cmd + Shift + I', descriptionKey: 'shortcuts.dataImport' },
  { keys: 'Ctrl/Cmd + Shift + H', descriptionKey: 'shortcuts.history' },
  { keys: '?', descriptionKey: 'shortcuts.showShortcuts' },
  { keys: 'Esc', descriptionKey: 'shortcuts.closeDialog' },
];
