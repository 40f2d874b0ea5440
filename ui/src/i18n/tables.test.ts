// The text tables as the screens rely on them (that both hold the same groups and keys is the type
// check's, the English table being typed from the Japanese one): the keys in the same order in both,
// the same placeholders in both texts of a key, the exact wording of the texts that carry behaviour
// (templates, tags, statuses, file headers), and no text that a screen could not show as it stands.
import { describe, it, expect } from 'vitest';
import { en } from './en';
import { ja } from './ja';
import type { TextTable } from './table';

const TABLES: Array<[string, TextTable]> = [['ja', ja], ['en', en]];

// [full key, text] in table order.
function entries(table: TextTable): Array<[string, string]> {
  return Object.entries(table).flatMap(([group, texts]) =>
    Object.entries(texts).map(([key, text]): [string, string] => [`${group}.${key}`, text]));
}

function lookup(table: TextTable, fullKey: string): string | undefined {
  const [group, key] = fullKey.split('.');
  return table[group]?.[key];
}

function placeholderNames(text: string): string[] {
  return [...new Set([...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]))].sort();
}

describe('groups and keys', () => {
  it('both languages hold the same full keys in the same order', () => {
    expect(entries(ja).map(([key]) => key)).toEqual(entries(en).map(([key]) => key));
  });
});

describe('placeholders', () => {
  it('each key has the same placeholder names in both languages', () => {
    const mismatches = entries(ja)
      .map(([key, jaText]) => [key, placeholderNames(jaText), placeholderNames(lookup(en, key) ?? '')] as const)
      .filter(([, jaNames, enNames]) => jaNames.join(',') !== enNames.join(','));
    expect(mismatches).toEqual([]);
  });

  // A brace outside "{{name}}" is a mistyped placeholder that would show on screen unfilled.
  it.each(TABLES)('%s has no brace outside a {{name}} placeholder', (_language, table) => {
    const strays = entries(table).filter(([, text]) => /[{}]/.test(text.replace(/\{\{\w+\}\}/g, '')));
    expect(strays).toEqual([]);
  });
});

