// The style sheet's theme contract, read from the sheet's text: every custom property with its light
// value on the root and its dark override, no colour outside the themes but the fixed ones, the stacking
// levels of the fixed layers, an invalid field outranking the focus style, and nothing loaded from outside.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const css = readFileSync(new URL('./styles.css', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

const SAME = 'same';

// [property, light value, dark value or SAME when both themes share it]
const THEME: Array<[string, string, string]> = [
  ['--sidebar-width', '220px', SAME],
  ['--sidebar-bg', '#1e2530', '#0d1117'],
  ['--sidebar-text', '#c8cdd3', '#c9d1d9'],
  ['--sidebar-active', '#4a9eff', '#58a6ff'],
  ['--sidebar-hover-bg', '#2a3342', '#161b22'],
  ['--content-bg', '#f5f7fa', '#0f1419'],
  ['--card-bg', '#ffffff', '#1e2530'],
  ['--text-primary', '#1a1a2e', '#e2e8f0'],
  ['--text-secondary', '#6b7280', '#94a3b8'],
  ['--border-color', '#e5e7eb', '#2d3748'],
  ['--accent', '#4a9eff', '#58a6ff'],
  ['--success', '#22c55e', '#3fb950'],
  ['--danger', '#ef4444', '#f85149'],
  ['--warning', '#f59e0b', '#d29922'],
  ['--font-mono', '"SF Mono", "Fira Code", monospace', SAME],
  ['--input-bg', '#ffffff', '#161b22'],
  ['--table-hover', '#f0f4f8', '#161b22'],
  ['--badge-completed-bg', '#dcfce7', '#1a3a2a'],
  ['--badge-completed-text', '#166534', '#3fb950'],
  ['--badge-running-bg', '#fef3c7', '#3a2a1a'],
  ['--badge-running-text', '#92400e', '#d29922'],
  ['--badge-failed-bg', '#fee2e2', '#3a1a1a'],
  ['--badge-failed-text', '#991b1b', '#f85149'],
  ['--badge-pending-bg', '#e5e7eb', '#2d3748'],
  ['--badge-pending-text', '#374151', '#94a3b8'],
  ['--alert-error-bg', '#fee2e2', '#3a1a1a'],
  ['--alert-error-text', '#991b1b', '#f85149'],
  ['--alert-error-border', '#fecaca', '#5a2020'],
  ['--alert-success-bg', '#dcfce7', '#1a3a2a'],
  ['--alert-success-text', '#166534', '#3fb950'],
  ['--alert-success-border', '#bbf7d0', '#1a4a2a'],
  ['--alert-warning-bg', '#fef3c7', '#3a2a1a'],
  ['--alert-warning-text', '#92400e', '#d29922'],
  ['--alert-warning-border', '#fde68a', '#4a3a1a'],
  ['--spinner-track', '#e2e8f0', '#2d3748'],
  ['--spinner-active', '#4a9eff', '#58a6ff'],
  ['--drop-zone-border', '#cbd5e1', '#2d3748'],
  ['--drop-zone-bg', '#f8fafc', '#161b22'],
  ['--drop-zone-hover-bg', '#eff6ff', '#1a2030'],
  ['--drop-zone-active-bg', '#dbeafe', '#1a2540'],
  ['--drop-zone-text', '#64748b', '#94a3b8'],
  ['--drop-zone-title', '#334155', '#c9d1d9'],
  ['--inline-edit-bg', '#eff6ff', '#1a2540'],
  ['--btn-secondary-bg', '#ffffff', '#1e2530'],
  ['--btn-secondary-border', '#e2e8f0', '#2d3748'],
  ['--btn-secondary-text', '#475569', '#c9d1d9'],
  ['--btn-secondary-hover', '#f1f5f9', '#2a3342'],
  ['--tooltip-bg', '#ffffff', '#1e2530'],
  ['--tooltip-border', '#e2e8f0', '#2d3748'],
  ['--tooltip-text', '#1e293b', '#e2e8f0'],
  ['--tooltip-label', '#64748b', '#94a3b8'],
  ['--focus-ring', 'rgba(74, 158, 255, .15)', 'rgba(88, 166, 255, .2)'],
  ['--success-deep', '#15803d', '#4ade80'],
  ['--danger-deep', '#b91c1c', '#fca5a5'],
  ['--warning-ochre', '#a16207', '#fbbf24'],
  ['--text-aside', '#9ca3af', '#6b7280'],
];

