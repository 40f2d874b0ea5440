import { beforeAll, describe, expect, it } from 'vitest';
import type { Backtest, Instrument, UserSettings } from '../../api/types';
import { i18n } from '../../i18n';
import { defaultStrategyParams, type StrategyType } from '../../strategy/catalogue';
import { fractionToPercent, percentToFraction, sameDecimal } from './percentText';
import { periodBarCount, previewCash } from './SetupOverview';
import {
  applyPreset,
  applySettings,
  buildRunRequest,
  checkDateOrder,
  chooseSizing,
  cloneDifferences,
  cloneIntoForm,
  initialSetupForm,
  roundedDownShares,
  withSizingRule,
  type SetupForm,
} from './setupForm';

beforeAll(async () => {
  await i18n.changeLanguage('en');
});
const t = (key: string) => i18n.t(key);

const toyota: Instrument = {
  id: 7, code: '7203', name: 'Toyota', market_code: 'JP', market_name: null, sector_code: null, sector_name: null,
  instrument_type: 'stock', listed_at: null, delisted_at: null, is_active: true,
};

function form(patch: Partial<SetupForm> = {}): SetupForm {
  return { ...initialSetupForm(), fromDate: '2024-01-04', toDate: '2024-12-30', ...patch };
}

describe('percent texts', () => {
  const toFraction: [string, string][] = [
    ['0.7', '0.007'], ['12.5', '0.125'], ['0', '0'], ['3', '0.03'], ['10', '0.1'], ['100', '1'], ['250', '2.5'],
    ['0.05', '0.0005'], ['-2', '-0.02'], ['-0', '0'], ['.5', '0.005'], ['5.', '0.05'], ['007', '0.07'],
    // No plain decimal: the number conversion decides, and the native side refuses what it cannot read.
    ['1e2', '1'], ['abc', 'NaN'],
  ];
  it.each(toFraction)('%s %% is sent as %s', (percent, fraction) => {
    expect(percentToFraction(percent)).toBe(fraction);
  });

  const toPercent: [string, string][] = [
    ['0.005', '0.5'], ['0.07', '7'], ['0.0300', '3'], ['0.03', '3'], ['0', '0'], ['0.125', '12.5'], ['1', '100'],
    ['0.0001', '0.01'], ['-0.02', '-2'],
  ];
  it.each(toPercent)('fraction %s shows as %s', (fraction, percent) => {
    expect(fractionToPercent(fraction)).toBe(percent);
  });
});

