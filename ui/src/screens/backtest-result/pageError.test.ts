// The result page's text in place of a run, in both languages: a stored run without results named with
// its status, other failures in the page's words (a text the page does not know as its generic sentence).
import { afterAll, describe, expect, it } from 'vitest';
import { i18n } from '../../i18n';
import { detailFailure, pageErrorText } from './pageError';

afterAll(() => i18n.changeLanguage('en'));

// [case, the native text, English, Japanese]
const cases: [string, string, string, string][] = [
  ['a failed run', "Backtest 'SMA 5/25' has status: failed. No results available.",
    'The backtest "SMA 5/25" has no results: its status is Failed.', 'バックテスト「SMA 5/25」には結果がありません（状態: 失敗）。'],
  ['a cancelled run', "Backtest 'Late' has status: cancelled. No results available.",
    'The backtest "Late" has no results: its status is Cancelled.', 'バックテスト「Late」には結果がありません（状態: 中止）。'],
  ['a name with a quote in it', "Backtest 'Bob's run' has status: pending. No results available.",
    'The backtest "Bob\'s run" has no results: its status is Pending.', 'バックテスト「Bob\'s run」には結果がありません（状態: 待機中）。'],
  ['another failure, in the page\'s words', 'Backtest with id 7 not found', 'No backtest with ID 7 was found', 'ID 7 のバックテストは見つかりません'],
  ['an unknown status, never as it came', "Backtest 'x' has status: lost. No results available.",
    'The data could not be loaded', 'データを読み込めませんでした'],
];

describe('result page failures', () => {
  it.each(cases)('%s', async (_label, text, english, japanese) => {
    await i18n.changeLanguage('en');
    expect(pageErrorText(detailFailure(text), i18n.t)).toBe(english);
    await i18n.changeLanguage('ja');
    expect(pageErrorText(detailFailure(text), i18n.t)).toBe(japanese);
  });
});
