// The summary beside Run in both languages: every line the run is given, the sizing the periodic-buy
// rule imposed named as such, the costs with their minimum and the benchmark.
import { afterAll, describe, expect, it } from 'vitest';
import { i18n } from '../../i18n';
import { defaultStrategyParams } from '../../strategy/catalogue';
import { initialSetupForm, withSizingRule, type OrderKind, type SetupForm } from './setupForm';
import { summaryRows, type SummaryContext } from './setupSummary';

afterAll(() => i18n.changeLanguage('en'));

const toyota = { code: '7203', name: 'Toyota' };
const topix = { code: '1306', name: 'TOPIX ETF' };
const context: SummaryContext = { currency: '¥', instrument: toyota, benchmark: null };
const form = (patch: Partial<SetupForm> = {}): SetupForm => ({ ...initialSetupForm(), fromDate: '2024-01-04', toDate: '2024-12-30', ...patch });
const periodic = withSizingRule(form({ strategies: [defaultStrategyParams('PeriodicBuy')] }));

// [case, form, context, line's label key, English, Japanese]
const cases: [string, SetupForm, SummaryContext, string, string, string][] = [
  ['all-in', form(), context, 'backtest.summarySizing', 'All-In', '全額投入'],
  ['fixed shares', form({ sizingType: 'FixedShares', fixedShares: '300' }), context, 'backtest.summarySizing', 'Fixed Shares: 300 shares', '固定株数 300株'],
  ['fixed amount', form({ sizingType: 'FixedAmount', fixedAmount: '500000' }), context, 'backtest.summarySizing', 'Fixed Amount: ¥500,000', '固定金額 ¥500,000'],
  ['the amount periodic buy imposed', periodic, context, 'backtest.summarySizing',
    'Fixed Amount: ¥1,000,000 (set for Periodic Buy)', '固定金額 ¥1,000,000（定期買付のため）'],
  ['the lot size', form({ lotSize: '1' }), context, 'backtest.summaryUnit', '1 shares', '1株'],
  ['commission with its minimum', form({ commissionRate: '0.001', commissionMinimum: '100' }), context, 'backtest.summaryCommission',
    '0.1% (minimum ¥100)', '0.1%（最低 ¥100）'],
  ['commission in dollars', form({ commissionRate: '0.0025', commissionMinimum: '0' }), { ...context, currency: '$' }, 'backtest.summaryCommission',
    '0.25% (minimum $0.00)', '0.25%（最低 $0.00）'],
  ['slippage', form({ slippageRate: '0.002' }), context, 'backtest.summarySlippage', '0.2%', '0.2%'],
  ['validity of a limit order', form({ orderType: 'Limit', offset: '2', orderValidityDays: '5' }), context, 'backtest.summaryValidity', '5 days', '5日'],
  ['validity of a stop order', form({ orderType: 'Stop', offset: '1', orderValidityDays: '0' }), context, 'backtest.summaryValidity', '0 days', '0日'],
  ['the limit order with its offset', form({ orderType: 'Limit', offset: '2' }), context, 'backtest.summaryOrder', 'Limit 2%', '指値 2%'],
  ['short selling off', form(), context, 'backtest.summaryShort', 'Disabled', '無効'],
  ['short selling on', form({ allowShort: true }), context, 'backtest.summaryShort', 'Enabled', '有効'],
  ['no benchmark', form(), context, 'backtest.summaryBenchmark', 'None', 'なし'],
  ['a benchmark', form({ benchmarkId: 9 }), { ...context, benchmark: topix }, 'backtest.summaryBenchmark', '1306 - TOPIX ETF', '1306 - TOPIX ETF'],
];

describe('summary lines', () => {
  it.each(cases)('%s', async (_label, entry, given, key, english, japanese) => {
    await i18n.changeLanguage('en');
    expect(new Map(summaryRows(entry, given, i18n.t)).get(key)).toBe(english);
    await i18n.changeLanguage('ja');
    expect(new Map(summaryRows(entry, given, i18n.t)).get(key)).toBe(japanese);
  });

  // [order type, the lines in order]: the validity line only where the order waits for its price.
  const orders: [OrderKind, string[]][] = [
    ['Market', ['Instrument', 'Period', 'Strategy', 'Order', 'Capital', 'Sizing', 'Unit', 'Commission', 'Slippage', 'Short', 'TakeProfit', 'Benchmark']],
    ['Limit', ['Instrument', 'Period', 'Strategy', 'Order', 'Validity', 'Capital', 'Sizing', 'Unit', 'Commission', 'Slippage', 'Short', 'TakeProfit', 'Benchmark']],
    ['Stop', ['Instrument', 'Period', 'Strategy', 'Order', 'Validity', 'Capital', 'Sizing', 'Unit', 'Commission', 'Slippage', 'Short', 'TakeProfit', 'Benchmark']],
  ];
  it.each(orders)('lists the lines of a %s order in the order the run reads them', (orderType, expected) => {
    const keys = summaryRows(form({ takeProfit: '5', orderType, offset: '1' }), context, i18n.t).map(([key]) => key.replace('backtest.summary', ''));
    expect(keys).toEqual(expected);
  });
});
