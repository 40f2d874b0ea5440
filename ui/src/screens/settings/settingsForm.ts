// The settings form as the texts of its inputs: where it starts, how a stored `UserSettings` fills it,
// the four checked fields, the record Save sends, how a refused save reads, and what Reset puts back.
// Numbers are converted only for the checks; the record carries the texts as typed.
import type { UserSettings } from '../../api/types';
import { APP_DEFAULTS } from '../../format/defaults';
import type { Language } from '../../i18n/language';
import { isSizingType, type SizingType } from '../../strategy/catalogue';

export interface SettingsForm {
  commissionRate: string;
  commissionMin: string;
  slippageRate: string;
  sizingType: SizingType;
  fixedShares: string;
  fixedAmount: string;
  initialCash: string;
  exportDirectory: string;
}

export const DEFAULT_SETTINGS: UserSettings = {
  default_commission_rate: APP_DEFAULTS.COMMISSION_RATE,
  default_commission_minimum: APP_DEFAULTS.COMMISSION_MINIMUM,
  default_slippage_rate: APP_DEFAULTS.SLIPPAGE_RATE,
  default_sizing_type: 'AllIn',
  default_fixed_shares: APP_DEFAULTS.FIXED_SHARES,
  default_fixed_amount: APP_DEFAULTS.FIXED_AMOUNT,
  default_initial_cash: APP_DEFAULTS.INITIAL_CASH,
  export_directory: null,
};

// The form before the stored settings arrive (and after Reset).
export function initialSettingsForm(): SettingsForm {
  return formFromSettings(DEFAULT_SETTINGS);
}

// A sizing type the form does not know keeps the form's current one.
export function formFromSettings(settings: UserSettings, current: SizingType = 'AllIn'): SettingsForm {
  return {
    commissionRate: settings.default_commission_rate,
    commissionMin: settings.default_commission_minimum,
    slippageRate: settings.default_slippage_rate,
    sizingType: isSizingType(settings.default_sizing_type) ? settings.default_sizing_type : current,
    fixedShares: String(settings.default_fixed_shares ?? APP_DEFAULTS.FIXED_SHARES),
    fixedAmount: settings.default_fixed_amount ?? APP_DEFAULTS.FIXED_AMOUNT,
    initialCash: settings.default_initial_cash,
    exportDirectory: settings.export_directory ?? '',
  };
}

export type SettingsField = 'commissionRate' | 'commissionMin' | 'slippageRate' | 'initialCash' | 'fixedShares' | 'fixedAmount';
export type SettingsErrors = Partial<Record<SettingsField, string>>;

// The script's number conversion: "" (and blanks) count as 0, anything unreadable is NaN.
function inRange(text: string, min: number, max: number, minInclusive = true): boolean {
  const value = Number(text);
  if (Number.isNaN(value)) return false;
  return (minInclusive ? value >= min : value > min) && value <= max;
}

// What is wrong with a number field's text before its range is asked: a comma (a decimal comma such
// as "0,1", or digit grouping, which the number conversion would not read as meant) or nothing
// written. null when the text may be read as a number.
export function numberTextError(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return 'validation.required';
  if (trimmed.includes(',')) return 'validation.decimalComma';
  return null;
}

// The text key of each failed field; empty when all pass. Bounds are inclusive, initial capital
// must be above 0. The share count and the amount are checked only when `sizing` names their sizing.
export function validateSettings(
  commissionRate: string,
  commissionMin: string,
  slippageRate: string,
  initialCash: string,
  sizing?: Pick<SettingsForm, 'sizingType' | 'fixedShares' | 'fixedAmount'>,
): SettingsErrors {
  const errors: SettingsErrors = {};
  const check = (field: SettingsField, text: string, rangeOk: (text: string) => boolean, rangeKey: string) => {
    const found = numberTextError(text) ?? (rangeOk(text) ? null : rangeKey);
    if (found !== null) errors[field] = found;
  };
  check('commissionRate', commissionRate, (text) => inRange(text, 0, 0.1), 'validation.commissionRateRange');
  check('commissionMin', commissionMin, (text) => inRange(text, 0, Infinity), 'validation.commissionMinRange');
  check('slippageRate', slippageRate, (text) => inRange(text, 0, 0.05), 'validation.slippageRateRange');
  check('initialCash', initialCash, (text) => inRange(text, 0, Infinity, false), 'validation.initialCashMin');
  if (sizing?.sizingType === 'FixedShares') {
    const found = numberTextError(sizing.fixedShares);
    if (found !== null) errors.fixedShares = found;
  }
  if (sizing?.sizingType === 'FixedAmount') {
    const found = numberTextError(sizing.fixedAmount);
    if (found !== null) errors.fixedAmount = found;
  }
  return errors;
}

// The record Save sends: the share count as a number only with "FixedShares", the amount only with
// "FixedAmount", a blank folder as null.
export function settingsRecord(form: SettingsForm): UserSettings {
  const folder = form.exportDirectory.trim();
  return {
    default_commission_rate: form.commissionRate,
    default_commission_minimum: form.commissionMin,
    default_slippage_rate: form.slippageRate,
    default_sizing_type: form.sizingType,
    default_fixed_shares: form.sizingType === 'FixedShares' ? Number(form.fixedShares) : null,
    default_fixed_amount: form.sizingType === 'FixedAmount' ? form.fixedAmount : null,
    default_initial_cash: form.initialCash,
    export_directory: folder === '' ? null : folder,
  };
}

// A refused save as the page words it: the text key (with its values) of a native refusal the page
// knows, and the field it concerns; null for any other failure, which the page reports as a failed
// save without a reason. The native texts are found anywhere in the failure's text, the first one
// deciding.
export interface SaveRefusal {
  key: string;
  params?: Record<string, unknown>;
  field?: 'exportDirectory';
}

const FOLDER_REFUSALS: [RegExp, string][] = [
  [/Export folder must be an absolute path: /, 'settings.exportFolderNotAbsolute'],
  [/Export folder does not exist: /, 'settings.exportFolderMissing'],
  [/Export folder cannot be opened: /, 'settings.exportFolderUnreadable'],
  [/Export folder is not a folder: /, 'settings.exportFolderNotFolder'],
];
const FOLDER_TOO_LONG = /Export folder must be (\d+) characters or less/;
const DISK_FULL = 'The disk is full: free some space, then try again';

export function saveRefusal(text: string): SaveRefusal | null {
  const long = FOLDER_TOO_LONG.exec(text);
  if (long) return { key: 'settings.exportFolderTooLong', params: { max: Number(long[1]) }, field: 'exportDirectory' };
  // The first text found: the folder quoted after it may hold another's words.
  let first: { at: number; key: string } | null = null;
  for (const [pattern, key] of FOLDER_REFUSALS) {
    const at = text.search(pattern);
    if (at >= 0 && (first === null || at < first.at)) first = { at, key };
  }
  if (first) return { key: first.key, field: 'exportDirectory' };
  if (text.includes(DISK_FULL)) return { key: 'settings.diskFull' };
  return null;
}

// The language Reset puts back: Japanese when the system language starts with "ja".
export function systemDefaultLanguage(system: string): Language {
  return system.startsWith('ja') ? 'ja' : 'en';
}
