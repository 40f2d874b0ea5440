import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n, MISSING_KEY_WARNING } from '../i18n';
import { compositionLabel, currencySymbol, numberLocale, sourceTypeLabel, statusLabel, strategyLabel } from './labels';
import {
  formatAmount,
  formatDecimal,
  formatDecimalChange,
  formatMoney,
  formatMoneyChange,
  formatPercent,
  formatPointChange,
  formatRate,
  formatShortPercent,
} from './numbers';
import { orderTypeTag, sizingTag, validityApplies } from './tags';

beforeEach(async () => {
  await i18n.changeLanguage('en');
});

describe('number formatters', () => {
  // [formatter, input, expected]
  const cases: [string, () => string, string][] = [
    ['formatPercent', () => formatPercent(0.1234), '+12.34%'],
    ['formatPercent', () => formatPercent(-0.05), '-5.00%'],
    ['formatPercent', () => formatPercent(0), '0.00%'],
    ['formatPercent', () => formatPercent(-0.00001), '0.00%'],
    ['formatPercent', () => formatPercent('0.5'), '+50.00%'],
    ['formatPercent', () => formatPercent(''), '0.00%'],
    ['formatPercent', () => formatPercent('abc'), 'abc'],
    ['formatShortPercent', () => formatShortPercent(0.05), '5'],
    ['formatShortPercent', () => formatShortPercent(0.125), '12.5'],
    ['formatShortPercent', () => formatShortPercent(0.1), '10'],
    ['formatShortPercent', () => formatShortPercent(0.07), '7'],
    ['formatShortPercent', () => formatShortPercent('0.005'), '0.5'],
    ['formatShortPercent', () => formatShortPercent('x'), 'x'],
    ['formatMoney', () => formatMoney(10000000), '¥10,000,000'],
    ['formatMoney', () => formatMoney(1234.5, '$'), '$1,234.50'],
    ['formatMoney', () => formatMoney(''), '¥0'],
    ['formatMoney', () => formatMoney(-1234), '-¥1,234'],
    ['formatMoney', () => formatMoney(-1234.5, '$'), '-$1,234.50'],
    ['formatMoney', () => formatMoney('131347.195', '$'), '$131,347.20'],
    ['formatMoney', () => formatMoney('1234.56789'), '¥1,235'],
    ['formatMoney', () => formatMoney('-0.004', '$'), '$0.00'],
    ['formatMoney', () => formatMoney('-0.4'), '¥0'],
    ['formatMoney', () => formatMoney('1e21', '$'), '$1,000,000,000,000,000,000,000.00'],
    ['formatAmount', () => formatAmount('-2500.5', '$'), '-2,500.50'],
    ['formatAmount', () => formatAmount('12345.678'), '12,346'],
    ['formatMoney', () => formatMoney('n/a'), 'n/a'],
    ['formatDecimal', () => formatDecimal(1.23456), '1.23'],
    ['formatDecimal', () => formatDecimal(2), '2.00'],
    ['formatDecimal', () => formatDecimal(9999), '9999.00'],
    ['formatDecimal', () => formatDecimal('1.5', 3), '1.500'],
    ['formatDecimal', () => formatDecimal('bad'), 'bad'],
    // A rate has no sign; a change has one unless it reads as zero.
    ['formatRate', () => formatRate(0.4), '40.00%'],
    ['formatRate', () => formatRate('1'), '100.00%'],
    ['formatRate', () => formatRate(-0.00001), '0.00%'],
    ['formatRate', () => formatRate('x'), 'x'],
    ['formatPointChange', () => formatPointChange(0.0125), '+1.25'],
    ['formatPointChange', () => formatPointChange(-0.004), '-0.40'],
    ['formatPointChange', () => formatPointChange(1.5e-8), '0.00'],
    ['formatPointChange', () => formatPointChange(-1.5e-8), '0.00'],
    ['formatPointChange', () => formatPointChange(-0.00005), '-0.01'],
    ['formatDecimalChange', () => formatDecimalChange(0.5), '+0.50'],
    ['formatDecimalChange', () => formatDecimalChange(-8, 0), '-8'],
    ['formatDecimalChange', () => formatDecimalChange(-0.001), '0.00'],
    ['formatMoneyChange', () => formatMoneyChange(2000), '+¥2,000'],
    ['formatMoneyChange', () => formatMoneyChange(-1.5, '$'), '-$1.50'],
    ['formatMoneyChange', () => formatMoneyChange(-0.4), '¥0'],
    ['formatMoneyChange', () => formatMoneyChange(0.004, '$'), '$0.00'],
  ];
  it.each(cases)('%s: %s', (_name, format, expected) => {
    expect(format()).toBe(expected);
  });

  it('groups money the same way in Japanese', async () => {
    await i18n.changeLanguage('ja');
    expect(numberLocale()).toBe('ja-JP');
    expect(formatMoney(10000000)).toBe('¥10,000,000');
    expect(formatMoney(-1234)).toBe('-¥1,234');
  });
});