// The stacking level of each fixed or floating layer; no other rule may set a z-index.
const STACKING: Array<[string, number]> = [
  ['.search-dropdown', 10],
  ['.sidebar', 1000],
  ['.toast-container', 1000],
  ['.modal-overlay', 1000],
  ['.hamburger', 1001],
  ['.shortcut-overlay', 2000],
];

// Literal colours that stay the same in both themes; black shadows may use 10 to 20 per cent.
const FIXED_COLOURS = ['#fff', '#22c55e', '#ef4444', '#3b82f6', '#eff6ff', '#d29922', '#00000080'];
const ROOT_BLOCK = /^:root\s*\{([^}]*)\}/m;
const DARK_BLOCK = /^\[data-theme=(?:"dark"|dark)\]\s*\{([^}]*)\}/m;

type Rule = { selectors: string[]; body: string };

// The custom properties a top-level block declares, in order (duplicates kept, so they can be counted).
function customProperties(block: RegExp): Array<[string, string]> {
  const body = css.match(block)?.[1] ?? '';
  return [...body.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)].map(([, name, value]) => [name, value.trim().replace(/\s+/g, ' ')]);
}

// Splits a selector list at its top-level commas (commas inside :where() or :not() stay).
function splitSelectors(list: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let current = '';
  for (const ch of list) {
    if (ch === '(') depth++;
    if (ch === ')') depth--;
    if (ch === ',' && depth === 0) {
      parts.push(current.trim());
      current = '';
    } else {
      current += ch;
    }
  }
  parts.push(current.trim());
  return parts;
}

// Every innermost rule (those inside @media blocks included), in sheet order.
const rules: Rule[] = [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, selectors, body]) => ({
  selectors: splitSelectors(selectors.trim()),
  body,
}));

// Replaces each `:name(...)` by what `keep` makes of its argument.
function replacePseudo(selector: string, name: string, keep: (argument: string) => string): string {
  const opener = `:${name}(`;
  let out = selector;
  for (let start = out.indexOf(opener); start >= 0; start = out.indexOf(opener)) {
    let depth = 0;
    let end = start + opener.length - 1;
    for (; end < out.length; end++) {
      if (out[end] === '(') depth++;
      if (out[end] === ')' && --depth === 0) break;
    }
    const argument = out.slice(start + opener.length, end);
    out = out.slice(0, start) + keep(argument) + out.slice(end + 1);
  }
  return out;
}

// Selector specificity as [ids, classes and attributes and pseudo-classes, types and pseudo-elements].
function specificity(selector: string): [number, number, number] {
  let s = replacePseudo(selector, 'where', () => '');
  for (const name of ['not', 'is']) {
    s = replacePseudo(s, name, (argument) =>
      splitSelectors(argument).reduce((best, option) => (compare(specificity(option), specificity(best)) > 0 ? option : best)));
  }
  const take = (pattern: RegExp) => {
    const found = s.match(pattern)?.length ?? 0;
    s = s.replace(pattern, ' ');
    return found;
  };
  const attributes = take(/\[[^\]]*\]/g);
  const ids = take(/#[\w-]+/g);
  const elements = take(/::[\w-]+/g);
  const classes = take(/\.[\w-]+/g) + take(/:[\w-]+/g) + attributes;
  const types = take(/[a-zA-Z][\w-]*/g) + elements;
  return [ids, classes, types];
}

function compare(a: [number, number, number], b: [number, number, number]): number {
  return a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
}

