// Number formatters for money, percentages and decimals. An argument may be a number or a decimal
// text; texts go through the script's own number conversion (so "" counts as 0), and a value that does
// not convert comes back as its text, unchanged. None of them throws.
import { numberLocale } from './labels';

export type NumberLike = number | string | null | undefined;

function toNumber(value: NumberLike): number {
  return typeof value === 'number' ? value : Number(value);
}

function asText(value: NumberLike): string {
  return String(value);
}

// A rounded text without a sign on zero: "-0.00" (from -0.00001) reads "0.00".
function unsignedZero(text: string): string {
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

// Decimals an amount of money shows in its currency: whole yen, dollars (and any other sign) to the cent.
export function moneyDigits(symbol: string): number {
  return symbol === '¥' ? 0 : 2;
}

// Built once per locale and number of decimals: a page of trades formats thousands of amounts, and
// building a formatter costs far more than using one.
const moneyFormats = new Map<string, Intl.NumberFormat>();

function moneyFormat(symbol: string, locale: string): Intl.NumberFormat {
  const digits = moneyDigits(symbol);
  const key = `${locale}|${digits}`;
  let format = moneyFormats.get(key);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits });
    moneyFormats.set(key, format);
  }
  return format;
}

// The locale's grouped format of whole numbers and decimals as they come ("1,234.5"), built once per
// locale.
const groupedFormats = new Map<string, Intl.NumberFormat>();

export function groupedFormat(locale: string): Intl.NumberFormat {
  let format = groupedFormats.get(locale);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale);
    groupedFormats.set(locale, format);
  }
  return format;
}

// An amount of money without its sign symbol: grouped, rounded to its currency's decimals, a minus in
// front when negative and none on an amount that rounds to zero. formatAmount(-1234.5, '$') is
// "-1,234.50"; formatAmount(1234.5) is "1,235".
export function formatAmount(value: NumberLike, symbol = '¥', locale = numberLocale()): string {
  const n = toNumber(value);
  if (Number.isNaN(n)) return asText(value);
  const text = moneyFormat(symbol, locale).format(Math.abs(n));
  const rounded = Number(text.replace(/[^0-9.]/g, ''));
  return n < 0 && rounded !== 0 ? `-${text}` : text;
}

// The minus (when negative), the symbol, then the amount as `formatAmount` gives it:
// formatMoney(-1234.5, '$') is "-$1,234.50", formatMoney(10000000) is "¥10,000,000".
export function formatMoney(value: NumberLike, symbol = '¥'): string {
  if (Number.isNaN(toNumber(value))) return asText(value);
  const text = formatAmount(value, symbol);
  return text.startsWith('-') ? `-${symbol}${text.slice(1)}` : symbol + text;
}

// A fraction as a percentage with two decimals and "%": "+" above zero, "-" below, no sign on zero.
// The sign is that of the rounded text, so -0.00001 reads "0.00%".
export function formatPercent(fraction: NumberLike): string {
  const n = toNumber(fraction);
  if (Number.isNaN(n)) return asText(fraction);
  const text = unsignedZero((n * 100).toFixed(2));
  return `${Number(text) > 0 ? '+' : ''}${text}%`;
}

// A fraction that is a share of a whole (a win rate, an exposure): two decimals and "%", never a sign,
// since a rate is no gain: 0.4 reads "40.00%".
export function formatRate(fraction: NumberLike): string {
  const n = toNumber(fraction);
  if (Number.isNaN(n)) return asText(fraction);
  return `${unsignedZero((n * 100).toFixed(2))}%`;
}

// Whether a shown number reads as zero: no digit other than 0 in it ("0.00%", "-$0.00", "¥0").
export function readsAsZero(text: string): boolean {
  return !/[1-9]/.test(text);
}

// A change with the sign it reads: "+" in front above zero, the minus below, neither on a text that
// reads as zero ("+0.50", "-1,200", "0.00"). `text` is the change's size as shown, without sign.
function signed(negative: boolean, text: string): string {
  if (readsAsZero(text)) return text;
  return `${negative ? '-' : '+'}${text}`;
}

// The difference of two fractions in percentage points, as a signed number with two decimals (the
// caller adds the unit): 0.0125 reads "+1.25", -0.004 reads "-0.40", 0.00000002 reads "0.00".
export function formatPointChange(diff: NumberLike): string {
  const n = toNumber(diff);
  if (Number.isNaN(n)) return asText(diff);
  return signed(n < 0, Math.abs(n * 100).toFixed(2));
}

// A change of a plain number with `digits` decimals and its sign: 0.5 reads "+0.50", -8 with no
// decimals "-8", 0.001 "0.00".
export function formatDecimalChange(diff: NumberLike, digits = 2): string {
  const n = toNumber(diff);
  if (Number.isNaN(n)) return asText(diff);
  return signed(n < 0, Math.abs(n).toFixed(digits));
}

// A change of money with its sign in front of the symbol, in the currency's decimals: 2000 reads
// "+¥2,000", -1.5 with "$" "-$1.50", 0.4 yen "¥0".
export function formatMoneyChange(diff: NumberLike, symbol = '¥'): string {
  const n = toNumber(diff);
  if (Number.isNaN(n)) return asText(diff);
  const size = formatAmount(Math.abs(n), symbol);
  return readsAsZero(size) ? symbol + size : `${n < 0 ? '-' : '+'}${symbol}${size}`;
}

// The number with exactly `digits` decimals and no grouping: 9999 reads "9999.00".
export function formatDecimal(value: NumberLike, digits = 2): string {
  const n = toNumber(value);
  if (Number.isNaN(n)) return asText(value);
  return unsignedZero(n.toFixed(digits));
}

// A fraction as a percentage with one decimal and a trailing ".0" removed, without "%": 0.07 reads "7".
export function formatShortPercent(fraction: NumberLike): string {
  const n = toNumber(fraction);
  if (Number.isNaN(n)) return asText(fraction);
  return unsignedZero((n * 100).toFixed(1)).replace(/\.0$/, '');
}
