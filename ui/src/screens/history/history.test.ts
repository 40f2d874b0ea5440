// The history's rules: the editors' limits and tag form, the memo preview, which rows show in which
// order, the instrument filter's options and the tags derived from a run's definition.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Backtest } from '../../api/types';
import { i18n } from '../../i18n';
import { systemTags } from './systemTags';
import { cutText, memoPreview, MEMO_MAX, NAME_MAX, normalizeTags, TAG_MAX, tagRefusals } from './textLimits';
import {
  clampPage, filterRows, INITIAL_FILTERS, instrumentOptions, pageCount, pageRows, sortRows, visibleRows, type HistoryFilters, type InstrumentMap,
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

const names = (rows: readonly Backtest[]) => rows.map((row) => row.name);

describe('filters', () => {
  const rows = [
    run({ name: 'MA cross', status: 'Completed', instrument_id: 1, is_favorite: true }),
    run({ name: 'Summary', status: 'Failed', instrument_id: 2 }),
    run({ name: 'RSI', status: 'Running', instrument_id: 1 }),
    run({ name: 'Waiting', status: 'Pending', instrument_id: 3 }),
    run({ name: 'Stopped', status: 'Cancelled', instrument_id: 3 }),
  ];
  const cases: [string, Partial<HistoryFilters>, string[]][] = [
    ['none', {}, ['MA cross', 'Summary', 'RSI', 'Waiting', 'Stopped']],
    ['name "ma" ignores case, inside a word', { name: 'ma' }, ['MA cross', 'Summary']],
    ['name "MA"', { name: 'MA' }, ['MA cross', 'Summary']],
    ['completed', { status: 'completed' }, ['MA cross']],
    ['failed', { status: 'failed' }, ['Summary']],
    ['running', { status: 'running' }, ['RSI']],
    ['instrument 1', { instrument: '1' }, ['MA cross', 'RSI']],
    ['instrument 3 and running', { instrument: '3', status: 'running' }, []],
    ['favourites only', { favoritesOnly: true }, ['MA cross']],
  ];
  it.each(cases)('%s', (_label, filters, expected) => {
    expect(names(filterRows(rows, { ...INITIAL_FILTERS, ...filters }))).toEqual(expected);
  });

  it('lists pending and cancelled runs under "all" only', () => {
    for (const status of ['completed', 'failed', 'running'] as const) {
      const shown = names(filterRows(rows, { ...INITIAL_FILTERS, status }));
      expect(shown).not.toContain('Waiting');
      expect(shown).not.toContain('Stopped');
    }
  });
});

describe('sort', () => {
  it('orders strategies by the stored type: "Combined" before "MovingAverageCross", whatever the labels', () => {
    const rows = [
      run({ name: 'single', strategy_type: 'MovingAverageCross' }),
      run({
        name: 'combined',
        strategy_type: 'Combined',
        params_json: '{"strategies":[{"type":"RsiReversal"},{"type":"Macd"}],"combining_mode":"Any"}',
      }),
      run({ name: 'breakout', strategy_type: 'Breakout' }),
    ];
    expect(names(sortRows(rows, { key: 'strategy_type', direction: 'asc' }))).toEqual(['breakout', 'combined', 'single']);
    expect(names(sortRows(rows, { key: 'strategy_type', direction: 'desc' }))).toEqual(['single', 'combined', 'breakout']);
  });

  const rows = [
    run({ name: 'b', status: 'Running', from_date: '2021-05-01', created_at: '2024-03-01T09:00:00' }),
    run({ name: 'a', status: 'Completed', from_date: '2022-01-01', created_at: '2024-03-01T10:00:00' }),
    run({ name: 'C', status: 'Failed', from_date: '2020-12-31', created_at: '2023-12-31T23:59:59' }),
  ];
  const cases: [string, Parameters<typeof sortRows>[1], string[]][] = [
    ['name asc (locale: case does not split)', { key: 'name', direction: 'asc' }, ['a', 'b', 'C']],
    ['status asc by stored text', { key: 'status', direction: 'asc' }, ['a', 'C', 'b']],
    ['period by from_date', { key: 'from_date', direction: 'asc' }, ['C', 'b', 'a']],
    ['created desc (newest first)', { key: 'created_at', direction: 'desc' }, ['a', 'b', 'C']],
  ];
  it.each(cases)('%s', (_label, sort, expected) => {
    expect(names(sortRows(rows, sort))).toEqual(expected);
  });

  it('does not reorder the list it was given', () => {
    const before = names(rows);
    visibleRows(rows, INITIAL_FILTERS, { key: 'name', direction: 'asc' });
    expect(names(rows)).toEqual(before);
  });
});

describe('pages', () => {
  const rows = Array.from({ length: 51 }, (_, i) => run({ name: `r${i}` }));
  it('gives two pages for 51 rows, the second with one row', () => {
    expect(pageCount(51)).toBe(2);
    expect(pageCount(50)).toBe(1);
    expect(pageCount(0)).toBe(0);
    expect(pageRows(rows, 0)).toHaveLength(50);
    expect(names(pageRows(rows, 1))).toEqual(['r50']);
  });
});

describe('instrument options', () => {
  const instruments: InstrumentMap = new Map([
    [1, { code: '7203', name: 'Toyota', market_code: 'JP' }],
    [2, { code: 'AAPL', name: 'Apple', market_code: 'US' }],
    [3, { code: '1306', name: 'TOPIX ETF', market_code: 'JP' }],
  ]);
  it('offers each distinct instrument once as "code name", the id when unknown, ordered by the text', () => {
    const rows = [run({ instrument_id: 2 }), run({ instrument_id: 1 }), run({ instrument_id: 2 }), run({ instrument_id: 99 }), run({ instrument_id: 3 })];
    expect(instrumentOptions(rows, instruments)).toEqual([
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
