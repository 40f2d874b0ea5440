// The paged tables' page arithmetic: where a page lands when rows went away, and what a typed page
// number opens.
import { describe, expect, it } from 'vitest';
import { clampPage, typedPage } from './pages';

describe('clampPage', () => {
  // [case, page, pages, expected]
  const cases: [string, number, number, number][] = [
    ['a page within the count stays', 1, 3, 1],
    ['the only row of the last page removed', 2, 2, 1],
    ['the filter leaves fewer pages', 5, 2, 1],
    ['no rows left', 3, 0, 0],
    ['the first page of one', 0, 1, 0],
    ['the first page of none', 0, 0, 0],
  ];
  it.each(cases)('%s', (_label, page, pages, expected) => {
    expect(clampPage(page, pages)).toBe(expected);
  });
});

describe('typedPage', () => {
  // [case, typed text, pages, expected page (from 0) or null]
  const typed: [string, string, number, number | null][] = [
    ['the first', '1', 200, 0],
    ['the middle', '100', 200, 99],
    ['the last', '200', 200, 199],
    ['past the last: the last', '999', 200, 199],
    ['zero: the first', '0', 200, 0],
    ['blanks around', ' 7 ', 200, 6],
    ['empty', '', 200, null],
    ['not a number', 'x', 200, null],
    ['a fraction', '2.5', 200, null],
    ['negative', '-3', 200, null],
  ];
  it.each(typed)('a typed page: %s', (_label, text, pages, expected) => {
    expect(typedPage(text, pages)).toBe(expected);
  });
});
