// The diagnosis warnings as a trader reads them: suspected splits and reverse splits, a file far from
// the stored closes, adjusted closes on only part of the stored days; what the adjusted-prices row
// says; and that any of them takes away the "no issues" note.
import { afterAll, describe, expect, it } from 'vitest';
import type { ImportResult } from '../../api/types';
import { i18n } from '../../i18n';
import { adjustedPricesText, diagnosisIsClean, diagnosisWarnings } from './diagnosisWarnings';

const CLEAN: ImportResult = {
  instrument_id: 1, instrument_code: '7203', source_type: 'sbi_hyper_sbi2', row_count: 30, warnings: [],
  detected_format: 'HYPER SBI 2', date_range: ['2016-03-01', '2016-04-12'], has_adjusted_prices: false,
  gap_count: 0, gap_details: [], ohlc_warnings: [], estimated_market: 'JP',
};
const SPLIT = {
  date: '2016-04-01', previous_date: '2016-03-31', previous_close: '11465', close: '2311', change: '0.20',
  kind: 'split', whole_ratio: 5,
} as const;
const REVERSE = {
  date: '2012-10-01', previous_date: '2012-09-28', previous_close: '41', close: '82', change: '2.00',
  kind: 'reverse_split', whole_ratio: 2,
} as const;
const DISTANT = { file_date: '2015-12-30', file_close: '2290', stored_date: '2016-01-04', stored_close: '11480' };
const COVERAGE = { covered_days: 250, raw_days: 270 };

const lines = (summary: ImportResult) => diagnosisWarnings(summary).map((ref) => i18n.t(ref.key, ref.values));

afterAll(() => i18n.changeLanguage('en'));

describe('the warnings in English, in the order shown', () => {
  // [case, the reply's additions, the lines]
  const cases: [string, Partial<ImportResult>, string[]][] = [
    ['nothing to warn of', {}, []],
    ['a split', { split_suspects: [SPLIT] }, ['2016-04-01: close x0.20, a 1:5 split without a corporate action?']],
    ['a reverse split', { split_suspects: [REVERSE] }, ['2012-10-01: close x2.00, a 2:1 reverse split without a corporate action?']],
    ['a close far from the stored ones', { distant_close: DISTANT }, [
      'The file shares no day with the stored prices, and its close on 2015-12-30 (2290) is far from the stored close ' +
        "on 2016-01-04 (11480). Is this another stock's file, or prices adjusted differently?",
    ]],
    ['adjusted closes on part of the days', { adjusted_coverage: COVERAGE }, [
      'Adjusted closes cover 250 of 270 stored days. A backtest whose period takes in any of the other days reads ' +
        'unadjusted prices for the whole period, so splits and dividends are not accounted for. Import a file with ' +
        'adjusted closes for the whole history to fix this.',
    ]],
  ];
  it.each(cases)('%s', async (_label, extra, expected) => {
    await i18n.changeLanguage('en');
    expect(lines({ ...CLEAN, ...extra })).toEqual(expected);
  });

  it('puts the coverage first, then the distant close, then the splits in the reply\'s order', () => {
    const all = { ...CLEAN, split_suspects: [REVERSE, SPLIT], distant_close: DISTANT, adjusted_coverage: COVERAGE };
    expect(diagnosisWarnings(all).map((ref) => [ref.key, ref.values.date ?? ''])).toEqual([
      ['import.diagnosisAdjustedCoverage', ''],
      ['import.diagnosisDistantClose', ''],
      ['import.diagnosisReverseSplitSuspect', '2012-10-01'],
      ['import.diagnosisSplitSuspect', '2016-04-01'],
    ]);
  });
});

describe('the warnings in Japanese', () => {
  it('names the split and the reverse split as a Japanese trader says them', async () => {
    await i18n.changeLanguage('ja');
    expect(lines({ ...CLEAN, split_suspects: [SPLIT, REVERSE], adjusted_coverage: COVERAGE })).toEqual([
      '調整後終値があるのは保存済みの270日のうち250日だけです。残りの日を1日でも含む期間のバックテストは、' +
        '期間全体で未調整の価格を使うため、株式分割や配当が反映されません。全期間の調整後終値を含むファイルをインポートすると解消します。',
      '2016-04-01: 終値が前日の0.20倍です。1株を5株にする株式分割がコーポレートアクションに登録されていないのではありませんか？',
      '2012-10-01: 終値が前日の2.00倍です。2株を1株にする株式併合がコーポレートアクションに登録されていないのではありませんか？',
    ]);
    expect(lines({ ...CLEAN, distant_close: DISTANT })[0]).toContain('2015-12-30の終値 2290 が保存済みの2016-01-04の終値 11480');
  });
});

describe('the adjusted-prices row', () => {
  // [case, has_adjusted_prices, adjusted_coverage, English text]
  const cases: [string, boolean, ImportResult['adjusted_coverage'], string][] = [
    ['a file with adjusted closes', true, undefined, 'Yes'],
    ['a file with them over a history partly without', true, COVERAGE, 'Yes'],
    ['a file without, nothing kept', false, undefined, 'No'],
    ['a file without, on a history that keeps some', false, COVERAGE,
      'Not in this file (250 of 270 stored days have adjusted closes)'],
    ['a file without, none kept on any day', false, { covered_days: 0, raw_days: 270 }, 'No'],
  ];
  it.each(cases)('%s -> %s', async (_label, has, coverage, expected) => {
    await i18n.changeLanguage('en');
    const ref = adjustedPricesText({ ...CLEAN, has_adjusted_prices: has, adjusted_coverage: coverage });
    expect(i18n.t(ref.key, ref.values)).toBe(expected);
  });
});

describe('"no issues"', () => {
  // [case, the reply's additions, clean]
  const cases: [string, Partial<ImportResult>, boolean][] = [
    ['nothing found', {}, true],
    ['an empty split list', { split_suspects: [] }, true],
    ['a suspected split', { split_suspects: [SPLIT] }, false],
    ['a distant close', { distant_close: DISTANT }, false],
    ['part coverage', { adjusted_coverage: COVERAGE }, false],
    ['a gap', { gap_count: 1, gap_details: ['2016-03-10 - 2016-03-20'] }, false],
    ['an OHLC warning', { ohlc_warnings: ['Row 3: high below low'] }, false],
    ['a repeated date', { repeated_date_count: 2 }, false],
  ];
  it.each(cases)('%s -> %s', (_label, extra, clean) => {
    expect(diagnosisIsClean({ ...CLEAN, ...extra })).toBe(clean);
  });
});
