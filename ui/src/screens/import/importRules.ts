// The import screen's fixed rules: the largest file, the names a drop accepts, the kinds and date
// formats it offers, when a failed import turns into the column-mapping flow, the mapping the card
// starts from, which fields a new file clears, the save-as name's check and the refusals the page
// words itself.
import type { ColumnMapping, CsvDelimiter, CsvPreview, DateFormat, InstrumentType } from '../../api/types';

export const MAX_FILE_BYTES = 100 * 1024 * 1024;
export const MIN_MAPPING_COLUMNS = 6;

export const INSTRUMENT_TYPES: readonly { value: InstrumentType; labelKey: string }[] = [
  { value: 'stock', labelKey: 'import.typeStock' },
  { value: 'etf', labelKey: 'import.typeEtf' },
  { value: 'reit', labelKey: 'import.typeReit' },
  { value: 'other', labelKey: 'import.typeOther' },
];

// The formats a user may pick; the labels read the same in every language. `SlashMdy` is not among
// them: it is only ever kept from a suggested or saved mapping.
export const DATE_FORMAT_OPTIONS: readonly { value: DateFormat; label: string }[] = [
  { value: 'SlashYmd', label: 'YYYY/MM/DD' },
  { value: 'HyphenYmd', label: 'YYYY-MM-DD' },
  { value: 'JapaneseYmd', label: 'YYYY年MM月DD日' },
  { value: 'SlashDmy', label: 'DD/MM/YYYY' },
];

// How the date-format select shows a kept `SlashMdy`: an extra option that cannot be chosen.
export const KEPT_DATE_FORMAT_LABELS: Partial<Record<DateFormat, string>> = { SlashMdy: 'MM/DD/YYYY' };

export type ColumnField = 'date_col' | 'open_col' | 'high_col' | 'low_col' | 'close_col' | 'volume_col';

export const MAPPING_FIELDS: readonly { field: ColumnField; labelKey: string }[] = [
  { field: 'date_col', labelKey: 'mapping.dateCol' },
  { field: 'open_col', labelKey: 'mapping.openCol' },
  { field: 'high_col', labelKey: 'mapping.highCol' },
  { field: 'low_col', labelKey: 'mapping.lowCol' },
  { field: 'close_col', labelKey: 'mapping.closeCol' },
  { field: 'volume_col', labelKey: 'mapping.volumeCol' },
];

export const DELIMITERS: readonly { value: CsvDelimiter; labelKey: string }[] = [
  { value: 'Comma', labelKey: 'mapping.delimiterComma' },
  { value: 'Tab', labelKey: 'mapping.delimiterTab' },
];

// The endings of the price files the screen takes, chosen or dropped alike: the file chooser's accept
// list is made of them, and a dropped file's name is read against them in any case ("PRICES.CSV"), as
// the chooser reads them. Broker tools write their CSV exports as ".txt" too.
export const PRICE_FILE_ENDINGS = ['.csv', '.txt'] as const;

export const PRICE_FILE_ACCEPT = PRICE_FILE_ENDINGS.join(',');

export function isPriceFileName(name: string): boolean {
  const lower = name.toLowerCase();
  return PRICE_FILE_ENDINGS.some((ending) => lower.endsWith(ending));
}

export function isTooLarge(size: number): boolean {
  return size > MAX_FILE_BYTES;
}

// The native side's texts for a layout it does not recognise: plain, case-sensitive substrings.
export function isUnknownFormat(errorText: string): boolean {
  return errorText.includes('Unknown CSV format') || errorText.includes('UnknownFormat');
}

// The native side's text for a file of a recognised layout none of whose rows could be read: its first
// line names the layout, the lines after it are the rows' warnings.
export function isUnreadableLayout(errorText: string): boolean {
  return errorText.includes('none of its rows could be read');
}

// The lines of such a text: the summary, then one warning per line.
export function unreadableLayoutLines(errorText: string): { summary: string; warnings: string[] } {
  const [summary = '', ...warnings] = errorText.split('\n');
  return { summary, warnings };
}

const YMD_FORMS: readonly [DateFormat, RegExp][] = [
  ['SlashYmd', /^(\d{4})\/(\d{1,2})\/(\d{1,2})$/],
  ['HyphenYmd', /^(\d{4})-(\d{1,2})-(\d{1,2})$/],
  ['JapaneseYmd', /^(\d{4})年(\d{1,2})月(\d{1,2})日$/],
];
const DAY_MONTH_YEAR = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/;

const isMonth = (text: string) => Number(text) >= 1 && Number(text) <= 12;
const isDay = (text: string) => Number(text) >= 1 && Number(text) <= 31;

