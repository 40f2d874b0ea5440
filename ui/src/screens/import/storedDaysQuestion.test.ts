// The question an import stops at: which replies are one, and what it says in both languages for
// another stock's file, a restated history with and without the corporate actions the file already
// includes, a portal file whose adjusted closes include registered splits, what going on deletes and
// stores, and the line a confirmed import adds to the outcome.
import { afterAll, describe, expect, it } from 'vitest';
import type { ImportConflict, ImportReply, ImportResult } from '../../api/types';
import { i18n } from '../../i18n';
import { isConflict, questionTexts, removedActionsText, type TextRef } from './storedDaysQuestion';

const RESULT: ImportResult = {
  instrument_id: 3, instrument_code: 'ORCL', source_type: 'yahoo_finance_us', row_count: 20, warnings: [],
  detected_format: 'Yahoo Finance (US)', date_range: ['2024-01-02', '2024-01-29'], has_adjusted_prices: true,
  gap_count: 0, gap_details: [], ohlc_warnings: [], estimated_market: 'US',
};

const OTHER_SERIES: ImportConflict = {
  kind: 'other_series', instrument_code: '7203', shared_days: 3774, first_shared_date: '1999-01-22',
  stored_close: '12.34', file_close: '0.41', ratio: '0.0332', changed_until: null, held_actions: [],
  stored_days: 3774, stored_from: '1999-01-22', stored_to: '2014-01-10',
  file_days: 5000, file_from: '1999-01-22', file_to: '2018-12-28',
};
const RESTATED: ImportConflict = {
  kind: 'restated', instrument_code: 'ORCL', shared_days: 250, first_shared_date: '2015-04-01',
  stored_close: '11465', file_close: '2293', ratio: '0.2000', changed_until: '2016-03-31', held_actions: [],
};
// A portal file with adjusted closes whose top-up already includes the split entered by hand.
const HOLDS: ImportConflict = {
  kind: 'holds_actions', instrument_code: '4502', shared_days: 20, first_shared_date: '2016-03-28',
  stored_close: '10075', file_close: '10075', ratio: '1.000', changed_until: null,
  held_actions: [{ id: 1, action_type: 'split', effective_date: '2016-04-01', ratio: '5' }],
  stored_days: 60, stored_from: '2016-02-01', stored_to: '2016-04-22', file_days: 40, file_from: '2016-03-28', file_to: '2016-05-20',
};
const SPLIT = { id: 7, action_type: 'split', effective_date: '2016-04-01', ratio: '5' } as const;
const REVERSE = { id: 8, action_type: 'reverse_split', effective_date: '2012-10-01', ratio: '0.1' } as const;

const text = (ref: TextRef) => i18n.t(ref.key, ref.values);

// Everything the question shows, in reading order, in the current language.
function shown(conflict: ImportConflict): string[] {
  const texts = questionTexts(conflict);
  return [
    text(texts.title),
    text(texts.finding),
    ...(texts.heldNote ? [text(texts.heldNote)] : []),
    ...texts.heldActions.map((line) => i18n.t(line.key, { ...line.values, kind: i18n.t(line.kindKey) })),
    text(texts.replaceEffect),
    text(texts.replace),
  ];
}

afterAll(() => i18n.changeLanguage('en'));

describe('which reply is a question', () => {
  const cases: [string, ImportReply, boolean][] = [
    ['the conflict object', { conflict: OTHER_SERIES }, true],
    ['an import result', RESULT, false],
    ['a result that removed actions', { ...RESULT, removed_action_count: 1 }, false],
  ];
  it.each(cases)('%s -> %s', (_label, reply, expected) => {
    expect(isConflict(reply)).toBe(expected);
  });
});

