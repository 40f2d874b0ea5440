// What counts as a change of a form and as leaving its page, for the question asked before leaving.
import { describe, expect, it } from 'vitest';
import { changedMembers, leavesPage } from './leaveGuard';

// A form of the shapes the pages hold: texts, a flag, an id or null, and a list of parameter objects.
const setup = {
  name: '',
  initialCash: '10000000',
  allowShort: false,
  benchmarkId: null as number | null,
  strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }] as Record<string, string | number>[],
};
type SetupForm = typeof setup;

describe('changed members', () => {
  const cases: [string, Partial<SetupForm>, (keyof SetupForm)[]][] = [
    ['nothing typed', {}, []],
    ['a name typed', { name: 'x' }, ['name']],
    ['a name typed and cleared again', { name: '' }, []],
    ['a strategy parameter', { strategies: [{ ...setup.strategies[0], short_period: 7 }] }, ['strategies']],
    ['the same composition, another copy', { strategies: setup.strategies.map((strategy) => ({ ...strategy })) }, []],
    ['a checkbox and a benchmark', { allowShort: true, benchmarkId: 4 }, ['allowShort', 'benchmarkId']],
  ];
  it.each(cases)('%s', (_label, patch, expected) => {
    expect(changedMembers({ ...setup, ...patch }, setup)).toEqual(expected);
  });

  it('compares by value, never by identity', () => {
    const copy = { ...setup, strategies: [{ ...setup.strategies[0] }] };
    expect(changedMembers(copy, setup)).toEqual([]);
    expect(changedMembers({ ...copy, initialCash: '5000000' }, setup)).toEqual(['initialCash']);
  });
});

describe('leaving the page', () => {
  const cases: [string, string, string, boolean][] = [
    ['to another screen', '/backtest/new', '/history', true],
    ['to a result page', '/backtest/new', '/backtest/12', true],
    ['to the same page', '/settings', '/settings', false],
  ];
  it.each(cases)('%s', (_label, from, to, expected) => {
    expect(leavesPage({ pathname: from }, { pathname: to })).toBe(expected);
  });
});
