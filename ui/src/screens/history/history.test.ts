// The history's rules: the editors' limits and tag form, the memo preview, which page is asked for, the
// page count, the instrument filter's options and the tags derived from a run's
// definition.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Backtest } from '../../api/types';
import { i18n } from '../../i18n';
import { systemTags } from './systemTags';
import { cutText, memoPreview, MEMO_MAX, NAME_MAX, normalizeTags, TAG_MAX, tagRefusals } from './textLimits';
import {
  historyPageQuery, INITIAL_FILTERS, instrumentOptions, neighbourPages, pageCount, type HistoryFilters, type InstrumentMap,
} from './visibleRows';

beforeEach(async () => {
  await i18n.changeLanguage('en');
});

const EMOJI = '😀'; // two UTF-16 units

describe('normalizeTags', () => {
  const cases: [string, string, string][] = [
    ['blanks, an empty piece and six tags', ' a , ,b,c,d,e,f', 'a,b,c,d,e'],
    ['a 25-character tag keeps 20', 'x'.repeat(25), 'x'.repeat(20)],
    ['an emoji across the cut is dropped whole', `${'a'.repeat(19)}${EMOJI}b`, 'a'.repeat(19)],
    ['an emoji ending at the cut stays', `${'a'.repeat(18)}${EMOJI}b`, `${'a'.repeat(18)}${EMOJI}`],
    ['only commas and blanks', ' , ,, ', ''],
    ['empty', '', ''],
    ['already normal', 'swing,jp', 'swing,jp'],
    ['trimmed before the cut', `   ${'y'.repeat(22)}   `, 'y'.repeat(20)],
    ['ideographic blanks trimmed', '\u3000日本株\u3000,米国', '日本株,米国'],
  ];
  it.each(cases)('%s', (_label, input, expected) => {
    expect(normalizeTags(input)).toBe(expected);
  });
});

describe('tag refusals', () => {
  // [case, typed text, the refusals said: key and its values]
  const cases: [string, string, [string, Record<string, unknown>][]][] = [
    ['five tags are all kept', 'a,b,c,d,e', []],
    ['a sixth tag is named', 'a,b,c,d,e,f', [['backtest.tagLimitCount', { max: 5, tags: 'f' }]]],
    ['every tag past the fifth, blanks and empty pieces aside', ' a , ,b,c,d,e,f, g ', [['backtest.tagLimitCount', { max: 5, tags: 'f, g' }]]],
    ['a 21-character tag says what is kept', `${'x'.repeat(21)},ok`,
      [['backtest.tagLimitLength', { max: 20, tag: 'x'.repeat(21), kept: 'x'.repeat(20) }]]],
    ['20 characters pass', 'x'.repeat(20), []],
    ['a long tag past the fifth is only dropped', `a,b,c,d,e,${'y'.repeat(25)}`, [['backtest.tagLimitCount', { max: 5, tags: 'y'.repeat(25) }]]],
    ['both at once, the cut first', `${'z'.repeat(22)},b,c,d,e,f`,
      [['backtest.tagLimitLength', { max: 20, tag: 'z'.repeat(22), kept: 'z'.repeat(20) }], ['backtest.tagLimitCount', { max: 5, tags: 'f' }]]],
    ['nothing typed', '', []],
  ];
  it.each(cases)('%s', (_label, text, expected) => {
    expect(tagRefusals(text).map((refusal) => [refusal.key, refusal.params])).toEqual(expected);
  });

  it('reads the limit in both languages', async () => {
    const [refusal] = tagRefusals('a,b,c,d,e,f');
    await i18n.changeLanguage('ja');
    expect(i18n.t(refusal.key, refusal.params)).toBe('タグは5個までです。保存されないタグ: f');
    await i18n.changeLanguage('en');
    expect(i18n.t(refusal.key, refusal.params)).toBe('A run keeps at most 5 tags; not saved: f');
  });
});

