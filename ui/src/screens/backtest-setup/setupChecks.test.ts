import { describe, expect, it } from 'vitest';
import { checkNumberText, countRule, MAX_COUNT } from '../../format/numberChecks';
import { checkParamValue, firstParamProblem, STRATEGY_FIELDS, typedParamValue } from '../../strategy/catalogue';
import { checkSetupFields, FIELD_RULES, type Problem } from './setupChecks';
import { initialSetupForm, type SetupForm } from './setupForm';

const required: Problem = { key: 'validation.required' };
const notNumber: Problem = { key: 'validation.notNumber' };
const notWhole: Problem = { key: 'validation.wholeNumber' };

describe('a typed number under its rule', () => {
  // [field, typed text, problem or null]
  const cases: [keyof typeof FIELD_RULES, string, Problem | null][] = [
    ['initialCash', '', required],
    ['initialCash', '   ', required],
    ['initialCash', 'abc', notNumber],
    ['initialCash', '1,000', notNumber],
    ['initialCash', '0x10', notNumber],
    ['initialCash', '0', { key: 'validation.initialCashMin' }],
    ['initialCash', '-5', { key: 'validation.initialCashMin' }],
    ['initialCash', '10000000', null],
    ['initialCash', '1e7', null],
    ['initialCash', '0.5', null],
    ['commissionRate', '', required],
    ['commissionRate', '0', null],
    ['commissionRate', '0.1', null],
    ['commissionRate', '0.1001', { key: 'validation.commissionRateRange' }],
    ['commissionRate', '-0.001', { key: 'validation.commissionRateRange' }],
    ['commissionMinimum', '', required],
    ['commissionMinimum', '-1', { key: 'validation.commissionMinRange' }],
    ['slippageRate', '0.06', { key: 'validation.slippageRateRange' }],
    ['fixedAmount', '', required],
    ['fixedAmount', '0', { key: 'validation.greaterThan', params: { min: 0 } }],
    ['takeProfit', '', null],
    ['takeProfit', '0', { key: 'validation.greaterThan', params: { min: 0 } }],
    ['takeProfit', '2.5', null],
    ['stopLoss', '-1', { key: 'validation.greaterThan', params: { min: 0 } }],
    ['offset', '', null],
    ['offset', '0', null],
    ['offset', '-0.5', { key: 'validation.atLeast', params: { min: 0 } }],
    ['lotSize', '', required],
    ['lotSize', '0', { key: 'validation.atLeast', params: { min: 1 } }],
    ['lotSize', '2.5', notWhole],
    ['lotSize', '100', null],
    ['lotSize', String(MAX_COUNT + 1), { key: 'validation.atMost', params: { max: MAX_COUNT } }],
    ['orderValidityDays', '0', null],
    ['orderValidityDays', '', required],
    ['orderValidityDays', '1.5', notWhole],
    ['orderValidityDays', '-1', { key: 'validation.atLeast', params: { min: 0 } }],
  ];
  it.each(cases)('%s "%s"', (field, text, problem) => {
    expect(checkNumberText(text, FIELD_RULES[field])).toStrictEqual(problem);
  });
});

function form(patch: Partial<SetupForm> = {}): SetupForm {
  return { ...initialSetupForm(), ...patch };
}