describe('buildRunRequest', () => {
  it('is nothing without an instrument', () => {
    expect(buildRunRequest(form(), null)).toBeNull();
  });

  it('sends every member, the generated name and the mode with one strategy', () => {
    expect(buildRunRequest(form({ name: '   ' }), toyota)).toStrictEqual({
      name: '7203_Moving Average Cross_2024-01-04',
      instrument_id: 7,
      from_date: '2024-01-04',
      to_date: '2024-12-30',
      strategy_composition: { strategies: [defaultStrategyParams('MovingAverageCross')], combining_mode: 'Majority' },
      initial_cash: '10000000',
      position_sizing: { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null },
      commission: { rate: '0.001', minimum: '0' },
      slippage: { rate: '0.001' },
      allow_short: false,
      take_profit_pct: null,
      stop_loss_pct: null,
      order_type: { type: 'Market' },
      lot_size: 100,
      order_validity_days: 1,
      benchmark_instrument_id: null,
    });
  });

  it('joins the labels of a composition in the generated name and keeps a typed name trimmed', () => {
    const strategies = [defaultStrategyParams('Macd'), defaultStrategyParams('RsiReversal')];
    expect(buildRunRequest(form({ strategies }), toyota)?.name).toBe('7203_MACD+RSI Reversal_2024-01-04');
    expect(buildRunRequest(form({ name: '  My run ' }), toyota)?.name).toBe('My run');
  });

  // [language, strategy types, instrument code, expected name]
  const generated: [string, StrategyType[], string, string][] = [
    ['ja', ['MovingAverageCross', 'Breakout', 'BollingerBands'], '6501', '6501_移動平均クロス+ブレイクアウト+ボリンジャーバンド_2024-01-04'],
    ['ja', ['RsiReversal'], '7203', '7203_RSI逆張り_2024-01-04'],
    ['en', ['MovingAverageCross', 'Breakout', 'BollingerBands'], '6501', '6501_Moving Average Cross+Breakout+Bollinger Bands_2024-01-04'],
    // The stored limit is 100 characters: the strategies are cut short, the code and the date stay.
    ['en', ['MovingAverageCross', 'Breakout', 'BollingerBands'], 'X'.repeat(50),
      `${'X'.repeat(50)}_Moving Average Cross+Breakout+Bolling…_2024-01-04`],
  ];
  it.each(generated)('generates the name in %s from %j', async (language, types, code, expected) => {
    await i18n.changeLanguage(language);
    const name = buildRunRequest(form({ strategies: types.map(defaultStrategyParams) }), { ...toyota, code })?.name;
    await i18n.changeLanguage('en');
    expect(name).toBe(expected);
    expect([...(name ?? '')].length).toBeLessThanOrEqual(100);
  });

  // [what, form fields, member, expected]
  const cases: [string, Partial<SetupForm>, string, unknown][] = [
    ['fixed shares as a number', { sizingType: 'FixedShares', fixedShares: '300' }, 'position_sizing',
      { sizing_type: 'FixedShares', fixed_shares: 300, fixed_amount: null }],
    ['fixed amount as text', { sizingType: 'FixedAmount', fixedAmount: '500000' }, 'position_sizing',
      { sizing_type: 'FixedAmount', fixed_shares: null, fixed_amount: '500000' }],
    ['take profit empty', { takeProfit: '' }, 'take_profit_pct', null],
    ['take profit "0"', { takeProfit: '0' }, 'take_profit_pct', '0'],
    ['take profit "10"', { takeProfit: '10' }, 'take_profit_pct', '0.1'],
    ['stop loss "0.7"', { stopLoss: '0.7' }, 'stop_loss_pct', '0.007'],
    ['limit with an empty offset', { orderType: 'Limit', offset: '' }, 'order_type', { type: 'Limit', offset_pct: '0' }],
    ['stop with an offset', { orderType: 'Stop', offset: '0.5' }, 'order_type', { type: 'Stop', offset_pct: '0.005' }],
    ['market ignores the offset', { orderType: 'Market', offset: '3' }, 'order_type', { type: 'Market' }],
    ['lot size ""', { lotSize: '' }, 'lot_size', 100],
    ['lot size "0"', { lotSize: '0' }, 'lot_size', 100],
    ['lot size "abc"', { lotSize: 'abc' }, 'lot_size', 100],
    ['lot size "1"', { lotSize: '1' }, 'lot_size', 1],
    ['validity "0"', { orderValidityDays: '0' }, 'order_validity_days', 0],
    ['validity ""', { orderValidityDays: '' }, 'order_validity_days', 1],
    ['validity "x"', { orderValidityDays: 'x' }, 'order_validity_days', 1],
    ['validity "3"', { orderValidityDays: '3' }, 'order_validity_days', 3],
    ['a benchmark', { benchmarkId: 9 }, 'benchmark_instrument_id', 9],
    ['short selling', { allowShort: true }, 'allow_short', true],
    ['mode', { combiningMode: 'Any' }, 'strategy_composition',
      { strategies: [defaultStrategyParams('MovingAverageCross')], combining_mode: 'Any' }],
  ];
  it.each(cases)('%s', (_what, patch, member, expected) => {
    const request = buildRunRequest(form(patch), toyota) as unknown as Record<string, unknown>;
    expect(request[member]).toStrictEqual(expected);
  });
});

describe('the strategies sent', () => {
  it('sends a period held as its typed text as a number', () => {
    const strategies = [{ type: 'MovingAverageCross', short_period: '007', long_period: 30 }];
    expect(buildRunRequest(form({ strategies }), toyota)?.strategy_composition.strategies).toStrictEqual([
      { type: 'MovingAverageCross', short_period: 7, long_period: 30 },
    ]);
    // Thresholds stay the decimal texts they are.
    const rsi = [{ type: 'RsiReversal', period: 14, oversold: '30', overbought: '70' }];
    expect(buildRunRequest(form({ strategies: rsi }), toyota)?.strategy_composition.strategies).toStrictEqual(rsi);
  });
});

