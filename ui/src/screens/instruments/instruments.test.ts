import { describe, expect, it } from 'vitest';
import type { CorporateAction, Instrument } from '../../api/types';
import {
  actionFailure,
  actionValue,
  addActionRequest,
  checkActionForm,
  EMPTY_ACTION_FORM,
  type ActionForm,
} from './corporateActions';
import {
  editingCopy,
  kindLabelKey,
  periodText,
  replaceInstrument,
  searchArguments,
  updateRequestOf,
  type EditingRow,
} from './instrumentRows';
import { SECTORS, sectorName } from './sectors';

const toyota: Instrument = {
  id: 7, code: '7203', name: 'Toyota', market_code: 'JP', market_name: null, sector_code: '3700', sector_name: null,
  instrument_type: 'stock', listed_at: null, delisted_at: null, is_active: true,
};

describe('a refused corporate action', () => {
  // [native text, the panel's text key and values, or the text as it came]
  const cases: [string, ReturnType<typeof actionFailure>][] = [
    [
      'Split ratios out of range: the prices of 2024-01-04 adjusted by the split and reverse-split ratios after it leave the range a price can hold (28 digits); enter a ratio as the new shares for one share (2 for a 2-for-1 split, 0.1 for a 1-for-10 reverse split)',
      { key: 'corporateAction.ratiosOutOfRange', params: { date: '2024-01-04' } },
    ],
    ['Corporate action with id 42 not found', { text: 'Corporate action with id 42 not found' }],
    ['Invalid ratio: must be positive', { key: 'corporateAction.invalidRatio', params: {} }],
    ['Invalid cash_amount: Invalid decimal: two decimal points', { key: 'corporateAction.invalidCashAmount', params: {} }],
    ['A database error occurred', { text: 'A database error occurred' }],
  ];
  it.each(cases)('%j', (text, expected) => expect(actionFailure(text)).toEqual(expected));
});

describe('corporate-action checks', () => {
  const form = (patch: Partial<ActionForm>): ActionForm => ({ ...EMPTY_ACTION_FORM, date: '2024-04-01', ...patch });
  // [amount text, accepted]: the same rule for a split's ratio and a dividend's cash amount.
  const amounts: [string, boolean][] = [
    ['', false], ['0', false], ['-5', false], ['abc', false], ['   ', false], [' 2 ', true], ['0.5', true], ['2', true],
  ];
  it.each(amounts)('a split ratio of %j is accepted: %s', (ratio, accepted) => {
    expect(checkActionForm(form({ type: 'split', ratio }))).toBe(accepted ? null : 'corporateAction.invalidRatio');
    expect(checkActionForm(form({ type: 'reverse_split', ratio }))).toBe(accepted ? null : 'corporateAction.invalidRatio');
  });
  it.each(amounts)('a dividend of %j is accepted: %s', (cash, accepted) => {
    expect(checkActionForm(form({ type: 'dividend', cash }))).toBe(accepted ? null : 'corporateAction.invalidCashAmount');
  });

  it('checks the date first, then only the field of the chosen kind', () => {
    expect(checkActionForm(form({ date: '', ratio: 'abc' }))).toBe('corporateAction.validationError');
    expect(checkActionForm(form({ type: 'dividend', ratio: 'abc', cash: '50' }))).toBeNull();
    expect(checkActionForm(form({ type: 'split', ratio: '2', cash: '-1' }))).toBeNull();
  });

  it('sends the values as typed, the other kind\'s field as null', () => {
    const typed = form({ ratio: ' 2 ', cash: '50' });
    expect(addActionRequest(7, typed)).toEqual({
      instrument_id: 7, action_type: 'split', effective_date: '2024-04-01', ratio: ' 2 ', cash_amount: null,
    });
    expect(addActionRequest(7, { ...typed, type: 'dividend' })).toEqual({
      instrument_id: 7, action_type: 'dividend', effective_date: '2024-04-01', ratio: null, cash_amount: '50',
    });
  });

  const action = (patch: Partial<CorporateAction>): CorporateAction => ({
    id: 1, instrument_id: 7, action_type: 'split', effective_date: '2024-04-01', ratio: '2', cash_amount: null,
    source_id: null, imported_at: '2024-04-02T00:00:00', ...patch,
  });
  const values: [Partial<CorporateAction>, string, string][] = [
    [{}, '2', 'corporateAction.ratio'],
    [{ action_type: 'reverse_split', ratio: '0.1' }, '0.1', 'corporateAction.ratio'],
    [{ action_type: 'dividend', ratio: '3', cash_amount: '50' }, '50', 'corporateAction.cashAmount'],
    [{ action_type: 'dividend', cash_amount: null }, '-', 'corporateAction.cashAmount'],
    [{ ratio: null, cash_amount: '9' }, '-', 'corporateAction.ratio'],
  ];
  it.each(values)('the value cell of %j shows %s', (patch, text, titleKey) => {
    expect(actionValue(action(patch))).toEqual({ text, titleKey });
  });
});

