// The setup page's own checks of what the trader typed, run before Run and before the audit is asked:
// every number field of the form and every parameter field of the strategies, each to one problem (a
// text key and its values, translated where it is shown) or none. Empty, non-numeric, out-of-range and
// fractional values never reach the native side, where they would come back as the reader's texts.
import { above, atLeast, checkNumberText, countRule, type NumberRule, type Problem } from '../../format/numberChecks';
import type { FormField, SetupForm } from './setupForm';

export type { Problem } from '../../format/numberChecks';

export const MAX_NAME_LENGTH = 100;

// The fields the checks cover, in the order the page shows them (the first problem is the one the page
// scrolls to).
export const CHECKED_FIELDS = [
  'name',
  'offset',
  'orderValidityDays',
  'lotSize',
  'initialCash',
  'fixedShares',
  'fixedAmount',
  'commissionRate',
  'commissionMinimum',
  'slippageRate',
  'takeProfit',
  'stopLoss',
] as const satisfies readonly FormField[];

export type CheckedField = (typeof CHECKED_FIELDS)[number];
export type FieldProblems = Partial<Record<CheckedField, Problem>>;

// The rules of the form's number fields. The rate ranges are those of the settings screen.
export const FIELD_RULES: Record<Exclude<CheckedField, 'name' | 'fixedShares'>, NumberRule> = {
  offset: { required: false, integer: false, min: atLeast(0) },
  orderValidityDays: countRule(0),
  lotSize: countRule(1),
  initialCash: { required: true, integer: false, min: above(0), rangeKey: 'validation.initialCashMin' },
  fixedAmount: { required: true, integer: false, min: above(0) },
  commissionRate: { required: true, integer: false, min: atLeast(0), max: 0.1, rangeKey: 'validation.commissionRateRange' },
  commissionMinimum: { required: true, integer: false, min: atLeast(0), rangeKey: 'validation.commissionMinRange' },
  slippageRate: { required: true, integer: false, min: atLeast(0), max: 0.05, rangeKey: 'validation.slippageRateRange' },
  takeProfit: { required: false, integer: false, min: above(0) },
  stopLoss: { required: false, integer: false, min: above(0) },
};

// Fixed shares: a whole number of at least one lot (fewer shares round down to none and the run would
// trade nothing). The lot is the typed lot size when that is a valid count, else 1.
function checkFixedShares(shares: string, lotSize: string): Problem | null {
  const lot = checkNumberText(lotSize, FIELD_RULES.lotSize) === null ? Number(lotSize) : 1;
  const problem = checkNumberText(shares, { required: true, integer: true, min: atLeast(lot), max: Number.MAX_SAFE_INTEGER });
  if (problem?.key === 'validation.atLeast') return { key: 'validation.sharesMinLot', params: { lot } };
  return problem;
}

// The problems of the form's fields; fields the form does not send (the offset and validity of a
// market order, the sizing fields of another sizing) are not checked.
export function checkSetupFields(form: SetupForm): FieldProblems {
  const problems: FieldProblems = {};
  const put = (field: CheckedField, problem: Problem | null) => {
    if (problem) problems[field] = problem;
  };
  if ([...form.name.trim()].length > MAX_NAME_LENGTH) put('name', { key: 'validation.nameTooLong', params: { max: MAX_NAME_LENGTH } });
  if (form.orderType !== 'Market') {
    put('offset', checkNumberText(form.offset, FIELD_RULES.offset));
    put('orderValidityDays', checkNumberText(form.orderValidityDays, FIELD_RULES.orderValidityDays));
  }
  put('lotSize', checkNumberText(form.lotSize, FIELD_RULES.lotSize));
  put('initialCash', checkNumberText(form.initialCash, FIELD_RULES.initialCash));
  if (form.sizingType === 'FixedShares') put('fixedShares', checkFixedShares(form.fixedShares, form.lotSize));
  if (form.sizingType === 'FixedAmount') put('fixedAmount', checkNumberText(form.fixedAmount, FIELD_RULES.fixedAmount));
  put('commissionRate', checkNumberText(form.commissionRate, FIELD_RULES.commissionRate));
  put('commissionMinimum', checkNumberText(form.commissionMinimum, FIELD_RULES.commissionMinimum));
  put('slippageRate', checkNumberText(form.slippageRate, FIELD_RULES.slippageRate));
  put('takeProfit', checkNumberText(form.takeProfit, FIELD_RULES.takeProfit));
  put('stopLoss', checkNumberText(form.stopLoss, FIELD_RULES.stopLoss));
  return problems;
}
