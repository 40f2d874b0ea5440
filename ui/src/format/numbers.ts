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

// The symbol, then the number in the grouping of the current language with at most three decimals:
// formatMoney(-1234) is "¥-1,234"; a value that rounds to zero has no sign.
export function formatMoney(value: NumberLike, symbol = '¥'): string {
  const n = toNumber(value);
  if (Number.isNaN(n)) return asText(value);
  return symbol + new Intl.NumberFormat(numberLocale(), { maximumFractionDigits: 3, signDisplay: 'negative' }).format(n);
}

// A fraction as a percentage with two decimals and "%": "+" above zero, "-" below, no sign on zero.
// The sign is that of the rounded text, so -0.00001 reads "0.00%".
export function formatPercent(fraction: NumberLike): string {
  const n = toNumber(fraction);
  if (Number.isNaN(n)) return asText(fraction);
  const text = unsignedZero((n * 100).toFixed(2));
  return `${Number(text) > 0 ? '+' : ''}${text}%`;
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
