// The native side's texts as the page shows them. The core replies its failures, import warnings and
// diagnosis lines in its own fixed English; each form it writes has one entry here, its values (row,
// column, date, count, id, name) read out of the text and put into the page's own sentence in the
// current language. A text no entry knows is never shown as it came: it becomes the page's generic
// sentence for that kind of failure, with the code when the text is a bare code.
import { i18n } from '../i18n';
import { sourceTypeLabel, statusLabel } from './labels';

// What the text was about; it chooses the generic sentence of a text no entry knows.
export type NativeTextKind = 'import' | 'warning' | 'run' | 'load' | 'save';

// A text as the page words it: the text key and the values it is filled with, each value as the
// native side wrote it (so a test can compare them with what the native side put in).
export interface NativeTextRef {
  key: string;
  values: Record<string, string>;
  // True for the generic sentence of a text no entry knows.
  unknown?: boolean;
  // The name of the value that is a native text itself, read by the next part.
  nested?: string;
}

type Rewrite = (value: string) => string;

interface Entry {
  pattern: RegExp;
  key: string;
  // Values shown in another form than the one read: a column or field name, a status, a layout.
  shown?: Record<string, Rewrite>;
  // The value that is a native text itself (what was wrong with a row), worded through the table too.
  nested?: string;
}
const byKey =
  (group: string): Rewrite =>
  (value) => {
    const key = `${group}${value}`;
    return i18n.exists(key) ? i18n.t(key) : value;
  };
const column = byKey('native.column_');
const field = byKey('native.field_');

// The values every texts' table holds once: a price read as text ("1234.5", "-1").
const PRICE = String.raw`-?[\d.]+`;

// The details after a row's number: what was wrong with the row.
const ROW_DETAILS: Entry[] = [
  { pattern: /^expected at least (?<required>\d+) columns, got (?<count>\d+)$/, key: 'native.rowColumnsShort' },
  { pattern: /^Date parse error at row \d+: (?<value>.*)$/s, key: 'native.rowDateParse' },
  {
    pattern: /^Number parse error at row \d+, column (?<column>\w+): (?<value>.*)$/s,
    key: 'native.rowNumberParse',
    shown: { column },
  },
  { pattern: /^OHLC validation error at row \d+: (?<detail>.*)$/s, key: 'native.rowOhlc', nested: 'detail' },
  { pattern: /^No trade data at row \d+$/, key: 'native.rowNoTrade' },
];

// What an OHLC check says of one row's prices, in a row warning and in the diagnosis alike.
const OHLC_DETAILS: Entry[] = [
  {
    pattern: new RegExp(`^Low \\((?<low>${PRICE})\\) must be <= Open \\((?<open>${PRICE})\\) and Close \\((?<close>${PRICE})\\)$`),
    key: 'native.ohlcLowAbove',
  },
  {
    pattern: new RegExp(`^High \\((?<high>${PRICE})\\) must be >= Open \\((?<open>${PRICE})\\) and Close \\((?<close>${PRICE})\\)$`),
    key: 'native.ohlcHighBelow',
  },
  { pattern: /^Volume \((?<volume>-?\d+)\) must be >= 0$/, key: 'native.ohlcVolumeNegative' },
  {
    pattern: new RegExp(`^(?<field>Open|High|Low|Close) \\((?<value>${PRICE})\\) must be > 0$`),
    key: 'native.ohlcNotPositive',
    shown: { field: column },
  },
  { pattern: new RegExp(`^Adj Close is zero or negative: (?<value>${PRICE})$`), key: 'native.ohlcAdjustedNotPositive' },
];