// [full key, Japanese, English]: texts whose exact wording a screen, a tag, a file or a test relies on.
const EXACT_TEXTS: Array<[string, string, string]> = [
  ['app.name', 'Kelvatro', 'Kelvatro'],
  ['common.paginationInfo', '{{current}} / {{total}}', '{{current}} / {{total}}'],
  ['common.firstPage', '最初', 'First'],
  ['common.lastPage', '最後', 'Last'],
  ['common.pageNumber', 'ページ番号', 'Page number'],
  ['common.goToPage', '移動', 'Go'],
  ['backtest.compareSearchA', 'A を検索（名前・銘柄）', 'Search A (name or instrument)'],
  ['backtest.compareSearchB', 'B を検索（名前・銘柄）', 'Search B (name or instrument)'],
  ['import.importComplete', 'インポート完了: {{count}}件のデータを取り込みました', 'Import complete: {{count}} records imported'],
  ['import.fileTooLarge', 'ファイルサイズが大きすぎます（上限: 100MB）', 'File is too large (max 100MB)'],
  ['import.formatInvesting', 'Investing.com', 'Investing.com'],
  ['instruments.updateError', '更新エラー: {{error}}', 'Update error: {{error}}'],
  ['backtest.insufficientData',
    'データ不足: {{count}}件のデータに対して最低{{required}}件必要です。より多くのデータをインポートするか、戦略を変更してください。',
    'Insufficient data: {{count}} bars available but {{required}} required. Import more data or change strategy.'],
  ['backtest.orderValidityDaysDesc',
    '0=当日のみ（未約定は失効）、1=翌営業日まで持ち越し（デフォルト: 1日）',
    '0=same day only (unfilled orders expire), 1=carry over to next business day (default: 1 day)'],
  ['backtest.historyTagSizingAllIn', '全額投入', 'All-In'],
  ['backtest.historyTagSizingShares', '固定{{shares}}株', 'Fixed {{shares}} shares'],
  ['backtest.historyTagSizingAmount', '固定金額 {{amount}}', 'Fixed {{amount}}'],
  ['backtest.historyTagTP', '利確{{pct}}%', 'TP {{pct}}%'],
  ['backtest.historyTagLimit', '指値{{pct}}%', 'Limit {{pct}}%'],
  ['backtest.historyTagCarryOver', '持越{{days}}日', 'carry {{days}}d'],
  ['backtest.fixedSharesRoundDown', '→ {{shares}}株に切り下げ', '→ rounded down to {{shares}} shares'],
  ['backtest.comparisonPreviousRun', '前回 ({{name}})', 'Previous ({{name}})'],
  ['backtest.reRunFailed', '再実行エラー: {{error}}', 'Re-run failed: {{error}}'],
  ['backtest.csvHeaderNo', 'No', 'No'],
  ['backtest.csvHeaderPnl', '損益', 'P&L'],
  ['backtest.metricsText',
    'バックテスト: {{name}}\n戦略: {{strategy}}\n期間: {{from}} ~ {{to}}\n取引回数: {{tradeCount}}\n'
      + 'トータルリターン: {{totalReturn}}%\nCAGR: {{cagr}}%\n最大ドローダウン: {{maxDrawdown}}%\n勝率: {{winRate}}%\n'
      + 'シャープレシオ: {{sharpe}}\nプロフィットファクター: {{profitFactor}}\n平均利益: {{avgProfit}}\n平均損失: {{avgLoss}}',
    'Backtest: {{name}}\nStrategy: {{strategy}}\nPeriod: {{from}} ~ {{to}}\nTrade Count: {{tradeCount}}\n'
      + 'Total Return: {{totalReturn}}%\nCAGR: {{cagr}}%\nMax Drawdown: {{maxDrawdown}}%\nWin Rate: {{winRate}}%\n'
      + 'Sharpe Ratio: {{sharpe}}\nProfit Factor: {{profitFactor}}\nAvg Profit: {{avgProfit}}\nAvg Loss: {{avgLoss}}'],
  ['audit.insufficientData', 'データ不足: {{min_bars}}本必要ですが{{price_count}}本しかありません',
    'Insufficient data: requires {{min_bars}} bars but only {{price_count}} available'],
  ['audit.lowDataCount', 'データ本数が少なめです ({{price_count}}本 / 推奨{{min_bars}}本以上)',
    'Low data count ({{price_count}} bars / recommended {{min_bars}}+)'],
  ['audit.highCommission', '手数料率が高めです ({{rate}})', 'Commission rate is high ({{rate}})'],
  ['import.diagnosisSplitSuspect',
    '{{date}}: 終値が前日の{{change}}倍です。1株を{{ratio}}株にする株式分割がコーポレートアクションに登録されていないのではありませんか？',
    '{{date}}: close x{{change}}, a 1:{{ratio}} split without a corporate action?'],
  ['import.diagnosisReverseSplitSuspect',
    '{{date}}: 終値が前日の{{change}}倍です。{{ratio}}株を1株にする株式併合がコーポレートアクションに登録されていないのではありませんか？',
    '{{date}}: close x{{change}}, a {{ratio}}:1 reverse split without a corporate action?'],
  ['import.conflictReplace', '保存済みの日を置き換える', 'Replace the stored days'],
  ['strategy.combined', '複合戦略', 'Combined Strategy'],
  ['strategy.slotTitle', '戦略 {{index}}', 'Strategy {{index}}'],
  ['strategy.warmupBars', 'ウォームアップ: {{bars}}バー必要', 'Warmup: {{bars}} bars required'],
  ['trade.legCount_long', '回買付', ' entries'],
  ['trade.legCount_short', '回売付', ' entries'],
  ['trade.legLabel_long', '買付#{{n}}', 'Entry #{{n}}'],
  ['trade.legLabel_short', '売付#{{n}}', 'Entry #{{n}}'],
  ['chart.return', 'リターン: {{pct}}%', 'Return: {{pct}}%'],
  ['chart.yAxisOku', '{{value}}億', '{{value}}×100M'],
  ['chart.yAxisMan', '{{value}}万', '{{value}}×10K'],
  ['chart.csvHeaderDate', '日付', 'Date'],
  ['chart.csvHeaderEquity', '資産額', 'Equity'],
  ['settings.exportSavedTo', '保存しました: {{path}}', 'Saved: {{path}}'],
  ['settings.languageJa', '日本語', '日本語'],
  ['settings.languageEn', 'English', 'English'],
  ['status.Pending', '待機中', 'Pending'],
  ['status.Running', '実行中', 'Running'],
  ['status.Completed', '完了', 'Completed'],
  ['status.Failed', '失敗', 'Failed'],
  ['status.Cancelled', '中止', 'Cancelled'],
  ['dataSource.deleteFailed', '削除に失敗しました: {{error}}', 'Delete failed: {{error}}'],
  ['validation.dateRangeInvalid', '開始日は終了日より前にしてください', 'Start date must be before end date'],
  ['mapping.insufficientColumns',
    'CSVのカラム数が不足しています（{{count}}列）。日付・始値・高値・安値・終値・出来高の最低6列が必要です。',
    'CSV has insufficient columns ({{count}} columns). At least 6 columns are required: Date, Open, High, Low, Close, Volume.'],
  ['update.newVersion', 'バージョン {{version}} が利用可能です', 'Version {{version}} is available'],
];