describe('code-point cut at each limit', () => {
  // [limit, text, expected length in units]
  const cases: [string, number, string, number][] = [
    ['name within', NAME_MAX, 'n'.repeat(100), 100],
    ['name over', NAME_MAX, 'n'.repeat(101), 100],
    ['name, emoji across', NAME_MAX, `${'n'.repeat(99)}${EMOJI}`, 99],
    ['name, emoji before', NAME_MAX, `${'n'.repeat(98)}${EMOJI}n`, 100],
    ['tag, emoji across', TAG_MAX, `${'t'.repeat(19)}${EMOJI}`, 19],
    ['memo over', MEMO_MAX, 'm'.repeat(250), 200],
    ['memo, emoji across', MEMO_MAX, `${'m'.repeat(199)}${EMOJI}`, 199],
    ['only emoji, odd limit', 3, EMOJI.repeat(3), 2],
  ];
  it.each(cases)('%s', (_label, limit, text, length) => {
    const cut = cutText(text, limit);
    expect(cut.length).toBe(length);
    expect(text.startsWith(cut)).toBe(true);
    // No lone surrogate at the end.
    expect(/[\uD800-\uDBFF]$/.test(cut)).toBe(false);
  });
});

describe('memoPreview', () => {
  const cases: [string, string, string][] = [
    ['30 units as they are', 'm'.repeat(30), 'm'.repeat(30)],
    ['31 units cut to 30 + ...', `${'m'.repeat(30)}X`, `${'m'.repeat(30)}...`],
    ['emoji across 30', `${'m'.repeat(29)}${EMOJI}`, `${'m'.repeat(29)}...`],
    ['empty', '', ''],
  ];
  it.each(cases)('%s', (_label, memo, expected) => {
    expect(memoPreview(memo)).toBe(expected);
  });
});

let nextId = 1;
function run(overrides: Partial<Backtest>): Backtest {
  const id = nextId++;
  return {
    id,
    name: `Run ${id}`,
    instrument_id: 1,
    status: 'Completed',
    from_date: '2022-01-01',
    to_date: '2023-12-31',
    strategy_type: 'MovingAverageCross',
    params_json: '{"strategies":[{"type":"MovingAverageCross","short_period":5,"long_period":25}],"combining_mode":"Any"}',
    initial_cash: '10000000',
    commission_json: '{"rate":"0.001","minimum":"0"}',
    slippage_json: '{"rate":"0.001"}',
    engine_version: '1',
    lot_size: 100,
    order_validity_days: 1,
    tags: '',
    memo: '',
    is_favorite: false,
    adjustment_method: 'none',
    created_at: '2024-01-01T00:00:00',
    completed_at: null,
    position_sizing_json: '{"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null}',
    take_profit_pct: null,
    stop_loss_pct: null,
    order_type_json: null,
    allow_short: false,
    ...overrides,
  };
}

// Filtering, sorting and counting are the native side's (its page command's table test checks them
// against plain code); the page only says what it asks.
describe('the page query', () => {
  const sort = { key: 'created_at', direction: 'desc' } as const;
  const cases: [string, Partial<HistoryFilters>, Parameters<typeof historyPageQuery>[1], number, object][] = [
    ['nothing chosen: every run, newest first', {}, sort, 0,
      { name: '', status: null, instrument_id: null, favorites_only: false, sort: 'created_at', direction: 'desc', page_size: 50, page: 0 }],
    ['a name, as typed', { name: 'MA ' }, sort, 0, { name: 'MA ' }],
    ['a status', { status: 'failed' }, sort, 0, { status: 'failed' }],
    ['an instrument by its id', { instrument: '12' }, sort, 0, { instrument_id: 12 }],
    ['favourites only', { favoritesOnly: true }, sort, 0, { favorites_only: true }],
    ['a sort and a later page', {}, { key: 'strategy_type', direction: 'asc' }, 3,
      { sort: 'strategy_type', direction: 'asc', page: 3, page_size: 50 }],
  ];
  it.each(cases)('%s', (_label, filters, chosenSort, page, expected) => {
    expect(historyPageQuery({ ...INITIAL_FILTERS, ...filters }, chosenSort, page)).toMatchObject(expected);
  });
});

describe('pages', () => {
  it('counts 50 runs a page', () => {
    expect(pageCount(51)).toBe(2);
    expect(pageCount(50)).toBe(1);
    expect(pageCount(10000)).toBe(200);
    expect(pageCount(0)).toBe(0);
  });

  // [case, page, pages, the pages asked for ahead]
  const neighbours: [string, number, number, number[]][] = [
    ['the first of several: the second', 0, 3, [1]],
    ['a middle page: both sides', 1, 3, [0, 2]],
    ['the last: the one before', 2, 3, [1]],
    ['the only page: none', 0, 1, []],
    ['no page: none', 0, 0, []],
  ];
  it.each(neighbours)('asks ahead for %s', (_label, page, pages, expected) => {
    expect(neighbourPages(page, pages)).toEqual(expected);
  });
});