describe('the question in English', () => {
  // [case, conflict, the texts shown in order]
  const cases: [string, ImportConflict, string[]][] = [
    ['another stock under the code', OTHER_SERIES, [
      'This file does not look like the prices of 7203',
      "The file's closes differ from the stored closes of 7203 on 3774 shared days, with no steady proportion " +
        'between them (first shared day 1999-01-22: stored 12.34, file 0.41; typical ratio 0.0332). ' +
        "This looks like another stock's file under this code.",
      'Replace deletes all 3774 stored days of 7203 (1999-01-22 to 2014-01-10) and stores the file\'s 5000 days (1999-01-22 to 2018-12-28) in their place.',
      'Replace the stored days',
    ]],
    ['restated, no registered action', RESTATED, [
      'This file is adjusted differently from the stored prices of ORCL',
      "On the days up to 2016-03-31, the file's closes stand at 0.2000 times the stored closes: the same stock, " +
        'adjusted differently (for example, downloaded again after a split).',
      "Replace deletes every stored day of ORCL and stores the file's days in their place.",
      'Replace the stored days',
    ]],
    ['restated over every shared day', { ...RESTATED, changed_until: null }, [
      'This file is adjusted differently from the stored prices of ORCL',
      "On the 250 shared days, the file's closes stand at 0.2000 times the stored closes: the same stock, " +
        'adjusted differently (for example, downloaded again after a split).',
      "Replace deletes every stored day of ORCL and stores the file's days in their place.",
      'Replace the stored days',
    ]],
    ['restated, the one split the file includes', { ...RESTATED, held_actions: [SPLIT] }, [
      'This file is adjusted differently from the stored prices of ORCL',
      "On the days up to 2016-03-31, the file's closes stand at 0.2000 times the stored closes: the same stock, " +
        'adjusted differently (for example, downloaded again after a split).',
      'The file is already adjusted for these registered corporate actions, which would otherwise be applied twice. ' +
        'Replacing also removes them:',
      '2016-04-01: Stock Split (ratio 5)',
      "Replace deletes every stored day of ORCL and stores the file's days in their place.",
      'Replace the stored days and remove the 1 corporate action',
    ]],
    ['restated, two actions, one without a ratio', {
      ...RESTATED,
      held_actions: [REVERSE, { id: 9, action_type: 'split', effective_date: '2016-04-01', ratio: null }],
    }, [
      'This file is adjusted differently from the stored prices of ORCL',
      "On the days up to 2016-03-31, the file's closes stand at 0.2000 times the stored closes: the same stock, " +
        'adjusted differently (for example, downloaded again after a split).',
      'The file is already adjusted for these registered corporate actions, which would otherwise be applied twice. ' +
        'Replacing also removes them:',
      '2012-10-01: Reverse Split (ratio 0.1)',
      '2016-04-01: Stock Split',
      "Replace deletes every stored day of ORCL and stores the file's days in their place.",
      'Replace the stored days and remove the 2 corporate actions',
    ]],
    ['a portal file whose adjusted closes include the registered split', HOLDS, [
      'This file is already adjusted for registered corporate actions of 4502',
      "The file's adjusted closes already leave out the price steps of these registered corporate actions; applied " +
        'again, they would adjust its prices a second time:',
      '2016-04-01: Stock Split (ratio 5)',
      "Going on removes them and adds the file's 40 days (2016-03-28 to 2016-05-20) to the stored prices as a normal " +
        'import does.',
      'Import and remove the 1 corporate action',
    ]],
    ['the same, two actions, no file range, sharing no day', {
      ...HOLDS, shared_days: 0, first_shared_date: null, stored_close: null, file_close: null,
      held_actions: [SPLIT, REVERSE], file_days: undefined, file_from: undefined, file_to: undefined,
    }, [
      'This file is already adjusted for registered corporate actions of 4502',
      "The file's adjusted closes already leave out the price steps of these registered corporate actions; applied " +
        'again, they would adjust its prices a second time:',
      '2016-04-01: Stock Split (ratio 5)',
      '2012-10-01: Reverse Split (ratio 0.1)',
      "Going on removes them and adds the file's days to the stored prices as a normal import does.",
      'Import and remove the 2 corporate actions',
    ]],
    ['another stock never lists actions, even if some came', { ...OTHER_SERIES, held_actions: [SPLIT] }, [
      'This file does not look like the prices of 7203',
      "The file's closes differ from the stored closes of 7203 on 3774 shared days, with no steady proportion " +
        'between them (first shared day 1999-01-22: stored 12.34, file 0.41; typical ratio 0.0332). ' +
        "This looks like another stock's file under this code.",
      'Replace deletes all 3774 stored days of 7203 (1999-01-22 to 2014-01-10) and stores the file\'s 5000 days (1999-01-22 to 2018-12-28) in their place.',
      'Replace the stored days',
    ]],
  ];
  it.each(cases)('%s', async (_label, conflict, expected) => {
    await i18n.changeLanguage('en');
    expect(shown(conflict)).toEqual(expected);
  });
});

