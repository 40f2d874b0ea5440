// The text tables as the screens rely on them: every group and key in table order in both languages,
// the same placeholders in both texts of a key, the exact wording of the texts that carry behaviour
// (templates, tags, statuses, file headers), and no text that a screen could not show as it stands.
import { describe, it, expect } from 'vitest';
import { en } from './en';
import { ja } from './ja';
import type { TextTable } from './table';

// Every group with its keys, in table order: the keys that the screens and label helpers look up.
const EXPECTED_GROUPS: Array<[string, string[]]> = [
  ['app', ['name', 'subtitle']],
  ['onboarding', ['stepTitle1', 'stepTitle2', 'stepTitle3', 'tosText', 'agreeCheck', 'dataResponsibilityCheck',
    'rakuten', 'yahoo', 'customCsv', 'csvOnly', 'storageLocalOnly', 'next', 'back', 'startButton']],
  ['nav', ['dashboard', 'import', 'instruments', 'backtest', 'history', 'compare', 'settings', 'dataSources',
    'sectionData', 'sectionBacktest']],
  ['common', ['save', 'cancel', 'confirmDelete', 'delete', 'edit', 'loading', 'close', 'next', 'prev',
    'noData', 'deleting', 'switchLanguage', 'saving', 'searching', 'paginationInfo', 'select']],
  ['theme', ['toDark', 'toLight']],
  ['import', ['title', 'csvFile', 'dragAndDrop', 'or', 'selectFile', 'selectedFile', 'csvOnly',
    'instrumentCode', 'codePlaceholder', 'instrumentName', 'namePlaceholder', 'instrumentType', 'typeStock',
    'typeEtf', 'typeReit', 'typeOther', 'market', 'marketPlaceholder', 'runImport', 'importing',
    'fileAndCodeRequired', 'fileTooLarge', 'codeRequired', 'importComplete', 'resultCode', 'resultSourceType',
    'resultRowCount', 'warningCount', 'goToBacktest', 'formatTitle', 'formatBroker', 'formatTool',
    'formatMethod', 'formatSbi', 'formatSbiTool', 'formatSbiMethod', 'formatRakuten', 'formatRakutenTool',
    'formatRakutenMethod', 'formatYahoo', 'formatYahooTool', 'formatYahooMethod', 'formatInvesting',
    'formatInvestingTool', 'formatInvestingMethod', 'formatYahooUs', 'formatYahooUsTool',
    'formatYahooUsMethod', 'formatOther', 'formatOtherTool', 'formatOtherMethod', 'formatNote',
    'formatAdjNote', 'diagnosisTitle', 'diagnosisFormat', 'diagnosisMarket', 'diagnosisDateRange',
    'diagnosisRowCount', 'diagnosisAdjustedPrices', 'diagnosisAdjustedYes', 'diagnosisAdjustedNo',
    'diagnosisGaps', 'diagnosisOhlcWarnings', 'diagnosisRepeatedDates', 'diagnosisNoIssues', 'diagnosisMarketUnknown']],
  ['instruments', ['title', 'searchLabel', 'searchPlaceholder', 'code', 'name', 'type', 'market', 'dataCount',
    'period', 'actions', 'codeAndNameRequired', 'updated', 'updateError', 'notFound', 'cancelEdit',
    'marketFilter', 'marketAll', 'marketJP', 'marketUS', 'sectorFilter', 'sectorAll']],
  ['backtest', ['setupTitle', 'resultTitle', 'historyTitle', 'compareTitle', 'nameLabel', 'namePlaceholder',
    'instrumentLabel', 'instrumentPlaceholder', 'instrumentRequired', 'fromDate', 'toDate', 'fromDateRequired',
    'toDateRequired', 'runBacktest', 'running', 'cancelRun', 'cancelledMessage', 'sectionInstrument',
    'sectionPeriod', 'sectionStrategy', 'sectionExecution', 'sectionCapital', 'presetConservative',
    'presetStandard', 'presetAggressive', 'orderType', 'orderMarket', 'orderLimit', 'orderStop',
    'orderMarketDesc', 'orderLimitDesc', 'orderStopDesc', 'offsetLabel', 'offsetPlaceholder', 'lotSize',
    'lotSizeDesc', 'orderValidityDays', 'orderValidityDaysDesc', 'allowShort', 'allowShortDesc', 'initialCash',
    'positionSizing', 'sizingAllIn', 'sizingFixedShares', 'sizingFixedAmount', 'periodicBuySizingNote',
    'historyTagSizingAllIn', 'historyTagSizingShares', 'historyTagSizingAmount', 'historyTagTP',
    'historyTagSL', 'historyTagShort', 'historyTagLimit', 'historyTagStop', 'sharesLabel', 'investmentAmount',
    'commissionRate', 'commissionMin', 'slippageRate', 'benchmark', 'benchmarkNone', 'benchmarkDesc', 'benchmarkPartial',
    'takeProfit', 'takeProfitPlaceholder', 'stopLoss', 'stopLossPlaceholder', 'fixedSharesRoundDown',
    'executionPreview', 'previewInitialCash', 'previewLotSize', 'previewOrderType', 'previewValidity',
    'previewValidityDays', 'previewDataCount', 'previewMinBars', 'insufficientData', 'lotSizeUnit',
    'summaryTitle', 'summaryInstrument', 'summaryPeriod', 'summaryStrategy', 'summaryOrder', 'summaryCapital',
    'summaryUnit', 'summaryShort', 'summaryShortEnabled', 'summaryTakeProfit', 'summaryStopLoss',
    'summaryNotSelected', 'summaryNotSet', 'cloneDiffTitle', 'cloneDiffFromDate', 'cloneDiffToDate',
    'cloneDiffInitialCash', 'cloneDiffStrategy', 'cloneDiffCommissionRate', 'cloneDiffSlippageRate',
    'cloneDiffLotSize', 'cloneDiffOrderValidityDays', 'invalidId', 'strategyLabel', 'periodLabel',
    'tradeCount', 'statusLabel', 'adjustmentMethod', 'adjustment_none', 'adjustment_split_only',
    'adjustment_split_and_dividend', 'adjustment_dividend_only', 'adjustment_file_adjusted',
    'adjustment_file_adjusted_and_actions', 'unadjustedPricesWarning', 'comparisonSelectTarget',
    'comparisonPreviousRun', 'comparisonNone', 'comparisonDiff', 'backToHistory', 'copyResults',
    'cloneAndEdit', 'exportCsv', 'reRun', 'reRunHint', 'reRunning', 'reRunFailed', 'disclaimer', 'csvHeaderNo',
    'csvHeaderDirection', 'csvHeaderEntryDate', 'csvHeaderExitDate', 'csvHeaderEntryPrice',
    'csvHeaderExitPrice', 'csvHeaderQuantity', 'csvHeaderPnl', 'metricsText', 'historyFilterName',
    'historyFilterNamePlaceholder', 'historyFilterStatus', 'historyFilterInstrument',
    'historyFilterInstrumentAll', 'historyStatusAll', 'historyStatusCompleted', 'historyStatusFailed',
    'historyStatusRunning', 'historyHeaderName', 'historyHeaderInstrument', 'historyHeaderStrategy',
    'historyHeaderStatus', 'historyHeaderPeriod', 'historyHeaderCreatedAt', 'historyHeaderTags',
    'historyEmpty', 'historyTagShares', 'historyTagCarryOver', 'historyClone', 'historyDelete',
    'historyDeleteError', 'historyHeaderActions', 'historyFilterFavorite', 'addTag', 'addMemo',
    'compareSelectA', 'compareSelectB', 'compareMetric', 'compareDiff', 'compareChartTitle',
    'compareSelectPrompt', 'summaryShortDisabled', 'runRefused', 'runFailed', 'refusalUnreadable']],
  ['audit', ['title', 'allPassed', 'insufficientData', 'lowDataCount', 'highCommission', 'highSlippage',
    'cannotAfford', 'fixedAmountExceedsCash', 'shortPeriod', 'longPeriod', 'categoryData', 'categoryCost',
    'categorySizing', 'categoryPeriod', 'updating', 'waitingForFields']],
  ['strategy', ['MovingAverageCross', 'Breakout', 'RsiReversal', 'BollingerBands', 'DeviationRate',
    'BuyAndHold', 'PeriodicBuy', 'Macd', 'Stochastic', 'DonchianBreakout', 'combined', 'moving_average_cross',
    'breakout', 'rsi_reversal', 'bollinger_bands', 'deviation_rate', 'buy_and_hold', 'periodic_buy', 'macd',
    'stochastic', 'donchian_breakout', 'slotTitle', 'strategyType', 'addStrategy', 'addStrategyMax',
    'noParams', 'warmupBars', 'combiningMode', 'modeUnanimous', 'modeMajority', 'modeAny',
    'descMovingAverageCross', 'descBreakout', 'descRsiReversal', 'descBollingerBands', 'descDeviationRate',
    'descBuyAndHold', 'descPeriodicBuy', 'descMacd', 'descStochastic', 'descDonchianBreakout', 'descUnanimous',
    'descMajority', 'descAny', 'exampleUnanimous', 'exampleMajority', 'exampleAny']],
  ['params', ['shortPeriod', 'longPeriod', 'entryPeriod', 'exitPeriod', 'rsiPeriod', 'oversold', 'overbought',
    'period', 'stdDevMultiplier', 'buyThreshold', 'sellThreshold', 'intervalDays', 'signalPeriod', 'kPeriod',
    'dPeriod', 'hintShortPeriod', 'hintLongPeriod', 'hintEntryPeriod', 'hintExitPeriod', 'hintPeriod',
    'hintOversold', 'hintOverbought', 'hintStdDevMultiplier', 'hintBuyThreshold', 'hintSellThreshold',
    'hintFastPeriod', 'hintSlowPeriod', 'hintSignalPeriod', 'hintKPeriod', 'hintDPeriod', 'hintIntervalDays']],
  ['metrics', ['totalReturn', 'totalReturnTooltip', 'cagr', 'cagrTooltip', 'maxDrawdown', 'maxDrawdownTooltip',
    'winRate', 'winRateTooltip', 'sharpeRatio', 'sharpeRatioTooltip', 'profitFactor', 'profitFactorTooltip',
    'tradeCount', 'tradeCountTooltip', 'avgProfit', 'avgProfitTooltip', 'avgLoss', 'avgLossTooltip',
    'benchmarkReturn', 'benchmarkReturnTooltip', 'excessReturn', 'excessReturnTooltip']],
  ['trade', ['title', 'noTrades', 'number', 'direction', 'entryDate', 'exitDate', 'entryPrice', 'exitPrice',
    'quantity', 'pnl', 'cumulativePnl', 'directionLong', 'directionShort', 'legCount_long', 'legCount_short',
    'legLabel_long', 'legLabel_short']],
  ['chart', ['equityCurve', 'drawdown', 'exportChartData', 'csvHeaderDate', 'csvHeaderEquity', 'return',
    'annualReturns', 'yAxisOku', 'yAxisMan', 'strategy', 'benchmark']],
  ['settings', ['title', 'tradingCostTitle', 'commissionRate', 'commissionMin', 'slippageRate',
    'positionSizingTitle', 'sizingTypeLabel', 'fixedSharesLabel', 'fixedAmountLabel', 'initialCashTitle',
    'initialCashLabel', 'saveSettings', 'resetToDefault', 'loadFailed', 'saveFailed', 'saveSuccess',
    'resetSuccess', 'validationError', 'languageTitle', 'languageLabel', 'languageJa', 'languageEn',
    'exportTitle', 'exportDirectoryLabel', 'exportDirectoryPlaceholder', 'exportDirectoryBrowse',
    'exportSavedTo', 'exportFailed', 'exportFailedIn', 'exportFailedNoFolder', 'exportFailedWhy', 'exportReasonDenied',
    'exportReasonMissing', 'exportReasonFull', 'exportReasonReadOnly', 'exportReasonFolderNamed', 'exportDirectoryBrowseFailed']],
  ['dashboard', ['title', 'instrumentCount', 'latestBacktest', 'noBacktest', 'statusLabel', 'onboardingTitle',
    'onboardingStep1', 'onboardingStep2', 'onboardingStep3', 'goToImport', 'csvImport', 'newBacktest']],
  ['status', ['Pending', 'Running', 'Completed', 'Failed', 'Cancelled']],
  ['sourceType', ['sbi_hyper_sbi2', 'rakuten_marketspeed2', 'yahoo_finance_vip', 'SbiHyperSbi2',
    'RakutenMarketSpeed2', 'YahooFinanceVip', 'investing_com', 'InvestingCom', 'yahoo_finance_us',
    'YahooFinanceUs', 'custom_csv', 'CustomCsv']],
  ['dataSource', ['title', 'empty', 'sourceName', 'sourceType', 'priceCount', 'lastSynced', 'priority',
    'enabled', 'actions', 'on', 'off', 'delete', 'confirmDelete', 'deleteSuccess', 'deleteFailed',
    'toggleFailed', 'type_SbiHyperSbi2', 'type_RakutenMarketSpeed2', 'type_YahooFinanceVip',
    'type_InvestingCom', 'type_YahooFinanceUs', 'type_CustomCsv']],
  ['validation', ['shortPeriodMin', 'longPeriodMin', 'shortLessThanLong', 'entryPeriodMin', 'exitPeriodMin',
    'rsiPeriodMin', 'thresholdNumeric', 'oversoldMin', 'overboughtGreaterThanOversold', 'overboughtMax',
    'periodMin', 'stdDevNumeric', 'stdDevMin', 'deviationThresholdNumeric', 'buyLessThanSell', 'intervalMin',
    'signalPeriodMin', 'kPeriodMin', 'dPeriodMin', 'oversoldLessThanOverbought', 'fastPeriodMin',
    'slowPeriodMin', 'fastLessThanSlow', 'dateRangeInvalid', 'decimalComma', 'commissionRateRange', 'commissionMinRange',
    'slippageRateRange', 'initialCashMin', 'required', 'notNumber', 'wholeNumber', 'atLeast', 'greaterThan',
    'atMost', 'sharesMinLot', 'nameTooLong', 'nameRequired', 'takeProfitPositive', 'stopLossPositive', 'dateInvalid',
    'strategyCount', 'thresholdRange']],
  ['shortcuts', ['title', 'newBacktest', 'dataImport', 'history', 'showShortcuts', 'closeDialog']],
  ['mapping', ['title', 'description', 'unreadableRows', 'insufficientColumns', 'loadSavedMapping', 'dateCol', 'openCol',
    'highCol', 'lowCol', 'closeCol', 'volumeCol', 'dateFormat', 'delimiter', 'delimiterComma', 'delimiterTab',
    'delimiterChanged', 'hasHeader', 'saveMappingName', 'saveMappingPlaceholder', 'customImport',
    'customImporting']],
  ['corporateAction', ['title', 'manage', 'add', 'empty', 'adjustedPriceNote', 'date', 'type', 'ratio',
    'ratioPlaceholder', 'actions', 'type_split', 'type_reverse_split', 'type_dividend', 'value', 'cashAmount',
    'cashAmountPlaceholder', 'invalidCashAmount', 'validationError', 'invalidRatio', 'fileAdjustedWarning',
    'saveAnyway']],
  ['sentry', ['label', 'onboarding_hint', 'settings_title', 'settings_hint', 'restart_note', 'save_success',
    'save_failed']],
  ['legal', ['title', 'terms', 'privacy', 'tokushoho', 'manual']],
  ['error', ['unexpected_title', 'unexpected_body', 'reload', 'not_found_title', 'not_found_body', 'to_dashboard',
    'damaged_title', 'damaged_body']],
  ['update', ['available', 'newVersion', 'releaseNotes', 'installAndRestart', 'skip', 'installing', 'checkNow',
    'upToDate', 'currentVersion', 'checkFailed', 'about']],
];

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
  it('the expected list holds 27 groups and 656 keys', () => {
    expect(EXPECTED_GROUPS).toHaveLength(27);
    expect(EXPECTED_GROUPS.flatMap(([, keys]) => keys)).toHaveLength(656);
  });

  it.each(TABLES)('%s has the 27 groups in table order', (_language, table) => {
    expect(Object.keys(table)).toEqual(EXPECTED_GROUPS.map(([group]) => group));
  });

  it.each(TABLES)('%s has every group\'s keys in table order', (_language, table) => {
    for (const [group, keys] of EXPECTED_GROUPS) {
      expect(Object.keys(table[group] ?? {}), group).toEqual(keys);
    }
  });

  it.each(TABLES)('%s has 656 keys', (_language, table) => {
    expect(entries(table)).toHaveLength(656);
  });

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
  ['import.importComplete', 'インポート完了: {{count}}件のデータを取り込みました', 'Import complete: {{count}} records imported'],
  ['import.fileTooLarge', 'ファイルサイズが大きすぎます（上限: 100MB）', 'File is too large (max 100MB)'],
  ['import.formatInvesting', 'Investing.com', 'Investing.com'],
  ['instruments.updateError', '更新エラー: {{error}}', 'Update error: {{error}}'],
  ['backtest.insufficientData',
    'データ不足: {{count}}件のデータに対して最低{{required}}件必要です。より多くのデータをインポートするか、戦略を変更してください。',
    'Insufficient data: {{count}} bars available but {{required}} required. Import more data or change strategy.'],
  ['backtest.orderValidityDaysDesc',
    '0=当日のみ（未約定は失効）、1=翌営業日まで持ち越し（デフォルト: 1日 — §13.6準拠）',
    '0=same day only (unfilled orders expire), 1=carry over to next business day (default: 1 day — per §13.6)'],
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

  it.each(TABLES)('%s writes the product name only as Kelvatro', (_language, table) => {
    const misspelt = entries(table).filter(([, text]) =>
      [...text.matchAll(/kelvatro/gi)].some(([name]) => name !== 'Kelvatro'));
    expect(misspelt).toEqual([]);
  });
});