describe('periodic buying', () => {
  it('turns all-in into a fixed amount and leaves other sizing alone', () => {
    const periodic = [defaultStrategyParams('PeriodicBuy')];
    expect(withSizingRule(form({ strategies: periodic })).sizingType).toBe('FixedAmount');
    expect(withSizingRule(form({ strategies: periodic, sizingType: 'FixedShares' })).sizingType).toBe('FixedShares');
    expect(withSizingRule(form()).sizingType).toBe('AllIn');
  });

  // The composition edits one after the other, each applied through the rule as the page does, and the
  // sizing after each step.
  const periodic = defaultStrategyParams('PeriodicBuy');
  const cross = defaultStrategyParams('MovingAverageCross');
  const rsi = defaultStrategyParams('RsiReversal');
  type Step = { strategies?: typeof cross[]; choose?: 'AllIn' | 'FixedShares' | 'FixedAmount'; preset?: 'standard' };
  const journeys: [string, SetupForm['sizingType'], Step[], SetupForm['sizingType'][]][] = [
    ['periodic buy and back gives all-in back', 'AllIn', [{ strategies: [periodic] }, { strategies: [cross] }], ['FixedAmount', 'AllIn']],
    ['back only when no slot holds it', 'AllIn',
      [{ strategies: [cross, periodic] }, { strategies: [rsi, periodic] }, { strategies: [rsi] }], ['FixedAmount', 'FixedAmount', 'AllIn']],
    ['a sizing chosen meanwhile stays', 'AllIn',
      [{ strategies: [periodic] }, { choose: 'FixedShares' }, { strategies: [cross] }], ['FixedAmount', 'FixedShares', 'FixedShares']],
    ['the fixed amount chosen meanwhile stays', 'AllIn',
      [{ strategies: [periodic] }, { choose: 'FixedAmount' }, { strategies: [cross] }], ['FixedAmount', 'FixedAmount', 'FixedAmount']],
    ['fixed shares are never touched', 'FixedShares', [{ strategies: [periodic] }, { strategies: [cross] }], ['FixedShares', 'FixedShares']],
    ['twice in and out', 'AllIn',
      [{ strategies: [periodic] }, { strategies: [cross] }, { strategies: [periodic] }, { strategies: [cross] }],
      ['FixedAmount', 'AllIn', 'FixedAmount', 'AllIn']],
    ['a preset is a choice of its own', 'AllIn', [{ strategies: [periodic] }, { preset: 'standard' }], ['FixedAmount', 'AllIn']],
  ];
  it.each(journeys)('%s', (_label, sizingType, steps, expected) => {
    let current = form({ sizingType });
    const seen = steps.map((step) => {
      if (step.strategies) current = withSizingRule({ ...current, strategies: step.strategies });
      if (step.choose) current = chooseSizing(current, step.choose);
      if (step.preset) current = applyPreset(current, step.preset, 'JP');
      return current.sizingType;
    });
    expect(seen).toEqual(expected);
  });

  it('gives back the stored default all-in that arrived while periodic buy was chosen', () => {
    const opened = withSizingRule({ ...form({ sizingType: 'FixedShares' }), strategies: [periodic] });
    const settings: UserSettings = {
      default_commission_rate: '0.001', default_commission_minimum: '0', default_slippage_rate: '0.001',
      default_sizing_type: 'AllIn', default_fixed_shares: null, default_fixed_amount: null, default_initial_cash: '10000000',
      export_directory: null,
    };
    const withDefaults = applySettings(opened, settings, new Set());
    expect(withDefaults.sizingType).toBe('FixedAmount');
    expect(withSizingRule({ ...withDefaults, strategies: [cross] }).sizingType).toBe('AllIn');
  });
});

describe('the preview\'s data count', () => {
  const cases: [string, Parameters<typeof periodBarCount>[0], number | null][] = [
    ['no audit yet', null, null],
    ['the bars of a 21-bar period', { price_count: 21 }, 21],
    ['a period without bars', { price_count: 0 }, 0],
    ['a reply without the count', {} as { price_count: number }, null],
  ];
  it.each(cases)('%s', (_label, report, expected) => expect(periodBarCount(report)).toBe(expected));
});

