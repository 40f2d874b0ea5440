import { beforeAll, describe, expect, it } from 'vitest';
import type { Backtest, Instrument, UserSettings } from '../../api/types';
import { i18n } from '../../i18n';
import { defaultStrategyParams } from '../../strategy/catalogue';
import { fractionToPercent, percentToFraction } from './percentText';
import {
  applyPreset,
  applySettings,
  buildRunRequest,
  checkDateOrder,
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
      name: '7203_MovingAverageCross_2024-01-04',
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

  it('joins the types of a composition in the generated name and keeps a typed name trimmed', () => {
    const strategies = [defaultStrategyParams('Macd'), defaultStrategyParams('RsiReversal')];
    expect(buildRunRequest(form({ strategies }), toyota)?.name).toBe('7203_Macd+RsiReversal_2024-01-04');
    expect(buildRunRequest(form({ name: '  My run ' }), toyota)?.name).toBe('My run');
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

describe('periodic buying', () => {
  it('turns all-in into a fixed amount and leaves other sizing alone', () => {
    const periodic = [defaultStrategyParams('PeriodicBuy')];
    expect(withSizingRule(form({ strategies: periodic })).sizingType).toBe('FixedAmount');
    expect(withSizingRule(form({ strategies: periodic, sizingType: 'FixedShares' })).sizingType).toBe('FixedShares');
    expect(withSizingRule(form()).sizingType).toBe('AllIn');
  });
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
      orderType: 'Limit', offset: '0.5', name: '', benchmarkId: null,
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
    expect(cloneDifferences(stored, more, t).map((d) => [d.from, d.to])).toEqual([
      ['2023-12-29', '2024-06-28'], ['MovingAverageCross', 'Macd'], ['0.002', '0.003'],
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
  it('refuses equal or reversed dates', () => {
    expect(checkDateOrder('2024-01-01', '2024-01-01', t)).toBe(t('validation.dateRangeInvalid'));
    expect(checkDateOrder('2024-02-01', '2024-01-01', t)).toBe(t('validation.dateRangeInvalid'));
    expect(checkDateOrder('2024-01-01', '2024-01-02', t)).toBeNull();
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