const ENTRIES: Entry[] = [
  // A run's refusal for want of bars.
  {
    pattern: /^Insufficient price data: strategy requires at least (?<required>\d+) bars, but only (?<count>\d+) available/,
    key: 'backtest.insufficientData',
  },
  // The import's failures.
  { pattern: /^Empty CSV: no data rows found$/, key: 'native.emptyCsv' },
  { pattern: /^Encoding detection failed: /, key: 'native.encodingFailed' },
  { pattern: /^Unknown CSV format: could not detect source type from header$/, key: 'native.unknownFormat' },
  // The code left blank (or nothing but a suffix such as ".T") is named "empty".
  { pattern: /^Invalid instrument code: empty$/, key: 'native.codeEmpty' },
  { pattern: /^Invalid instrument code: (?<code>.*)$/s, key: 'native.invalidCode' },
  { pattern: /^Duplicate column assignment: column (?<column>\d+) assigned to multiple fields$/, key: 'native.duplicateColumn' },
  {
    pattern: /^Recognised as (?<format>.+) by its header, but none of its rows could be read \((?<count>\d+) skipped\)$/,
    key: 'native.noReadableRow',
    shown: { format: (name) => detectedFormatLabel(name) },
  },
  { pattern: /^\.\.\. and (?<count>\d+) more$/, key: 'native.moreWarnings' },
  { pattern: /^Instrument code must be (?<max>\d+) characters or less$/, key: 'native.codeTooLong' },
  { pattern: /^Instrument name must be (?<max>\d+) characters or less$/, key: 'native.nameTooLong' },
  { pattern: /^Market name must be (?<max>\d+) characters or less$/, key: 'native.marketNameTooLong' },
  { pattern: /^Invalid market code: (?<code>.*) \(expected JP or US\)$/s, key: 'native.marketCodeInvalid' },
  { pattern: /^data_source_disabled$/, key: 'import.dataSourceDisabled' },
  { pattern: /^Mapping name must be 100 characters or less$/, key: 'mapping.saveMappingNameTooLong' },
  { pattern: /^Split ratios out of range: the prices of (?<date>\d{4}-\d{2}-\d{2}) /, key: 'corporateAction.ratiosOutOfRange' },
  { pattern: /^Adjusted close out of range on (?<date>\d{4}-\d{2}-\d{2}):/, key: 'mapping.adjustedCloseOutOfRange' },
  // A file's warnings: a row's number and what was wrong with it, a date given twice.
  {
    pattern: /^Row (?<row>\d+): repeated date (?<date>\d{4}-\d{2}-\d{2}); row (?<kept>\d+) is stored instead$/,
    key: 'native.rowRepeatedDate',
  },
  { pattern: /^Row (?<row>\d+): (?<detail>.*)$/s, key: 'native.rowWarning', nested: 'detail' },
  ...ROW_DETAILS,
  ...OHLC_DETAILS,
  // The diagnosis: gaps between stored dates, a row's OHLC finding.
  {
    pattern: /^(?<from>\d{4}-\d{2}-\d{2}) -> (?<to>\d{4}-\d{2}-\d{2}) \((?<days>\d+) business days\)$/,
    key: 'native.gap',
  },
  { pattern: /^(?<date>\d{4}-\d{2}-\d{2}): (?<detail>.*)$/s, key: 'native.datedFinding', nested: 'detail' },
  // What is not (or no longer) stored.
  { pattern: /^Backtest with id (?<id>\d+) not found$/, key: 'native.backtestNotFound' },
  { pattern: /^Result for backtest (?<id>\d+) not found$/, key: 'native.backtestNotFound' },
  {
    pattern: /^Backtest '(?<name>.*)' has status: (?<status>pending|running|completed|failed|cancelled)\. No results available\.$/s,
    key: 'backtest.noResults',
    shown: { status: (status) => statusLabel(status.charAt(0).toUpperCase() + status.slice(1)) },
  },
  { pattern: /^DataSource with id (?<id>\d+) not found$/, key: 'native.dataSourceNotFound' },
  { pattern: /^Corporate action with id (?<id>\d+) not found$/, key: 'native.corporateActionNotFound' },
  { pattern: /^Instrument with id (?<id>\d+) not found$/, key: 'native.instrumentNotFound' },
  { pattern: /^Instrument with code '(?<code>.*)' not found$/s, key: 'native.instrumentCodeNotFound' },
  // The refusals of an instrument's edit and of a corporate action.
  { pattern: /^Instrument code is required$/, key: 'native.codeEmpty' },
  { pattern: /^Instrument name is required$/, key: 'native.nameEmpty' },
  { pattern: /^Invalid instrument type: (?:Unknown instrument type: )?(?<value>.*)$/s, key: 'native.instrumentTypeInvalid' },
  { pattern: /^Invalid date: /, key: 'native.actionDateInvalid' },
  { pattern: /^Invalid ratio: must be positive$/, key: 'corporateAction.invalidRatio' },
  { pattern: /^Invalid cash_amount: /, key: 'corporateAction.invalidCashAmount' },
  // The settings' refusals.
  { pattern: /^(?<field>\w+) is not a valid number: (?<value>.*)$/s, key: 'native.settingNotNumber', shown: { field } },
  { pattern: /^(?<field>\w+) must be non-negative: (?<value>.*)$/s, key: 'native.settingNegative', shown: { field } },
  { pattern: /^Invalid sizing type: (?<value>.*)$/s, key: 'native.settingSizingType' },
  { pattern: /^Export folder must be (?<max>\d+) characters or less$/, key: 'native.exportFolderTooLong' },
  { pattern: /^Export folder must be an absolute path: (?<folder>.*)$/s, key: 'native.exportFolderNotAbsolute' },
  { pattern: /^Export folder does not exist: (?<folder>.*)$/s, key: 'native.exportFolderMissing' },
  { pattern: /^Export folder cannot be opened: (?<folder>.*) \([^()]*\)$/s, key: 'native.exportFolderUnopenable' },
  { pattern: /^Export folder is not a folder: (?<folder>.*)$/s, key: 'native.exportFolderNotFolder' },
  // The short texts that stand for a failure whose details are kept from the page.
  { pattern: /^A database error occurred$/, key: 'native.databaseError' },
  { pattern: /^A database migration error occurred$/, key: 'native.migrationError' },
  { pattern: /^A database encryption error occurred$/, key: 'native.encryptionError' },
  { pattern: /^Failed to load data$/, key: 'native.loadFailed' },
  { pattern: /^The disk is full: free some space, then try again$/, key: 'native.diskFull' },
];