const stored: Backtest = {
  id: 3, name: 'Stored', instrument_id: 7, status: 'Completed', from_date: '2023-01-04', to_date: '2023-12-29',
  strategy_type: 'MovingAverageCross',
  params_json: '{"strategies":[{"type":"MovingAverageCross","short_period":10,"long_period":30}],"combining_mode":"Any"}',
  initial_cash: '5000000', commission_json: '{"rate":"0.0005","minimum":"100"}', slippage_json: '{"rate":"0.002"}',
  engine_version: '1', lot_size: 100, order_validity_days: 2, tags: '', memo: '', is_favorite: false,
  adjustment_method: 'none', created_at: '2024-01-01T00:00:00', completed_at: null,
  position_sizing_json: '{"sizing_type":"FixedAmount","fixed_shares":null,"fixed_amount":"750000"}',
  take_profit_pct: '0.05', stop_loss_pct: '0.007', order_type_json: '{"type":"Limit","offset_pct":"0.005"}',
  allow_short: true,
};

describe('clone', () => {
  it('copies the definition, fractions as percentages, and names what it set', () => {
    const { form: cloned, set } = cloneIntoForm(initialSetupForm(), stored);
    expect(cloned).toMatchObject({
      fromDate: '2023-01-04', toDate: '2023-12-29', initialCash: '5000000',
      strategies: [{ type: 'MovingAverageCross', short_period: 10, long_period: 30 }], combiningMode: 'Any',
      commissionRate: '0.0005', commissionMinimum: '100', slippageRate: '0.002', lotSize: '100', orderValidityDays: '2',
      sizingType: 'FixedAmount', fixedAmount: '750000', allowShort: true, takeProfit: '5', stopLoss: '0.7',
      orderType: 'Limit', offset: '0.5', name: 'Stored', benchmarkId: null,
    });
    expect(set.has('commissionRate') && set.has('sizingType') && set.has('fixedAmount')).toBe(true);
    expect(set.has('fixedShares')).toBe(false);
    // Sent back, the offset travels as the stored fraction.
    expect(buildRunRequest(cloned, toyota)?.order_type).toStrictEqual({ type: 'Limit', offset_pct: '0.005' });
  });

  it('takes a single stored strategy object, or the defaults of an unparsable text', () => {
    const single = { ...stored, params_json: '{"type":"Breakout","entry_period":30,"exit_period":15}', strategy_type: 'Breakout' };
    expect(cloneIntoForm(initialSetupForm(), single).form.strategies).toStrictEqual([
      { type: 'Breakout', entry_period: 30, exit_period: 15 },
    ]);
    const broken = { ...stored, params_json: '{broken', strategy_type: 'Macd' };
    expect(cloneIntoForm(initialSetupForm(), broken).form.strategies).toStrictEqual([defaultStrategyParams('Macd')]);
    const unknown = { ...stored, params_json: '{broken', strategy_type: 'Combined' };
    expect(cloneIntoForm(initialSetupForm(), unknown).form.strategies).toStrictEqual(initialSetupForm().strategies);
  });

  it('ignores unreadable or empty cost texts', () => {
    const costs = { ...stored, commission_json: 'x', slippage_json: '{"rate":""}' };
    const { form: cloned, set } = cloneIntoForm(initialSetupForm(), costs);
    expect([cloned.commissionRate, cloned.slippageRate]).toEqual(['0.001', '0.001']);
    expect(set.has('commissionRate') || set.has('slippageRate')).toBe(false);
  });

  it('keeps the cloned fields when the stored settings arrive afterwards', () => {
    const { form: cloned, set } = cloneIntoForm(initialSetupForm(), stored);
    const settings: UserSettings = {
      default_commission_rate: '0.01', default_commission_minimum: '0', default_slippage_rate: '0.01',
      default_sizing_type: 'FixedShares', default_fixed_shares: 200, default_fixed_amount: '1', default_initial_cash: '1',
      export_directory: null,
    };
    const after = applySettings(cloned, settings, set);
    expect(after).toMatchObject({ commissionRate: '0.0005', slippageRate: '0.002', sizingType: 'FixedAmount', fixedAmount: '750000', initialCash: '5000000' });
    // A field the clone did not set takes the stored default.
    expect(after.fixedShares).toBe('200');
    // Without a clone every stored default applies.
    expect(applySettings(initialSetupForm(), settings, new Set())).toMatchObject({ commissionRate: '0.01', sizingType: 'FixedShares', fixedShares: '200' });
  });

  it('lists exactly the fields that differ, in order', () => {
    const { form: cloned } = cloneIntoForm(initialSetupForm(), stored);
    expect(cloneDifferences(stored, cloned, t)).toEqual([]);
    const changed = { ...cloned, lotSize: '1' };
    expect(cloneDifferences(stored, changed, t)).toEqual([{ label: t('backtest.cloneDiffLotSize'), from: '100', to: '1' }]);
    const more = { ...cloned, toDate: '2024-06-28', strategies: [defaultStrategyParams('Macd')], slippageRate: '0.003' };
    // Strategies read as the page names them, never as their identifiers.
    expect(cloneDifferences(stored, more, t).map((d) => [d.from, d.to])).toEqual([
      ['2023-12-29', '2024-06-28'], ['Moving Average Cross (10, 30)', 'MACD (12, 26, 9)'], ['0.002', '0.003'],
    ]);
  });

  it('lists no change where only the way a number is written differs', () => {
    const { form: cloned } = cloneIntoForm(initialSetupForm(), stored);
    const rewritten: SetupForm = {
      ...cloned, initialCash: '5000000.00', commissionRate: '0.00050', offset: '0.50', lotSize: '100', takeProfit: '5.0',
      strategies: [{ type: 'MovingAverageCross', short_period: '10', long_period: 30 }],
    };
    expect(cloneDifferences(stored, rewritten, t)).toEqual([]);
  });

  // [what, form change, label key, from, to]
  const changes: [string, Partial<SetupForm>, string, string, string][] = [
    ['the name', { name: 'Renamed' }, 'backtest.historyHeaderName', 'Stored', 'Renamed'],
    ['take profit cleared', { takeProfit: '' }, 'backtest.takeProfit', '5', '-'],
    ['stop loss', { stopLoss: '1' }, 'backtest.stopLoss', '0.7', '1'],
    ['short selling', { allowShort: false }, 'backtest.allowShort', 'Enabled', 'Disabled'],
    ['the order type', { orderType: 'Market' }, 'backtest.orderType', 'Limit 0.5%', 'Market'],
    ['the order offset', { offset: '1' }, 'backtest.orderType', 'Limit 0.5%', 'Limit 1%'],
    ['the sizing', { sizingType: 'FixedShares', fixedShares: '300' }, 'backtest.positionSizing', 'Fixed Amount 750000', 'Fixed Shares 300'],
    ['the fixed amount', { fixedAmount: '800000' }, 'backtest.positionSizing', 'Fixed Amount 750000', 'Fixed Amount 800000'],
    ['the minimum commission', { commissionMinimum: '0' }, 'backtest.commissionMin', '100', '0'],
    ['a cleared lot size', { lotSize: '' }, 'backtest.cloneDiffLotSize', '100', '-'],
    ['the validity of a limit order', { orderValidityDays: '5' }, 'backtest.cloneDiffOrderValidityDays', '2', '5'],
    ['a market order whose hidden validity changed', { orderType: 'Market', orderValidityDays: '5' }, 'backtest.orderType', 'Limit 0.5%', 'Market'],
  ];
  it.each(changes)('lists a change of %s with the page\'s label', (_what, patch, labelKey, from, to) => {
    const { form: cloned } = cloneIntoForm(initialSetupForm(), stored);
    expect(cloneDifferences(stored, { ...cloned, ...patch }, t)).toEqual([{ label: t(labelKey), from, to }]);
  });

  it('takes the stored benchmark and names it when the trader changes or drops it', () => {
    const topix: Instrument = { ...toyota, id: 9, code: '1306', name: 'TOPIX ETF' };
    const sony: Instrument = { ...toyota, id: 8, code: '6758', name: 'Sony' };
    const withBenchmark = { ...stored, benchmark_instrument_id: 9 };
    const { form: cloned } = cloneIntoForm(initialSetupForm(), withBenchmark);
    expect(cloned.benchmarkId).toBe(9);
    const all = { source: toyota, chosen: toyota, all: [toyota, topix, sony] };
    expect(cloneDifferences(withBenchmark, cloned, t, all)).toEqual([]);
    // [form's benchmark, from, to]
    const cases: [number | null, string, string][] = [
      [8, '1306 - TOPIX ETF', '6758 - Sony'],
      [null, '1306 - TOPIX ETF', 'None (no benchmark comparison)'],
      [42, '1306 - TOPIX ETF', '#42'],
    ];
    for (const [benchmarkId, from, to] of cases) {
      expect(cloneDifferences(withBenchmark, { ...cloned, benchmarkId }, t, all)).toEqual([{ label: t('backtest.benchmark'), from, to }]);
    }
    // A run stored without one clones without one, and a benchmark chosen afterwards is a change.
    expect(cloneIntoForm({ ...initialSetupForm(), benchmarkId: 9 }, stored).form.benchmarkId).toBeNull();
    expect(cloneDifferences(stored, { ...cloneIntoForm(initialSetupForm(), stored).form, benchmarkId: 9 }, t, all)).toEqual([
      { label: t('backtest.benchmark'), from: 'None (no benchmark comparison)', to: '1306 - TOPIX ETF' },
    ]);
  });

  it('lists the instrument when another one, or none, is chosen', () => {
    const { form: cloned } = cloneIntoForm(initialSetupForm(), stored);
    const other: Instrument = { ...toyota, id: 8, code: '6758', name: 'Sony' };
    expect(cloneDifferences(stored, cloned, t, { source: toyota, chosen: toyota })).toEqual([]);
    expect(cloneDifferences(stored, cloned, t, { source: toyota, chosen: other })).toEqual([
      { label: t('backtest.instrumentLabel'), from: '7203 - Toyota', to: '6758 - Sony' },
    ]);
    expect(cloneDifferences(stored, cloned, t, { source: toyota, chosen: null })).toEqual([
      { label: t('backtest.instrumentLabel'), from: '7203 - Toyota', to: 'Not selected' },
    ]);
  });

  it('compares the commission only when the stored rate is readable and non-empty', () => {
    const unreadable = { ...stored, commission_json: 'x' };
    const withForm = { ...cloneIntoForm(initialSetupForm(), stored).form, commissionRate: '0.5' };
    expect(cloneDifferences(unreadable, withForm, t).map((d) => d.from)).not.toContain('0.0005');
    expect(cloneDifferences(stored, withForm, t)).toEqual([{ label: t('backtest.cloneDiffCommissionRate'), from: '0.0005', to: '0.5' }]);
  });
});

