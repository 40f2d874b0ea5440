// Checks of a number typed into a field, as the page runs them before anything is sent: blank (when
// the field is required), not a number, not a whole number, out of range. Each gives one problem: a
// text key and its values, translated where it is shown, so a message follows the page's language.

export interface Problem {
  key: string;
  params?: Record<string, string | number>;
}

// The largest whole number the native side reads into its 32-bit counts (lot size, validity, periods).
export const MAX_COUNT = 4294967295;

// A number as the native decimal reader takes it: an optional sign, digits with at most one point, an
// optional exponent. Blanks, commas and hexadecimal are not numbers here.
const NUMBER_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

export interface Bound {
  value: number;
  inclusive: boolean;
}

export interface NumberRule {
  required: boolean;
  integer: boolean;
  min?: Bound;
  // The largest value taken (inclusive).
  max?: number;
  // The message of a value out of range; the generic ones name the bound that failed.
  rangeKey?: string;
}

const REQUIRED: Problem = { key: 'validation.required' };
const NOT_NUMBER: Problem = { key: 'validation.notNumber' };
const NOT_WHOLE: Problem = { key: 'validation.wholeNumber' };


// The problem of one typed value under `rule`, or null. Blank is a problem only for a required field.
export function checkNumberText(text: string, rule: NumberRule): Problem | null {
  if (text.trim() === '') return rule.required ? REQUIRED : null;
  if (!NUMBER_TEXT.test(text)) return NOT_NUMBER;
  const value = Number(text);
  if (!Number.isFinite(value)) return NOT_NUMBER;
  if (rule.integer && !Number.isInteger(value)) return NOT_WHOLE;
  const { min, max } = rule;
  if (min !== undefined && (min.inclusive ? value < min.value : value <= min.value)) {
    if (rule.rangeKey) return { key: rule.rangeKey };
    return { key: min.inclusive ? 'validation.atLeast' : 'validation.greaterThan', params: { min: min.value } };
  }
  if (max !== undefined && value > max) return rule.rangeKey ? { key: rule.rangeKey } : { key: 'validation.atMost', params: { max } };
  return null;
}

export const atLeast = (value: number): Bound => ({ value, inclusive: true });
export const above = (value: number): Bound => ({ value, inclusive: false });

// A count the native side reads as a 32-bit whole number, at least `min`.
export function countRule(min: number): NumberRule {
  return { required: true, integer: true, min: atLeast(min), max: MAX_COUNT };
}
