// The keyboard shortcuts of the layout: what one "keydown" on the window does, decided in a fixed
// order, and the list the help overlay shows.

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  // The tag name of the event's target ("INPUT", "TEXTAREA", ...), upper case as the DOM reports it.
  targetTag: string | null;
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

const FIELD_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

// 1. Escape hides the help overlay, even inside a field. 2. Any other key inside a field belongs to
// the field. 3. Ctrl or Cmd with Shift and N, I or H opens its screen. 4. "?" (with or without Shift)
// toggles the help overlay. Every action but the first cancels the key's default.
export function decideShortcut(event: ShortcutKey): ShortcutAction {
  if (event.key === 'Escape') return { kind: 'dismissHelp' };
  if (event.targetTag !== null && FIELD_TAGS.has(event.targetTag)) return { kind: 'none' };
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