describe('exact texts', () => {
  it.each(EXACT_TEXTS)('%s', (key, jaText, enText) => {
    expect(lookup(ja, key)).toBe(jaText);
    expect(lookup(en, key)).toBe(enText);
  });
});

// Stored runs and replies carry a strategy or source type in either form; both forms must read alike.
const IDENTIFIER_TWINS: Array<[string, string]> = [
  ['strategy.MovingAverageCross', 'strategy.moving_average_cross'], ['strategy.Breakout', 'strategy.breakout'],
  ['strategy.RsiReversal', 'strategy.rsi_reversal'], ['strategy.BollingerBands', 'strategy.bollinger_bands'],
  ['strategy.DeviationRate', 'strategy.deviation_rate'], ['strategy.BuyAndHold', 'strategy.buy_and_hold'],
  ['strategy.PeriodicBuy', 'strategy.periodic_buy'], ['strategy.Macd', 'strategy.macd'],
  ['strategy.Stochastic', 'strategy.stochastic'], ['strategy.DonchianBreakout', 'strategy.donchian_breakout'],
  ['sourceType.SbiHyperSbi2', 'sourceType.sbi_hyper_sbi2'],
  ['sourceType.RakutenMarketSpeed2', 'sourceType.rakuten_marketspeed2'],
  ['sourceType.YahooFinanceVip', 'sourceType.yahoo_finance_vip'],
  ['sourceType.InvestingCom', 'sourceType.investing_com'],
  ['sourceType.YahooFinanceUs', 'sourceType.yahoo_finance_us'],
  ['sourceType.CustomCsv', 'sourceType.custom_csv'],
];

describe('identifier families', () => {
  it.each(IDENTIFIER_TWINS)('%s and %s carry the same text', (pascalKey, snakeKey) => {
    for (const [, table] of TABLES) {
      expect(lookup(table, pascalKey)).toBeDefined();
      expect(lookup(table, snakeKey)).toBe(lookup(table, pascalKey));
    }
  });
});

describe('texts a screen can show as they stand', () => {
  it.each(TABLES)('%s has no empty or blank text', (_language, table) => {
    expect(entries(table).filter(([, text]) => text.trim() === '')).toEqual([]);
  });

  // Values are inserted unescaped and rendered as text, so a tag would show as literal markup.
  it.each(TABLES)('%s has no markup tags', (_language, table) => {
    expect(entries(table).filter(([, text]) => /<\/?[A-Za-z][^<>]*>/.test(text))).toEqual([]);
  });

  it.each(TABLES)('%s writes line breaks as real breaks, not as a backslash and n', (_language, table) => {
    expect(entries(table).filter(([, text]) => text.includes('\\n'))).toEqual([]);
  });

  // A reader of the page has no document to look a section up in: no section sign, no "section 4.2",
  // no "第3章", no "2.1準拠".
  it.each(TABLES)('%s points to no section of a document', (_language, table) => {
    const references = entries(table).filter(([, text]) =>
      /§|\bsections? \d|\bpart \d+\.\d|\bchapter \d|第\s*\d+\s*[章節条項]|\d+(\.\d+)+\s*(準拠|参照|節)/i.test(text));
    expect(references).toEqual([]);
  });

  it.each(TABLES)('%s writes the product name only as Kelvatro', (_language, table) => {
    const misspelt = entries(table).filter(([, text]) =>
      [...text.matchAll(/kelvatro/gi)].some(([name]) => name !== 'Kelvatro'));
    expect(misspelt).toEqual([]);
  });
});
