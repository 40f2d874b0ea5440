// The import screen's rules: the mapping the card starts from, when a failure turns into the
// column-mapping flow, which dropped names count, the size limit, the column labels and the fields a
// new file clears.
import { describe, expect, it } from 'vitest';
import type { ColumnMapping, CsvDelimiter, CsvPreview } from '../../api/types';
import {
  columnLabel,
  dateFormatOfDates,
  fieldsForNewFile,
  initialColumnMapping,
  isPriceFileName,
  PRICE_FILE_ACCEPT,
  PRICE_FILE_ENDINGS,
  isTooLarge,
  isUnknownFormat,
  isUnreadableLayout,
  knownRefusal,
  mappingNameProblem,
  MAX_FILE_BYTES,
  optionalText,
  previewDelimiter,
  unreadableLayoutLines,
} from './importRules';
import { SOURCE_LINKS } from './sourceLinks';

function preview(total: number, suggested: ColumnMapping | null = null): CsvPreview {
  return { headers: Array.from({ length: total }, (_, i) => `h${i}`), rows: [], total_columns: total, suggested_mapping: suggested };
}

const columns = (m: ColumnMapping) => [m.date_col, m.open_col, m.high_col, m.low_col, m.close_col, m.volume_col];

describe('initialColumnMapping', () => {
  const cases: [number, number[]][] = [
    [4, [0, 1, 2, 3, 3, 3]],
    [6, [0, 1, 2, 3, 4, 5]],
    [9, [0, 1, 2, 3, 4, 5]],
    [1, [0, 0, 0, 0, 0, 0]],
    [0, [0, 0, 0, 0, 0, 0]],
  ];
  it.each(cases)('%i columns without a suggestion give %j', (total, expected) => {
    const mapping = initialColumnMapping(preview(total));
    expect(columns(mapping)).toEqual(expected);
    expect(mapping).toMatchObject({ has_header: true, date_format: 'SlashYmd', delimiter: 'Comma' });
  });

  it('takes a suggested mapping whole, its date format and delimiter included', () => {
    const suggested: ColumnMapping = {
      date_col: 5, open_col: 4, high_col: 3, low_col: 2, close_col: 1, volume_col: 0,
      has_header: true, date_format: 'SlashMdy', delimiter: 'Tab',
    };
    expect(initialColumnMapping(preview(6, suggested))).toEqual(suggested);
    expect(previewDelimiter(preview(6, suggested))).toBe('Tab');
    expect(previewDelimiter(preview(6))).toBe('Comma');
  });

  // [the preview's delimiter, the suggestion's, the mapping's first delimiter]
  const delimiters: [CsvDelimiter | undefined, CsvDelimiter | undefined, CsvDelimiter][] = [
    ['Tab', undefined, 'Tab'],
    ['Comma', undefined, 'Comma'],
    ['Tab', 'Tab', 'Tab'],
    [undefined, 'Tab', 'Tab'],
    [undefined, undefined, 'Comma'],
  ];
  it.each(delimiters)('a preview split by %s (suggesting %s) starts the mapping with %s', (split, suggested, expected) => {
    const suggestion = suggested === undefined ? undefined : { ...initialColumnMapping(preview(6)), delimiter: suggested };
    const shown = { ...preview(6, suggestion), ...(split === undefined ? {} : { delimiter: split }) };
    expect(initialColumnMapping(shown).delimiter).toBe(expected);
    expect(previewDelimiter(shown)).toBe(expected);
  });
});

describe('dateFormatOfDates', () => {
  // [case, the first dates, the format that reads them]
  const cases: [string, string[], string | null][] = [
    ['hyphens', ['2004-08-19', '2004-08-20'], 'HyphenYmd'],
    ['slashes, year first', ['2024/01/04', '2024/1/5'], 'SlashYmd'],
    ['Japanese', ['2024年01月04日', '2024年1月5日'], 'JapaneseYmd'],
    ['day first', ['19/08/2004', '20/08/2004'], 'SlashDmy'],
    ['day first, every part 12 or less', ['01/02/2004', '03/02/2004'], 'SlashDmy'],
    ['month first, a day above 12 second', ['08/19/2004', '08/20/2004'], 'SlashMdy'],
    ['blanks around, empty cells passed over', [' 2004-08-19 ', ''], 'HyphenYmd'],
    ['mixed forms read by none', ['2004-08-19', '2004/08/20'], null],
    ['a month 13 is no month', ['2004-13-01'], null],
    ['a time after the date', ['2004-08-19 00:00:00'], null],
    ['no dates', [], null],
  ];
  it.each(cases)('%s', (_label, dates, expected) => {
    expect(dateFormatOfDates(dates)).toBe(expected);
  });

  it('starts the mapping with the format of the first dates of column 0', () => {
    const rows = [['2004-08-19', '1', '2', '0.5', '1.5', '100'], ['2004-08-20', '1', '2', '0.5', '1.5', '100']];
    expect(initialColumnMapping({ ...preview(6), rows }).date_format).toBe('HyphenYmd');
    expect(initialColumnMapping({ ...preview(6), rows: [['x', '1']] }).date_format).toBe('SlashYmd');
  });
});

describe('the fallback decision', () => {
  const cases: [string, boolean][] = [
    ['Unknown CSV format: could not detect source type from header', true],
    ['Import failed: UnknownFormat (header)', true],
    ['unknown csv format', false],
    ['Empty CSV: no data rows found', false],
    ['Instrument code must be 20 characters or less', false],
    ['data_source_disabled', false],
  ];
  it.each(cases)('%s -> %s', (text, fallback) => {
    expect(isUnknownFormat(text)).toBe(fallback);
  });
});