describe('what Replace says it deletes', () => {
  // [case, the reply's series fields, English line]
  const cases: [string, Partial<ImportConflict>, string][] = [
    ['both series with their ranges', { stored_days: 60, stored_from: '2016-02-01', stored_to: '2016-04-22',
      file_days: 80, file_from: '2016-02-01', file_to: '2016-05-20' },
    "Replace deletes all 60 stored days of ORCL (2016-02-01 to 2016-04-22) and stores the file's 80 days " +
      '(2016-02-01 to 2016-05-20) in their place.'],
    ['none of them', {}, "Replace deletes every stored day of ORCL and stores the file's days in their place."],
    ['a range without its first day', { stored_days: 60, stored_from: null, stored_to: '2016-04-22',
      file_days: 80, file_from: '2016-02-01', file_to: '2016-05-20' },
    "Replace deletes every stored day of ORCL and stores the file's days in their place."],
  ];
  it.each(cases)('%s', async (_label, series, expected) => {
    await i18n.changeLanguage('en');
    expect(text(questionTexts({ ...RESTATED, ...series }).replaceEffect)).toBe(expected);
  });
});

describe('the question in Japanese', () => {
  it('gives every number of another stock\'s file and the plain Replace', async () => {
    await i18n.changeLanguage('ja');
    expect(shown(OTHER_SERIES)).toEqual([
      'このファイルは7203の価格ではないようです',
      'ファイルの終値は、保存済みの7203の終値と共通する3774日で食い違い、一定の比率もありません' +
        '（最初の共通日 1999-01-22: 保存済み 12.34、ファイル 0.41、代表的な比率 0.0332）。' +
        'このコードで別の銘柄のファイルを取り込もうとしている可能性があります。',
      '置き換えると、保存済みの7203の3774日分（1999-01-22〜2014-01-10）をすべて削除し、' +
        '代わりにファイルの5000日分（1999-01-22〜2018-12-28）を保存します。',
      '保存済みの日を置き換える',
    ]);
  });

  it('says that going on with a file that includes the split merges it', async () => {
    await i18n.changeLanguage('ja');
    expect(shown(HOLDS)).toEqual([
      'このファイルは4502の登録済みコーポレートアクションを反映済みです',
      'ファイルの調整後終値には、次の登録済みコーポレートアクションによる価格の変化がすでに反映されています。登録を残すと二重に調整されます。',
      '2016-04-01: 株式分割（比率 5）',
      '続けると、これらの登録を削除し、ファイルの40日分（2016-03-28〜2016-05-20）を通常のインポートと同じように保存済みの価格に加えます。',
      'インポートしてコーポレートアクション1件を削除する',
    ]);
  });

  it('lists the held actions by their Japanese kinds and counts them on the button', async () => {
    await i18n.changeLanguage('ja');
    const lines = shown({ ...RESTATED, held_actions: [SPLIT, REVERSE] });
    expect(lines[1]).toBe(
      '2016-03-31までの日について、ファイルの終値は保存済みの終値の0.2000倍です。' +
        '同じ銘柄を別の方法で調整した価格です（株式分割の後にダウンロードし直したファイルなど）。',
    );
    expect(lines.slice(3)).toEqual([
      '2016-04-01: 株式分割（比率 5）',
      '2012-10-01: 株式併合（比率 0.1）',
      '置き換えると、保存済みのORCLの価格をすべて削除し、代わりにファイルの内容を保存します。',
      '保存済みの日を置き換え、コーポレートアクション2件を削除する',
    ]);
    expect(text(questionTexts({ ...RESTATED, held_actions: [SPLIT] }).replace)).toBe(
      '保存済みの日を置き換え、コーポレートアクション1件を削除する',
    );
  });
});

describe('the outcome of a confirmed replacement', () => {
  // [removed_action_count, English line or null]
  const cases: [number | undefined, string | null][] = [
    [undefined, null],
    [0, null],
    [1, 'Removed the 1 corporate action the file was already adjusted for'],
    [3, 'Removed the 3 corporate actions the file was already adjusted for'],
  ];
  it.each(cases)('%s removed -> %s', async (count, expected) => {
    await i18n.changeLanguage('en');
    const ref = removedActionsText({ ...RESULT, removed_action_count: count });
    expect(ref === null ? null : text(ref)).toBe(expected);
  });
});