describe('themes', () => {
  const root = new Map(customProperties(ROOT_BLOCK));
  const dark = new Map(customProperties(DARK_BLOCK));

  it.each(THEME)('%s is %s in the light theme and %s in the dark one', (name, light, darkValue) => {
    expect(root.get(name)).toBe(light);
    if (darkValue === SAME) expect(dark.has(name)).toBe(false);
    else expect(dark.get(name)).toBe(darkValue);
  });

  it('the root declares exactly the 56 properties and the dark theme overrides exactly the other 54', () => {
    const declaredRoot = customProperties(ROOT_BLOCK).map(([name]) => name);
    const declaredDark = customProperties(DARK_BLOCK).map(([name]) => name);
    expect(declaredRoot).toHaveLength(56);
    expect(new Set(declaredRoot)).toEqual(new Set(THEME.map(([name]) => name)));
    expect(declaredDark).toHaveLength(54);
    expect(new Set(declaredDark)).toEqual(new Set(THEME.filter(([, , d]) => d !== SAME).map(([name]) => name)));
  });

  it('every property the sheet uses is declared on the root', () => {
    const used = new Set([...css.matchAll(/var\(\s*(--[\w-]+)/g)].map(([, name]) => name));
    expect(used.size).toBeGreaterThan(40);
    expect([...used].filter((name) => !root.has(name))).toEqual([]);
  });

  it('outside the two theme blocks the only literal colours are the fixed ones', () => {
    const rest = css.replace(ROOT_BLOCK, '').replace(DARK_BLOCK, '');
    const literals = rest.match(/#[0-9a-fA-F]{3,8}\b|(?:rgb|hsl)a?\([^)]*\)|(?<![\w-])(?:white|black)(?![\w-])/g) ?? [];
    const unexpected = literals.filter((colour) => {
      if (FIXED_COLOURS.includes(colour.toLowerCase())) return false;
      const shadow = colour.match(/^rgba\(0, 0, 0, (0?\.\d+)\)$/);
      return !(shadow && Number(shadow[1]) >= 0.1 && Number(shadow[1]) <= 0.2);
    });
    expect(literals.length).toBeGreaterThan(0);
    expect(unexpected).toEqual([]);
  });
});

describe('layers and precedence', () => {
  it.each(STACKING)('%s stacks at %i', (selector, level) => {
    const levels = rules
      .filter((rule) => rule.selectors.includes(selector))
      .flatMap((rule) => [...rule.body.matchAll(/z-index\s*:\s*(\d+)/g)].map(([, z]) => Number(z)));
    expect(levels).toEqual([level]);
  });

  it('no other rule sets a stacking level', () => {
    const known = new Set(STACKING.map(([selector]) => selector));
    const strays = rules.filter((rule) => /z-index/.test(rule.body)).flatMap((rule) => rule.selectors.filter((s) => !known.has(s)));
    expect(strays).toEqual([]);
  });

  it('a focused field marked input-error keeps the danger border and its 1px ring, not the focus ring', () => {
    const errorIndex = rules.findIndex((rule) => rule.selectors.includes('.input-error:focus'));
    expect(errorIndex).toBeGreaterThanOrEqual(0);
    const errorRule = rules[errorIndex];
    expect(errorRule.selectors).toContain('.input-error');
    expect(errorRule.body).toMatch(/border-color\s*:\s*var\(--danger\)/);
    expect(errorRule.body).toMatch(/box-shadow\s*:\s*0 0 0 1px var\(--danger\)/);

    const errorWeight = specificity('.input-error:focus');
    const focusSelectors = rules.flatMap((rule, index) =>
      /border-color|box-shadow|border\s*:/.test(rule.body)
        ? rule.selectors.filter((s) => /:focus(?![\w-])/.test(s) && !s.includes('.input-error')).map((s) => ({ s, index }))
        : []);
    expect(focusSelectors.length).toBeGreaterThan(0);
    for (const { s, index } of focusSelectors) {
      const order = compare(specificity(s), errorWeight);
      expect(order < 0 || (order === 0 && index < errorIndex), `${s} would override .input-error:focus`).toBe(true);
    }
  });
});

describe('self-contained', () => {
  it('imports nothing and fetches nothing from the network', () => {
    expect(css).not.toMatch(/@import/i);
    expect(css).not.toMatch(/url\(\s*['"]?https?:/i);
  });
});