describe('the form\'s fields', () => {
  it('finds nothing in the opening form', () => {
    expect(checkSetupFields(form())).toStrictEqual({});
  });

  // [what, form fields, the problems by field]
  const cases: [string, Partial<SetupForm>, Record<string, Problem>][] = [
    ['an emptied initial capital, commission and slippage', { initialCash: '', commissionRate: '', slippageRate: '' },
      { initialCash: required, commissionRate: required, slippageRate: required }],
    ['fixed shares emptied: refused, never sent as 0', { sizingType: 'FixedShares', fixedShares: '' }, { fixedShares: required }],
    ['fixed shares of 0', { sizingType: 'FixedShares', fixedShares: '0' },
      { fixedShares: { key: 'validation.sharesMinLot', params: { lot: 100 } } }],
    ['fixed shares below one lot', { sizingType: 'FixedShares', fixedShares: '50' },
      { fixedShares: { key: 'validation.sharesMinLot', params: { lot: 100 } } }],
    ['fractional fixed shares', { sizingType: 'FixedShares', fixedShares: '150.5' }, { fixedShares: notWhole }],
    ['fixed shares under a lot size of 1', { sizingType: 'FixedShares', fixedShares: '7', lotSize: '1' }, {}],
    ['fixed shares under an unusable lot size count against a lot of 1', { sizingType: 'FixedShares', fixedShares: '7', lotSize: '' },
      { lotSize: required }],
    ['fixed amount emptied: refused, never sent as 0', { sizingType: 'FixedAmount', fixedAmount: '' }, { fixedAmount: required }],
    ['the amount of another sizing is not checked', { sizingType: 'AllIn', fixedAmount: '', fixedShares: '' }, {}],
    ['a take profit of 0', { takeProfit: '0' }, { takeProfit: { key: 'validation.greaterThan', params: { min: 0 } } }],
    ['a market order ignores its offset and validity', { orderType: 'Market', offset: '-1', orderValidityDays: '' }, {}],
    ['a limit order checks them', { orderType: 'Limit', offset: '-1', orderValidityDays: '' },
      { offset: { key: 'validation.atLeast', params: { min: 0 } }, orderValidityDays: required }],
    ['a cleared lot size', { lotSize: '' }, { lotSize: required }],
    ['a name of 101 characters', { name: 'x'.repeat(101) }, { name: { key: 'validation.nameTooLong', params: { max: 100 } } }],
    ['a name of 100 characters (each emoji one)', { name: '😀'.repeat(100) }, {}],
  ];
  it.each(cases)('%s', (_what, patch, problems) => {
    expect(checkSetupFields(form(patch))).toStrictEqual(problems);
  });
});

describe('strategy parameters', () => {
  const [shortPeriod] = STRATEGY_FIELDS.MovingAverageCross;
  const [, oversold] = STRATEGY_FIELDS.RsiReversal;

  // [what, field, value, problem]
  const cases: [string, typeof shortPeriod, number | string | undefined, Problem | null][] = [
    ['a period', shortPeriod, 5, null],
    ['a cleared period', shortPeriod, '', required],
    ['a missing period', shortPeriod, undefined, required],
    ['a period of 2.5', shortPeriod, 2.5, notWhole],
    ['a period of 0', shortPeriod, 0, { key: 'validation.atLeast', params: { min: 1 } }],
    ['a period above 32 bits', shortPeriod, MAX_COUNT + 1, { key: 'validation.atMost', params: { max: MAX_COUNT } }],
    ['a threshold', oversold, '30', null],
    ['a fractional threshold', oversold, '29.5', null],
    ['a cleared threshold', oversold, '', required],
  ];
  it.each(cases)('%s', (_what, field, value, problem) => {
    expect(checkParamValue(field, value)).toStrictEqual(problem);
  });

  it('holds a cleared period empty, never 0, and a number only as written', () => {
    expect(typedParamValue(shortPeriod, '')).toBe('');
    expect(typedParamValue(shortPeriod, '25')).toBe(25);
    expect(typedParamValue(shortPeriod, '2.5')).toBe(2.5);
    expect(typedParamValue(shortPeriod, '007')).toBe('007');
    expect(typedParamValue(oversold, '30')).toBe('30');
  });

  it('finds the first problem in slot and field order', () => {
    expect(firstParamProblem([{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }])).toBeNull();
    expect(
      firstParamProblem([
        { type: 'MovingAverageCross', short_period: 5, long_period: 25 },
        { type: 'Breakout', entry_period: 1.5, exit_period: '' },
      ]),
    ).toStrictEqual(notWhole);
  });

  it('counts as the native reader does', () => {
    expect(checkNumberText('4294967295', countRule(1))).toBeNull();
  });
});