describe('instrument rows', () => {
  it('sends the search text untrimmed and empty filters as null', () => {
    expect(searchArguments(' 72 ', '', '')).toEqual({ query: ' 72 ', marketCode: null, sectorCode: null });
    expect(searchArguments('', 'US', '0050')).toEqual({ query: '', marketCode: 'US', sectorCode: '0050' });
  });

  const kinds: [string, string | null][] = [
    ['stock', 'import.typeStock'], ['ETF', 'import.typeEtf'], ['Reit', 'import.typeReit'], ['other', 'import.typeOther'],
    ['bond', null], ['', null],
  ];
  it.each(kinds)('the kind %j is labelled by %s', (kind, key) => {
    expect(kindLabelKey(kind)).toBe(key);
  });

  it('shows a period only when both dates are known', () => {
    const summary = { instrument_id: 7, price_count: 0, earliest_date: null, latest_date: null };
    expect(periodText(undefined)).toBe('-');
    expect(periodText(summary)).toBe('-');
    expect(periodText({ ...summary, earliest_date: '2022-01-04', latest_date: null })).toBe('-');
    expect(periodText({ ...summary, earliest_date: '2022-01-04', latest_date: '2023-03-01' })).toBe('2022-01-04 ~ 2023-03-01');
  });

  it('copies a missing market name as an empty text', () => {
    expect(editingCopy(toyota)).toEqual({ id: 7, code: '7203', name: 'Toyota', instrument_type: 'stock', market_name: '', market_code: 'JP' });
    expect(editingCopy({ ...toyota, market_code: null }).market_code).toBe('');
  });

  const row = (patch: Partial<EditingRow>): EditingRow => ({ ...editingCopy(toyota), ...patch });
  const requests: [Partial<EditingRow>, object | null][] = [
    [{ code: ' 7203 ', name: ' Toyota Motor ', market_name: ' TSE Prime ' },
      { id: 7, code: '7203', name: 'Toyota Motor', instrument_type: 'stock', market_name: 'TSE Prime', market_code: 'JP' }],
    [{ market_name: '   ', instrument_type: 'etf' }, { id: 7, code: '7203', name: 'Toyota', instrument_type: 'etf', market_name: null, market_code: 'JP' }],
    // A stock without a market given one; none chosen keeps the stored (nothing is sent).
    [{ market_code: 'US' }, { id: 7, code: '7203', name: 'Toyota', instrument_type: 'stock', market_name: null, market_code: 'US' }],
    [{ market_code: '' }, { id: 7, code: '7203', name: 'Toyota', instrument_type: 'stock', market_name: null }],
    [{ market_code: 'TSE' }, { id: 7, code: '7203', name: 'Toyota', instrument_type: 'stock', market_name: null }],
    [{ name: '  ' }, null],
    [{ name: '\u3000' }, null],
    [{ code: '' }, null],
  ];
  it.each(requests)('an edited row %j is sent as %j', (patch, request) => {
    expect(updateRequestOf(row(patch))).toEqual(request);
  });

  it('replaces only the row of the reply\'s id', () => {
    const other = { ...toyota, id: 8, code: '9984' };
    const updated = { ...toyota, name: 'Toyota Motor' };
    expect(replaceInstrument([toyota, other], updated)).toEqual([updated, other]);
  });
});

describe('sectors', () => {
  it('lists 33 distinct four-digit codes, from "0050" to "9050"', () => {
    expect(SECTORS).toHaveLength(33);
    expect(new Set(SECTORS.map((sector) => sector.code)).size).toBe(33);
    expect(SECTORS.every((sector) => /^\d{4}$/.test(sector.code))).toBe(true);
    expect([SECTORS[0].code, SECTORS[32].code]).toEqual(['0050', '9050']);
  });

  const names: [string, string][] = [['ja', '水産・農林業'], ['en', 'Fishery, Agriculture & Forestry'], ['ja-JP', 'Fishery, Agriculture & Forestry']];
  it.each(names)('in the language %s the first sector reads %s', (language, name) => {
    expect(sectorName(SECTORS[0], language)).toBe(name);
  });
});
