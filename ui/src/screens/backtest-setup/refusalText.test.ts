import { beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../../i18n';
import { refusalMessage, refusalReason } from './refusalText';

beforeAll(async () => {
  await i18n.changeLanguage('ja');
});
const t = (key: string, params?: Record<string, unknown>) => i18n.t(key, params);

describe('the reason of a native refusal', () => {
  // [native text, reason]
  const cases: [string, ReturnType<typeof refusalReason>][] = [
    ['invalid args `request` for command `start_backtest`: invalid value: string "", expected a Decimal type', { key: 'backtest.refusalUnreadable' }],
    ['invalid args `request` for command `start_backtest`: invalid type: floating point `2.5`, expected u32', { key: 'backtest.refusalUnreadable' }],
    ['invalid type: null, expected a string', { key: 'backtest.refusalUnreadable' }],
    ['Data conversion error: take_profit_pct must be positive', { key: 'validation.takeProfitPositive' }],
    ['take_profit_pct must be positive', { key: 'validation.takeProfitPositive' }],
    ['Data conversion error: stop_loss_pct must be positive', { key: 'validation.stopLossPositive' }],
    ['Data conversion error: initial_cash must be positive', { key: 'validation.initialCashMin' }],
    ['from_date (2024-05-01) must be before to_date (2024-05-01)', { key: 'validation.dateRangeInvalid' }],
    ["Invalid date '2024-13-01': month out of range", { key: 'validation.dateInvalid' }],
    ['Data conversion error: Name exceeds maximum length of 100 characters', { key: 'validation.nameTooLong', params: { max: 100 } }],
    ['Strategy composition requires 1-3 strategies, got 4', { key: 'validation.strategyCount' }],
    ['Invalid parameter: short_period must be < long_period', { key: 'validation.shortLessThanLong' }],
    ['Invalid parameter: MACD periods must be > 0', { key: 'validation.periodMin' }],
    ['Invalid parameter: RSI thresholds: 0 < oversold < overbought < 100', { key: 'validation.thresholdRange' }],
    ['Insufficient price data: strategy requires at least 26 bars, but only 8 available', { key: 'backtest.insufficientData', params: { count: 8, required: 26 } }],
    ['Insufficient price data: strategy requires at least 31 bars, but only 0 available in the date range', { key: 'backtest.insufficientData', params: { count: 0, required: 31 } }],
    // Not a reader's text and not a known check: the native text itself, inside the template.
    ['Not found: Instrument with id 9 not found', { text: 'Not found: Instrument with id 9 not found' }],
  ];
  it.each(cases)('%s', (text, reason) => {
    expect(refusalReason(text)).toStrictEqual(reason);
  });
});

describe('the message shown', () => {
  it('puts a known reason in the page\'s language inside the template', () => {
    expect(refusalMessage('backtest.runRefused', 'take_profit_pct must be positive', t)).toBe(
      'バックテストを開始できませんでした: 利益確定は 0 より大きい値を入力してください',
    );
  });

  it('never shows the reader\'s raw text', () => {
    const text = 'invalid args `request` for command `start_backtest`: invalid value: string "", expected a Decimal type';
    const message = refusalMessage('backtest.runRefused', text, t);
    expect(message).toBe('バックテストを開始できませんでした: 入力値を読み取れませんでした。各項目を確認してください');
    expect(message).not.toContain('invalid');
  });

  it('gives too few bars in the page\'s language, with both counts', () => {
    const text = 'Insufficient price data: strategy requires at least 26 bars, but only 8 available';
    expect(refusalMessage('backtest.runRefused', text, t)).toBe(
      'バックテストを開始できませんでした: データ不足: 8件のデータに対して最低26件必要です。より多くのデータをインポートするか、戦略を変更してください。',
    );
  });

  it('words an unknown failure as the page\'s generic sentence inside the failure template', () => {
    expect(refusalMessage('backtest.runFailed', 'Data conversion error: Insufficient data', t)).toBe(
      'バックテストが失敗しました: 想定外のエラーが発生しました',
    );
    expect(refusalMessage('backtest.runRefused', 'Not found: Instrument with id 12 not found', t)).toBe(
      'バックテストを開始できませんでした: 銘柄が見つかりません（ID 12）。一覧を開き直してください',
    );
  });
});
