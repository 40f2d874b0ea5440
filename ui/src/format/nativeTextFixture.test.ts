// The texts the native side writes through its real commands and parsers (a file the commands' test
// leaves in the build folder, named by KELVATRO_NATIVE_TEXTS; CTest runs this check after that test):
// each must have its own entry in the page's table, read with exactly the values the native side put
// into it, and its every line worded in both languages without a native English sentence left in it.
import { readFileSync } from 'node:fs';
import { afterAll, describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import { ja } from '../i18n/ja';
import { detectedFormatLabel, nativeText, nativeTextParts, type NativeTextKind } from './nativeText';

interface WrittenText {
  kind: NativeTextKind | 'format';
  text: string;
  values: Record<string, string>;
}

// The values the page shows by its own label (a column, a field, a status, a layout), not as written.
const SHOWN_BY_LABEL = new Set(['column', 'field', 'status', 'format']);

const path = process.env.KELVATRO_NATIVE_TEXTS;
const written: WrittenText[] = path ? (JSON.parse(readFileSync(path, 'utf8')) as WrittenText[]) : [];

// The values read out of a text and the texts nested in it, the nested texts themselves left out.
function readValues(text: string, kind: NativeTextKind): { values: Record<string, string>; known: boolean } {
  const parts = nativeTextParts(text, kind);
  const values: Record<string, string> = {};
  for (const part of parts) {
    for (const [name, value] of Object.entries(part.values)) if (name !== part.nested) values[name] ??= value;
  }
  return { values, known: parts.every((part) => !part.unknown) };
}

describe.runIf(path !== undefined)('the native side\'s texts', () => {
  afterAll(() => i18n.changeLanguage('ja'));

  it('were written', () => {
    expect(written.length).toBeGreaterThan(30);
  });

  const messages = written.filter((entry) => entry.kind !== 'format');
  it.each(messages.map((entry) => [entry.text.split('\n')[0], entry] as const))('%s', (_first, entry) => {
    const kind = entry.kind as NativeTextKind;
    const [first, ...rest] = entry.text.split('\n');
    const read = readValues(first, kind);
    expect(read.known).toBe(true);
    expect(read.values).toEqual(entry.values);
    for (const line of rest) expect(readValues(line, 'warning').known, line).toBe(true);
    for (const language of ['ja', 'en']) {
      i18n.changeLanguage(language);
      const shown = nativeText(entry.text, kind);
      expect(shown).not.toMatch(/\{\{|native\./);
      for (const [name, value] of Object.entries(entry.values)) if (!SHOWN_BY_LABEL.has(name)) expect(shown).toContain(value);
    }
    // In Japanese no English sentence is left once the values are taken out (a folder, a layout's name).
    i18n.changeLanguage('ja');
    let shown = nativeText(entry.text, kind);
    for (const value of [...Object.values(entry.values), detectedFormatLabel('Yahoo Finance (US)')]) shown = shown.split(value).join('');
    expect(shown).not.toMatch(/[A-Za-z]+ [A-Za-z]+ [A-Za-z]+/);
  });

  const formats = written.filter((entry) => entry.kind === 'format');
  it.each(formats.map((entry) => [entry.text] as const))('the layout %s is shown by its source\'s label', (name) => {
    i18n.changeLanguage('ja');
    expect(Object.values(ja.sourceType)).toContain(detectedFormatLabel(name));
  });
});