const GENERIC_KEYS: Record<NativeTextKind, string> = {
  import: 'native.unknownImport',
  warning: 'native.unknownWarning',
  run: 'native.unknownRun',
  load: 'native.unknownLoad',
  save: 'native.unknownSave',
};

// A bare code ("data_source_disabled", "UnknownFormat"): a word of letters, digits and underscores.
const CODE = /^[A-Za-z][A-Za-z0-9_]*$/;

function match(text: string): { entry: Entry; values: Record<string, string> } | null {
  for (const entry of ENTRIES) {
    const found = entry.pattern.exec(text);
    if (found) return { entry, values: { ...(found.groups ?? {}) } };
  }
  return null;
}

// The prefix of a failure's full text ("Not found: Backtest with id 7 not found"), as a run's failure
// event carries it: the text after it is the one the entries know.
const KIND_PREFIX = /^(?:Database error|Migration error|Not found|Data conversion error|Encryption error|Refused): /;

// The key and the values read out of one native text (one line; trailing blanks ignored).
export function nativeTextRef(text: string, kind: NativeTextKind): NativeTextRef {
  const trimmed = text.trim().replace(KIND_PREFIX, '');
  const found = match(trimmed);
  if (found) return { key: found.entry.key, values: found.values, nested: found.entry.nested };
  const code = CODE.test(trimmed) ? trimmed : '';
  return { key: GENERIC_KEYS[kind], values: code === '' ? {} : { code }, unknown: true };
}

// The text's reading and those of the native texts nested in it, outermost first ("Row 3: OHLC
// validation error at row 3: Low (12) must be ..." gives three).
export function nativeTextParts(text: string, kind: NativeTextKind): NativeTextRef[] {
  const ref = nativeTextRef(text, kind);
  const inner = ref.nested === undefined ? undefined : ref.values[ref.nested];
  return inner === undefined ? [ref] : [ref, ...nativeTextParts(inner, 'warning')];
}

function lineText(text: string, kind: NativeTextKind): string {
  const line = text.trim().replace(KIND_PREFIX, '');
  const ref = nativeTextRef(line, kind);
  if (ref.unknown) {
    const sentence = i18n.t(ref.key);
    return ref.values.code ? i18n.t('native.withCode', { text: sentence, code: ref.values.code }) : sentence;
  }
  const entry = (match(line) as { entry: Entry }).entry;
  const values: Record<string, string> = { ...ref.values };
  for (const [name, rewrite] of Object.entries(entry.shown ?? {})) {
    if (values[name] !== undefined) values[name] = rewrite(values[name]);
  }
  if (entry.nested !== undefined && values[entry.nested] !== undefined) {
    values[entry.nested] = lineText(values[entry.nested], 'warning');
  }
  return i18n.t(ref.key, values);
}

// The page's text of one native text in the current language. A text of several lines (a failure
// followed by the warnings of its rows) gives its lines' texts, one per line.
export function nativeText(text: string, kind: NativeTextKind): string {
  return String(text)
    .split('\n')
    .map((line, i) => lineText(line, i === 0 ? kind : 'warning'))
    .join('\n');
}

// The failure a rejected command gave (a text, or anything else as its text) as the page words it.
export function failureText(failure: unknown, kind: NativeTextKind): string {
  return nativeText(typeof failure === 'string' ? failure : String(failure), kind);
}

// The layout names the import's diagnosis gives, each to the source kind whose label the page shows.
const DETECTED_FORMATS: Record<string, string> = {
  'SBI HYPER SBI 2': 'SbiHyperSbi2',
  '楽天 MarketSpeed II': 'RakutenMarketSpeed2',
  'Yahoo!ファイナンス VIP倶楽部': 'YahooFinanceVip',
  'Investing.com': 'InvestingCom',
  'Yahoo Finance (US)': 'YahooFinanceUs',
  'Custom CSV': 'CustomCsv',
};

// A detected layout by the one name its source has on every screen; a name not listed is shown as is.
export function detectedFormatLabel(name: string): string {
  const sourceType = DETECTED_FORMATS[name];
  return sourceType === undefined ? name : sourceTypeLabel(sourceType);
}

// A data source by its name: a broker's or portal's source (and the custom source of imports without a
// mapping name) is named after its kind's database text, shown as that kind's label; a source named by
// its mapping keeps the name the user gave.
export function dataSourceName(source: { source_type: string; source_name: string }): string {
  return i18n.exists(`sourceType.${source.source_name}`) ? sourceTypeLabel(source.source_name) : source.source_name;
}
