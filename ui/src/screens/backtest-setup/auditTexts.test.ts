// The audit's findings as the panel reads them in both languages: the key in the "audit" group, a
// suspected split's variant by its kind, and the values filled in.
import { afterAll, describe, expect, it } from 'vitest';
import type { AuditFinding } from '../../api/types';
import { i18n } from '../../i18n';
import { findingLookup } from './auditTexts';

const finding = (message_key: string, params: Record<string, string>): AuditFinding =>
  ({ severity: 'Warning', category: 'data', message_key, params });

const SPLIT = { date: '2016-04-01', previousDate: '2016-03-31', change: '0.20', kind: 'split', wholeRatio: '5' };
const REVERSE = { date: '2012-10-01', previousDate: '2012-09-28', change: '2.00', kind: 'reverse_split', wholeRatio: '2' };
const COVERAGE = { coveredDays: '120', rawDays: '250' };

afterAll(() => i18n.changeLanguage('en'));

// [case, finding, English, Japanese]
const cases: [string, AuditFinding, string, string][] = [
  ['a split', finding('audit.suspectedSplit', SPLIT),
    '2016-04-01: close x0.20 from 2016-03-31, a 1:5 split without a corporate action? The run reads it as a price move',
    '2016-04-01: 終値が2016-03-31の0.20倍です。1株を5株にする株式分割が未登録ではありませんか？このままでは値動きとして計算されます'],
  ['a reverse split', finding('audit.suspectedSplit', REVERSE),
    '2012-10-01: close x2.00 from 2012-09-28, a 2:1 reverse split without a corporate action? The run reads it as a price move',
    '2012-10-01: 終値が2012-09-28の2.00倍です。2株を1株にする株式併合が未登録ではありませんか？このままでは値動きとして計算されます'],
  ['the key without its group', finding('suspectedSplit', SPLIT),
    '2016-04-01: close x0.20 from 2016-03-31, a 1:5 split without a corporate action? The run reads it as a price move',
    '2016-04-01: 終値が2016-03-31の0.20倍です。1株を5株にする株式分割が未登録ではありませんか？このままでは値動きとして計算されます'],
  ['a kind the tables do not know', finding('audit.suspectedSplit', { ...SPLIT, kind: 'merger' }),
    '2016-04-01: close x0.20 from 2016-03-31, a corporate action not registered?',
    '2016-04-01: 終値が2016-03-31の0.20倍です。コーポレートアクションが登録されていないのではありませんか？'],
  ['part coverage', finding('audit.partialAdjustedCoverage', COVERAGE),
    "Adjusted prices cover only 120 of the period's 250 days, so this run reads unadjusted prices",
    '期間内の250日のうち調整後価格があるのは120日だけのため、この実行は未調整の価格を使います'],
  ['part coverage, key without its group', finding('partialAdjustedCoverage', COVERAGE),
    "Adjusted prices cover only 120 of the period's 250 days, so this run reads unadjusted prices",
    '期間内の250日のうち調整後価格があるのは120日だけのため、この実行は未調整の価格を使います'],
  ['a period beyond the data', finding('audit.periodBeyondData', { firstDay: '2006-01-04', lastDay: '2024-12-30' }),
    "The period reaches beyond the data: this instrument's prices run from 2006-01-04 to 2024-12-30",
    '期間がデータの範囲を超えています。この銘柄のデータは2006-01-04から2024-12-30までです'],
  ['closes at zero', finding('audit.pricesAtZero', { date: '2024-01-04', close: '0', count: '60' }),
    "60 days close at zero or below (the first on 2024-01-04): no order fills at such a price. Check whether adjusted prices rounded to zero and the corporate actions' ratios",
    '終値が0以下の日が60日あります（最初は2024-01-04）。その価格では約定しません。調整後価格が0に丸められていないか、コーポレートアクションの比率を確認してください'],
  ['closes below the tick', finding('audit.pricesBelowTick', { date: '2024-01-04', close: '0.000000000000000002', count: '60', tick: '0.0001' }),
    "60 days close below the smallest tick 0.0001 (the first on 2024-01-04 at 0.000000000000000002): too small a price to count the shares, so no trade is made. Check the corporate actions' ratios",
    '終値が最小の呼値0.0001を下回る日が60日あります（最初は2024-01-04の0.000000000000000002）。株数を数えられないため売買できません。コーポレートアクションの比率を確認してください'],
  ['cash short of one lot', finding('audit.cashBelowOneLot', { lot_size: '100', date: '2024-01-04', close: '2500', initial_cash: '200000' }),
    "Initial capital 200000 cannot buy one lot (100 shares) at the period's first close 2500 (2024-01-04): the run may make no trade",
    '初期資金200000では、期間最初の終値2500（2024-01-04）で1ロット（100株）も買えません。このままでは取引が発生しない可能性があります'],
  ['an earlier finding, unchanged', finding('audit.lowDataCount', { price_count: '120', min_bars: '100' }),
    'Low data count (120 bars / recommended 100+)', 'データ本数が少なめです (120本 / 推奨100本以上)'],
];

describe('finding texts', () => {
  it.each(cases)('%s', async (_label, entry, english, japanese) => {
    const { key, values } = findingLookup(entry);
    await i18n.changeLanguage('en');
    expect(i18n.t(key, values)).toBe(english);
    await i18n.changeLanguage('ja');
    expect(i18n.t(key, values)).toBe(japanese);
  });

  it('leaves the finding\'s own values as they came', () => {
    const entry = finding('audit.suspectedSplit', SPLIT);
    findingLookup(entry);
    expect(entry.params).toEqual(SPLIT);
  });
});