describe('labels', () => {
  let warnings: string[];
  beforeEach(() => {
    warnings = [];
    vi.spyOn(console, 'warn').mockImplementation((message: string) => void warnings.push(message));
  });
  afterEach(() => vi.restoreAllMocks());

  it('shows the text of a known identifier in the current language', async () => {
    expect(strategyLabel('MovingAverageCross')).toBe('Moving Average Cross');
    expect(statusLabel('Completed')).toBe('Completed');
    expect(sourceTypeLabel('sbi_hyper_sbi2')).toBe(sourceTypeLabel('SbiHyperSbi2'));
    await i18n.changeLanguage('ja');
    expect(strategyLabel('Macd')).toBe('MACD');
    expect(statusLabel('Cancelled')).toBe('中止');
    expect(warnings).toEqual([]);
  });

  it('shows an identifier without a text unchanged and warns about the full key', () => {
    expect(strategyLabel('Combined')).toBe('Combined');
    expect(warnings).toEqual([`${MISSING_KEY_WARNING}strategy.Combined`]);
  });

  // [strategy_type, params_json, expected]
  const compositions: [string, string | null, string][] = [
    ['Combined', '{"strategies":[{"type":"Macd"},{"type":"BuyAndHold"}],"combining_mode":"Any"}', 'MACD + Buy & Hold'],
    ['Macd', '{"strategies":[],"combining_mode":"Any"}', ''],
    ['Macd', 'not json', 'MACD'],
    ['Macd', '[1,2]', 'MACD'],
    ['Macd', '{"strategies":"Macd"}', 'MACD'],
    ['Macd', null, 'MACD'],
  ];
  it.each(compositions)('compositionLabel(%s, %s)', (strategyType, paramsJson, expected) => {
    expect(compositionLabel(strategyType, paramsJson)).toBe(expected);
  });

  it('gives "$" only for the exact code US', () => {
    expect([currencySymbol('US'), currencySymbol('JP'), currencySymbol('us'), currencySymbol(null)]).toEqual(['$', '¥', '¥', '¥']);
  });
});

describe('run tags', () => {
  // [position_sizing_json, market_code, expected]
  const sizing: [string | null, string | null, string][] = [
    ['{"sizing_type":"FixedShares","fixed_shares":150,"fixed_amount":null}', null, 'Fixed 150 shares'],
    ['{"sizing_type":"FixedAmount","fixed_shares":null,"fixed_amount":"500000"}', 'US', 'Fixed $500,000.00'],
    ['{"sizing_type":"FixedAmount","fixed_shares":null,"fixed_amount":"500000"}', null, 'Fixed ¥500,000'],
    ['{"sizing_type":"FixedAmount","fixed_shares":null,"fixed_amount":null}', null, 'All-In'],
    ['{"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null}', null, 'All-In'],
    ['{broken', null, 'All-In'],
    [null, null, 'All-In'],
  ];
  it.each(sizing)('sizingTag(%s, %s)', (json, market, expected) => {
    expect(sizingTag(json, market)).toBe(expected);
  });

  // [order_type_json, expected]
  const orders: [string | null, string | null][] = [
    ['{"type":"Limit","offset_pct":"0.005"}', 'Limit 0.5%'],
    ['{"type":"Stop","offset_pct":"0.02"}', 'Stop 2%'],
    ['{"type":"Market"}', null],
    ['{"type":"Limit"}', null],
    ['{"type":"Limit","offset_pct":null}', null],
    ['not json', null],
    [null, null],
  ];
  it.each(orders)('orderTypeTag(%s)', (json, expected) => {
    expect(orderTypeTag(json)).toBe(expected);
  });

  // [order_type_json, whether the validity days apply]
  const validity: [string | null, boolean][] = [
    ['{"type":"Limit","offset_pct":"0.005"}', true],
    ['{"type":"Stop","offset_pct":"0.02"}', true],
    ['{"type":"Market"}', false],
    ['{"type":"market"}', false],
    ['not json', false],
    [null, false],
  ];
  it.each(validity)('validityApplies(%s) is %s', (json, expected) => {
    expect(validityApplies(json)).toBe(expected);
  });
});
