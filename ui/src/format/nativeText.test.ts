// The page's wording of the native side's texts: the values read out and put into the page's own
// sentence, nested texts worded too, a text no entry knows shown as the generic sentence of its kind
// (with its code when it is a bare code), never as it came; layouts and sources by their one label.
import { beforeEach, describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import { dataSourceName, detectedFormatLabel, failureText, nativeText, nativeTextRef } from './nativeText';

beforeEach(() => i18n.changeLanguage('ja'));

describe('nativeText', () => {
  it.each([
    ['Empty CSV: no data rows found', 'import', 'ファイルにデータ行がありません'],
    ['Row 302: Date parse error at row 302: 2024/13/01', 'warning', '302行目: 日付「2024/13/01」を読めません'],
    ['Row 5: Number parse error at row 5, column close: abc', 'warning', '5行目: 終値の値「abc」を数値として読めません'],
    ['Row 6: OHLC validation error at row 6: Low (95) must be <= Open (100) and Close (90)', 'warning',
      '6行目: 四本値が不正です: 安値（95）が始値（100）または終値（90）より高くなっています'],
    ['Row 9: OHLC validation error at row 9: Open (0) must be > 0', 'warning', '9行目: 四本値が不正です: 始値（0）が0以下です'],
    ['Row 3: expected at least 7 columns, got 3', 'warning', '3行目: 列が足りません（3列、7列以上が必要）'],
    ['Row 2: repeated date 2024-01-04; row 3 is stored instead', 'warning', '2行目: 日付 2024-01-04 が重複しています。3行目の値を保存します'],
    ['2024-01-12 -> 2024-01-26 (9 business days)', 'warning', '2024-01-12 → 2024-01-26（9営業日）'],
    ['Backtest with id 99999 not found', 'load', 'ID 99999 のバックテストは見つかりません'],
    ["Backtest 'SMA: 7203' has status: failed. No results available.", 'load',
      'バックテスト「SMA: 7203」には結果がありません（状態: 失敗）。'],
    ['data_source_disabled', 'import', 'このファイルの取り込み先のデータソースが無効になっているため、インポートできません。データソース画面で「有効」に戻すと取り込めます。'],
    ['commission_rate is not a valid number: abc', 'save', '手数料率の値「abc」は数値ではありません'],
    ['Failed to load data', 'load', 'データを読み込めませんでした'],
    ['Insufficient price data: strategy requires at least 26 bars, but only 8 available in the date range', 'run',
      'データ不足: 8件のデータに対して最低26件必要です。より多くのデータをインポートするか、戦略を変更してください。'],
    // Texts no entry knows: the kind's sentence, with the code of a bare code; a nested unknown detail
    // keeps the row's number.
    ['Something new went wrong at step 4', 'import', 'インポートできませんでした'],
    ['Something new went wrong', 'run', '想定外のエラーが発生しました'],
    ['Data conversion error: Backtest with id 3 not found', 'run', 'ID 3 のバックテストは見つかりません'],
    ['Not found: Something new', 'load', 'データを読み込めませんでした'],
    ['quota_exceeded', 'save', '想定外のエラーが発生しました（コード: quota_exceeded）'],
    ['Row 7: a check added later', 'warning', '7行目: 読み込めない箇所があります'],
    ['', 'load', 'データを読み込めませんでした'],
  ] as const)('%s', (text, kind, expected) => {
    expect(nativeText(text, kind)).toBe(expected);
  });

  it('words each line of a failure followed by its rows\' warnings', () => {
    const text = 'Recognised as Yahoo Finance (US) by its header, but none of its rows could be read (22 skipped)\n' +
      'Row 2: OHLC validation error at row 2: Adj Close is zero or negative: 0\n... and 2 more';
    expect(nativeText(text, 'import').split('\n')).toEqual([
      '見出し行からYahoo Finance (US)の形式と判定しましたが、読める行がありませんでした（22行をスキップ）',
      '2行目: 四本値が不正です: 調整後終値（0）が0以下です',
      'ほか2件',
    ]);
  });

  it('words the same texts in English', () => {
    i18n.changeLanguage('en');
    expect(nativeText('Row 302: Date parse error at row 302: x', 'warning')).toBe('Row 302: the date "x" cannot be read');
    expect(nativeText('2024-01-12 -> 2024-01-26 (9 business days)', 'warning')).toBe('2024-01-12 → 2024-01-26 (9 business days)');
    expect(nativeText('quota_exceeded', 'save')).toBe('An unexpected error occurred (code: quota_exceeded)');
  });

  it('reads the values as the native side wrote them', () => {
    expect(nativeTextRef('Row 4: Number parse error at row 4, column volume: 1e3', 'warning')).toEqual({
      key: 'native.rowWarning', values: { row: '4', detail: 'Number parse error at row 4, column volume: 1e3' }, nested: 'detail',
    });
    expect(nativeTextRef('Duplicate column assignment: column 3 assigned to multiple fields', 'import').values).toEqual({ column: '3' });
    expect(nativeTextRef('Something else', 'load')).toEqual({ key: 'native.unknownLoad', values: {}, unknown: true });
  });

  it('takes a rejection that is no text as its text', () => {
    expect(failureText(new Error('Backtest with id 5 not found'), 'load')).toBe('データを読み込めませんでした');
    expect(failureText('Backtest with id 5 not found', 'load')).toBe('ID 5 のバックテストは見つかりません');
  });
});

describe('layout and source names', () => {
  it.each([
    ['楽天 MarketSpeed II', '楽天証券 MarketSpeed II', 'Rakuten Securities MarketSpeed II'],
    ['Yahoo!ファイナンス VIP倶楽部', 'Yahoo!ファイナンスVIP倶楽部', 'Yahoo! Finance VIP Club'],
    ['Custom CSV', 'カスタムCSV', 'Custom CSV'],
    ['A layout added later', 'A layout added later', 'A layout added later'],
  ])('the layout %s', (name, jaLabel, enLabel) => {
    expect(detectedFormatLabel(name)).toBe(jaLabel);
    i18n.changeLanguage('en');
    expect(detectedFormatLabel(name)).toBe(enLabel);
  });

  it.each([
    [{ source_type: 'RakutenMarketSpeed2', source_name: 'rakuten_marketspeed2' }, '楽天証券 MarketSpeed II'],
    [{ source_type: 'YahooFinanceVip', source_name: 'yahoo_finance_vip' }, 'Yahoo!ファイナンスVIP倶楽部'],
    [{ source_type: 'CustomCsv', source_name: 'custom_csv' }, 'カスタムCSV'],
    [{ source_type: 'CustomCsv', source_name: '私の証券会社' }, '私の証券会社'],
  ])('the source %o', (source, expected) => {
    expect(dataSourceName(source)).toBe(expected);
  });
});