describe('a recognised file none of whose rows could be read', () => {
  const text =
    'Recognised as Yahoo Finance (US) by its header, but none of its rows could be read (2 skipped)\n' +
    'Row 2: OHLC validation error at row 2: Adj Close is zero or negative: 0\n' +
    'Row 3: Date parse error at row 3: x';
  const cases: [string, boolean][] = [
    [text, true],
    ['Unknown CSV format: could not detect source type from header', false],
    ['Empty CSV: no data rows found', false],
  ];
  it.each(cases)('%s -> %s', (errorText, fallback) => {
    expect(isUnreadableLayout(errorText)).toBe(fallback);
  });
  it('splits the summary from the warnings', () => {
    expect(unreadableLayoutLines(text)).toEqual({
      summary: 'Recognised as Yahoo Finance (US) by its header, but none of its rows could be read (2 skipped)',
      warnings: [
        'Row 2: OHLC validation error at row 2: Adj Close is zero or negative: 0',
        'Row 3: Date parse error at row 3: x',
      ],
    });
  });
});

describe('dropped names and sizes', () => {
  // [name, taken]: a drop takes what the file chooser takes, in any case.
  const names: [string, boolean][] = [
    ['prices.csv', true],
    ['a.CSV', true],
    ['a.Csv', true],
    ['export.txt', true],
    ['EXPORT.TXT', true],
    ['a.csv.txt', true],
    ['.csv', true],
    ['csv', false],
    ['prices.xlsx', false],
    ['prices.csv.zip', false],
    ['prices.tsv', false],
    ['prices', false],
  ];
  it.each(names)('%s taken: %s', (name, accepted) => {
    expect(isPriceFileName(name)).toBe(accepted);
  });

  it('gives the chooser the same endings', () => {
    expect(PRICE_FILE_ACCEPT.split(',')).toEqual([...PRICE_FILE_ENDINGS]);
    expect(PRICE_FILE_ACCEPT).toBe('.csv,.txt');
  });

  it('allows exactly 100 MiB and refuses one byte more', () => {
    expect(MAX_FILE_BYTES).toBe(104857600);
    expect(isTooLarge(MAX_FILE_BYTES)).toBe(false);
    expect(isTooLarge(MAX_FILE_BYTES + 1)).toBe(true);
  });
});

describe('texts of the form and the card', () => {
  it('labels a column "k: header", or "k" when the header is empty or missing', () => {
    const headers = ['Date', '', '始値'];
    expect([0, 1, 2, 3].map((k) => columnLabel(k, headers))).toEqual(['0: Date', '1', '2: 始値', '3']);
  });

  // [case, an import finished before the choice, the fields after it]
  const typed = { code: '7203', name: 'Toyota', market: 'TSE Prime' };
  const choices: [string, boolean, typeof typed][] = [
    ['after a finished import: code, name and market cleared', true, { code: '', name: '', market: '' }],
    ['before any import finished: kept as typed', false, typed],
  ];
  it.each(choices)('a new file %s', (_label, finished, expected) => {
    expect(fieldsForNewFile(typed, finished)).toEqual(expected);
  });

  it('sends a blank field as missing and a typed one trimmed', () => {
    expect(optionalText('   ')).toBeNull();
    expect(optionalText(' 7203 ')).toBe('7203');
    expect(optionalText('\u3000')).toBeNull();
  });

  // [case, the save-as name typed, the check's text key]
  const names: [string, string, string | null][] = [
    ['blank (nothing is saved)', ' \u3000 ', null],
    ['100 characters', 'm'.repeat(100), null],
    ['100 four-byte characters inside blanks', ` ${'😀'.repeat(100)} `, null],
    ['101 characters', 'm'.repeat(101), 'mapping.saveMappingNameTooLong'],
    ['a megabyte', 'm'.repeat(1 << 20), 'mapping.saveMappingNameTooLong'],
  ];
  it.each(names)('checks a save-as name: %s', (_label, name, expected) => {
    expect(mappingNameProblem(name)).toBe(expected);
  });

  // [native text, the page's text key and values, or null for a text shown as it came]
  const refusals: [string, ReturnType<typeof knownRefusal>][] = [
    ['Mapping name must be 100 characters or less', { key: 'mapping.saveMappingNameTooLong', params: {} }],
    ['Refused: Mapping name must be 100 characters or less', { key: 'mapping.saveMappingNameTooLong', params: {} }],
    [
      'Split ratios out of range: the prices of 2024-01-04 adjusted by the split and reverse-split ratios after it leave the range',
      { key: 'corporateAction.ratiosOutOfRange', params: { date: '2024-01-04' } },
    ],
    [
      "Adjusted close out of range on 1999-12-31: the file's adjusted close against its close takes the day's prices beyond",
      { key: 'mapping.adjustedCloseOutOfRange', params: { date: '1999-12-31' } },
    ],
    ['Duplicate column assignment: column 0 assigned to multiple fields', null],
    ['data_source_disabled', { key: 'import.dataSourceDisabled', params: {} }],
    ['Failed to load data', null],
  ];
  it.each(refusals)('words the native refusal "%s" itself', (text, expected) => {
    expect(knownRefusal(text)).toEqual(expected);
  });

  it('links only to https addresses', () => {
    expect(Object.keys(SOURCE_LINKS)).toHaveLength(5);
    for (const url of Object.values(SOURCE_LINKS)) expect(new URL(url).protocol).toBe('https:');
  });
});