describe('instrument options', () => {
  const instruments: InstrumentMap = new Map([
    [1, { code: '7203', name: 'Toyota', market_code: 'JP' }],
    [2, { code: 'AAPL', name: 'Apple', market_code: 'US' }],
    [3, { code: '1306', name: 'TOPIX ETF', market_code: 'JP' }],
  ]);
  it('offers each distinct instrument once as "code name", the id when unknown, ordered by the text', () => {
    expect(instrumentOptions([2, 1, 2, 99, 3], instruments)).toEqual([
      { value: '3', label: '1306 TOPIX ETF' },
      { value: '1', label: '7203 Toyota' },
      { value: '99', label: '99' },
      { value: '2', label: 'AAPL Apple' },
    ]);
  });
});

describe('system tags', () => {
  const texts = (row: Backtest, market: string | null) => systemTags(row, market).map((tag) => `${tag.className}|${tag.text}`);
  const cases: [string, Partial<Backtest>, string | null, string[]][] = [
    ['lot 1 and validity 0 give neither tag', { lot_size: 1, order_validity_days: 0 }, 'JP', ['tag|All-In', 'tag|¥10,000,000']],
    ['lot 100, carry 2 on a limit order', { lot_size: 100, order_validity_days: 2, order_type_json: '{"type":"Limit","offset_pct":"0.01"}' }, 'JP',
      ['tag|100 shares', 'tag|carry 2d', 'tag|All-In', 'tag|¥10,000,000', 'tag|Limit 1%']],
    ['carry 3 on a stop order', { lot_size: 1, order_validity_days: 3, order_type_json: '{"type":"Stop","offset_pct":"0.02"}' }, 'JP',
      ['tag|carry 3d', 'tag|All-In', 'tag|¥10,000,000', 'tag|Stop 2%']],
    ['no carry tag on a market order, whatever its validity', { lot_size: 1, order_validity_days: 2, order_type_json: '{"type":"Market"}' }, 'JP',
      ['tag|All-In', 'tag|¥10,000,000']],
    ['no carry tag without a stored order type (a market order)', { lot_size: 1, order_validity_days: 2, order_type_json: null }, 'JP',
      ['tag|All-In', 'tag|¥10,000,000']],
    ['no carry tag for an unreadable order type', { lot_size: 1, order_validity_days: 2, order_type_json: '{broken' }, 'JP',
      ['tag|All-In', 'tag|¥10,000,000']],
    ['validity 0 on a limit order gives no carry tag', { lot_size: 1, order_validity_days: 0, order_type_json: '{"type":"Limit","offset_pct":"0.01"}' }, 'JP',
      ['tag|All-In', 'tag|¥10,000,000', 'tag|Limit 1%']],
    ['a US row shows "$"', { lot_size: 1, order_validity_days: 0, initial_cash: '25000' }, 'US', ['tag|All-In', 'tag|$25,000.00']],
    ['an unknown instrument counts as yen', { lot_size: 1, order_validity_days: 0 }, null, ['tag|All-In', 'tag|¥10,000,000']],
    ['every tag, in order', {
      lot_size: 1, order_validity_days: 0,
      position_sizing_json: '{"sizing_type":"FixedAmount","fixed_shares":null,"fixed_amount":"1000000"}',
      take_profit_pct: '0.1', stop_loss_pct: '0.05', allow_short: true, order_type_json: '{"type":"Limit","offset_pct":"0.005"}',
    }, 'US', ['tag|Fixed $1,000,000.00', 'tag|$10,000,000.00', 'tag tag-green|TP 10%', 'tag tag-red|SL 5%', 'tag|Short', 'tag|Limit 0.5%']],
    ['a market order gives no order tag', { lot_size: 1, order_validity_days: 0, order_type_json: '{"type":"Market"}' }, 'JP',
      ['tag|All-In', 'tag|¥10,000,000']],
  ];
  it.each(cases)('%s', (_label, overrides, market, expected) => {
    expect(texts(run(overrides), market)).toEqual(expected);
  });
});