// The date format that reads every one of `dates` (the first cells of the date column), or null when
// none does or there is no date. Day-first slashes are taken unless a first part above 12 can only be
// a month's day second: then the dates are month-first (a format kept, not offered).
export function dateFormatOfDates(dates: readonly string[]): DateFormat | null {
  const samples = dates.map((date) => date.trim()).filter((date) => date !== '');
  if (samples.length === 0) return null;
  for (const [format, form] of YMD_FORMS) {
    const read = samples.every((date) => {
      const parts = form.exec(date);
      return parts !== null && isMonth(parts[2]) && isDay(parts[3]);
    });
    if (read) return format;
  }
  const slashed = samples.map((date) => DAY_MONTH_YEAR.exec(date));
  if (slashed.some((parts) => parts === null)) return null;
  const parts = slashed as RegExpExecArray[];
  if (parts.every((p) => isDay(p[1]) && isMonth(p[2]))) return 'SlashDmy';
  if (parts.every((p) => isMonth(p[1]) && isDay(p[2]))) return 'SlashMdy';
  return null;
}

// The first rows' cells of column `column`.
function columnCells(preview: CsvPreview, column: number): string[] {
  return preview.rows.map((row) => row[column] ?? '');
}

// The preview's suggested mapping taken whole, else the first six columns in order (the last column
// repeated when there are fewer), the delimiter the preview split the rows with, with a header, and the
// date format that reads the first dates of column 0 (slash dates when none does).
export function initialColumnMapping(preview: CsvPreview): ColumnMapping {
  if (preview.suggested_mapping) return { ...preview.suggested_mapping };
  const last = Math.max(preview.total_columns - 1, 0);
  return {
    date_col: 0,
    open_col: Math.min(1, last),
    high_col: Math.min(2, last),
    low_col: Math.min(3, last),
    close_col: Math.min(4, last),
    volume_col: Math.min(5, last),
    has_header: true,
    date_format: dateFormatOfDates(columnCells(preview, 0)) ?? 'SlashYmd',
    delimiter: previewDelimiter(preview),
  };
}

// The delimiter the preview's rows were split with (comma for a reply that names none).
export function previewDelimiter(preview: CsvPreview): CsvDelimiter {
  return preview.delimiter ?? preview.suggested_mapping?.delimiter ?? 'Comma';
}

// A column choice: "k: header", or "k" when the header text is empty.
export function columnLabel(k: number, headers: readonly string[]): string {
  const header = headers[k] ?? '';
  return header === '' ? String(k) : `${k}: ${header}`;
}

// The instrument fields of the form that a new file's choice may clear.
export interface InstrumentFields {
  code: string;
  name: string;
  market: string;
}

// After a finished import the next file is most likely another instrument: the previous code, name
// and market would merge it into the one just imported, so they are cleared. Before that (a failed or
// unanswered import, a question left open) they stay as typed. The kind is kept either way.
export function fieldsForNewFile(fields: InstrumentFields, importFinished: boolean): InstrumentFields {
  return importFinished ? { code: '', name: '', market: '' } : fields;
}

// A blank field is a missing value.
export function optionalText(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

// The longest name a mapping is saved under, in characters once trimmed, as the native side counts it.
export const MAX_MAPPING_NAME_LENGTH = 100;

// The text key of what is wrong with the save-as name, or null when it may be sent (blank included:
// nothing is saved then).
export function mappingNameProblem(saveName: string): string | null {
  return [...saveName.trim()].length > MAX_MAPPING_NAME_LENGTH ? 'mapping.saveMappingNameTooLong' : null;
}

// Native refusals of an import the page words itself, each with the text key it reads as; a date the
// native text names is the text's `date`.
const KNOWN_REFUSALS: [RegExp, string][] = [
  [/Mapping name must be 100 characters or less/, 'mapping.saveMappingNameTooLong'],
  [/Split ratios out of range: the prices of (\d{4}-\d{2}-\d{2}) /, 'corporateAction.ratiosOutOfRange'],
  [/Adjusted close out of range on (\d{4}-\d{2}-\d{2}):/, 'mapping.adjustedCloseOutOfRange'],
  // The bare identifier of an import into a source switched off on the data-sources page.
  [/^data_source_disabled$/, 'import.dataSourceDisabled'],
];

// The text key and values of a known refusal, else null (the native text is shown as it came).
export function knownRefusal(errorText: string): { key: string; params: Record<string, string> } | null {
  for (const [pattern, key] of KNOWN_REFUSALS) {
    const found = pattern.exec(errorText);
    if (found) return { key, params: found[1] === undefined ? {} : { date: found[1] } };
  }
  return null;
}