describe('form helpers', () => {
  it('compares decimal texts by value', () => {
    expect(sameDecimal('10000000', '10000000.00')).toBe(true);
    expect(sameDecimal('.5', '0.50')).toBe(true);
    expect(sameDecimal('1e3', '1000')).toBe(true);
    expect(sameDecimal('0.1', '0.01')).toBe(false);
    expect(sameDecimal('', '0')).toBe(false);
  });

  it('shows an emptied initial capital as "-", not as 0', () => {
    expect(previewCash('¥', '')).toBe('-');
    expect(previewCash('¥', '  ')).toBe('-');
  });

  it('refuses equal or reversed dates', () => {
    expect(checkDateOrder('2024-01-01', '2024-01-01', t)).toBe(t('validation.dateRangeInvalid'));
    expect(checkDateOrder('2024-02-01', '2024-01-01', t)).toBe(t('validation.dateRangeInvalid'));
    expect(checkDateOrder('2024-01-01', '2024-01-02', t)).toBeNull();
  });

  it.each([
    ['', '2024-01-01'],
    ['2024-01-01', ''],
    ['', ''],
  ])('leaves a missing date (%j to %j) to the required check', (fromDate, toDate) => {
    expect(checkDateOrder(fromDate, toDate, t)).toBeNull();
  });

  it('rounds fixed shares down to the lot size', () => {
    expect(roundedDownShares('250', '100')).toBe(200);
    expect(roundedDownShares('200', '100')).toBeNull();
    expect(roundedDownShares('0', '100')).toBeNull();
    expect(roundedDownShares('7', '1')).toBeNull();
  });

  it('applies a preset with the lot size of the market', () => {
    const aggressive = applyPreset(form({ lotSize: '5' }), 'aggressive', 'US');
    expect(aggressive).toMatchObject({ takeProfit: '10', stopLoss: '', allowShort: true, sizingType: 'AllIn', lotSize: '1' });
    expect(aggressive.strategies).toStrictEqual([{ type: 'RsiReversal', period: 14, oversold: '30', overbought: '70' }]);
    expect(applyPreset(form({ lotSize: '5' }), 'conservative', null)).toMatchObject({ takeProfit: '3', stopLoss: '2', lotSize: '100' });
  });
});
