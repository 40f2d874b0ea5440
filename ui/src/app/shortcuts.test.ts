import { describe, expect, it } from 'vitest';
import { decideShortcut, type ShortcutAction, type ShortcutKey } from './shortcuts';

function press(key: string, mods: Partial<ShortcutKey> = {}): ShortcutKey {
  return { key, ctrlKey: false, metaKey: false, shiftKey: false, targetTag: 'BODY', ...mods };
}

describe('decideShortcut', () => {
  const none: ShortcutAction = { kind: 'none' };
  const cases: [string, ShortcutKey, ShortcutAction][] = [
    ['Escape on the page hides the help', press('Escape'), { kind: 'dismissHelp' }],
    ['Escape in a field still hides the help', press('Escape', { targetTag: 'INPUT' }), { kind: 'dismissHelp' }],
    ['Ctrl+Shift+N opens the setup screen', press('N', { ctrlKey: true, shiftKey: true }), { kind: 'navigate', to: '/backtest/new' }],
    ['Ctrl+Shift+n (lower case) too', press('n', { ctrlKey: true, shiftKey: true }), { kind: 'navigate', to: '/backtest/new' }],
    ['Ctrl+Shift+I opens the import', press('I', { ctrlKey: true, shiftKey: true }), { kind: 'navigate', to: '/import' }],
    ['Meta+Shift+h opens the history', press('h', { metaKey: true, shiftKey: true }), { kind: 'navigate', to: '/history' }],
    ['Ctrl+Shift+N in a field does nothing', press('N', { ctrlKey: true, shiftKey: true, targetTag: 'INPUT' }), none],
    ['Ctrl+Shift+N in a text area does nothing', press('N', { ctrlKey: true, shiftKey: true, targetTag: 'TEXTAREA' }), none],
    ['Ctrl+Shift+H in a select does nothing', press('H', { ctrlKey: true, shiftKey: true, targetTag: 'SELECT' }), none],
    ['Ctrl+N without Shift does nothing', press('n', { ctrlKey: true }), none],
    ['Shift+N without Ctrl does nothing', press('N', { shiftKey: true }), none],
    ['Ctrl+Shift+X does nothing', press('X', { ctrlKey: true, shiftKey: true }), none],
    ['? with Shift toggles the help', press('?', { shiftKey: true }), { kind: 'toggleHelp' }],
    ['? without Shift toggles the help', press('?'), { kind: 'toggleHelp' }],
    ['? in a field types the character', press('?', { shiftKey: true, targetTag: 'INPUT' }), none],
    ['Ctrl+Shift+? is not the help key', press('?', { ctrlKey: true, shiftKey: true }), none],
    ['a plain letter does nothing', press('a'), none],
    ['a key without a target element', press('?', { targetTag: null }), { kind: 'toggleHelp' }],
    ['? in a number field types the character', press('?', { targetTag: 'INPUT', targetType: 'number' }), none],
    ['Ctrl+Shift+N in a date field does nothing', press('N', { ctrlKey: true, shiftKey: true, targetTag: 'INPUT', targetType: 'date' }), none],
    ['? on a focused checkbox toggles the help', press('?', { targetTag: 'INPUT', targetType: 'checkbox' }), { kind: 'toggleHelp' }],
    ['Ctrl+Shift+H on a focused checkbox opens the history', press('H', { ctrlKey: true, shiftKey: true, targetTag: 'INPUT', targetType: 'checkbox' }), { kind: 'navigate', to: '/history' }],
    ['? on a focused radio button toggles the help', press('?', { targetTag: 'INPUT', targetType: 'radio' }), { kind: 'toggleHelp' }],
    ['? on a focused button toggles the help', press('?', { targetTag: 'BUTTON' }), { kind: 'toggleHelp' }],
  ];
  it.each(cases)('%s', (_what, key, expected) => {
    expect(decideShortcut(key)).toEqual(expected);
  });
});
