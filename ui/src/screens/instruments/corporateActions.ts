// The rules of the corporate-actions panel: the kinds the add form offers, the form's checks in their
// order, the request it sends (values exactly as typed), the value cell of a listed action and how a
// refused change reads.
import type { AddCorporateActionRequest, CorporateAction } from '../../api/types';

export const CORPORATE_ACTION_TYPES = ['split', 'reverse_split', 'dividend'] as const;

// Ratio and cash amount are held apart, so switching the kind keeps both.
export interface ActionForm {
  type: string;
  date: string;
  ratio: string;
  cash: string;
}

export const EMPTY_ACTION_FORM: ActionForm = { type: 'split', date: '', ratio: '', cash: '' };

// Only a dividend carries a cash amount; the other kinds carry a ratio.
export function carriesCash(type: string): boolean {
  return type === 'dividend';
}

// A non-blank text that the page's ordinary number conversion reads (blanks around it allowed) as a
// number above 0.
export function isPositiveNumberText(text: string): boolean {
  if (text.trim() === '') return false;
  return Number(text) > 0;
}

// The first failed check as its text key, or null when the form may be sent.
export function checkActionForm(form: ActionForm): string | null {
  if (form.date === '') return 'corporateAction.validationError';
  if (carriesCash(form.type)) {
    if (!isPositiveNumberText(form.cash)) return 'corporateAction.invalidCashAmount';
  } else if (!isPositiveNumberText(form.ratio)) {
    return 'corporateAction.invalidRatio';
  }
  return null;
}

export function addActionRequest(instrumentId: number, form: ActionForm): AddCorporateActionRequest {
  const cash = carriesCash(form.type);
  return {
    instrument_id: instrumentId,
    action_type: form.type,
    effective_date: form.date,
    ratio: cash ? null : form.ratio,
    cash_amount: cash ? form.cash : null,
  };
}

// What the value cell shows ("-" for a missing value) and the key of its tooltip.
export function actionValue(action: CorporateAction): { text: string; titleKey: string } {
  return carriesCash(action.action_type)
    ? { text: action.cash_amount ?? '-', titleKey: 'corporateAction.cashAmount' }
    : { text: action.ratio ?? '-', titleKey: 'corporateAction.ratio' };
}

// The native refusal of ratios that take the adjusted prices out of the decimal range, with the day
// whose prices leave it.
const RATIOS_OUT_OF_RANGE = /Split ratios out of range: the prices of (\d{4}-\d{2}-\d{2}) /;

// A failed addition or deletion as the panel shows it: a refusal the page knows in the page's words
// (its text key and values), any other text as it came.
export function actionFailure(text: string): { key: string; params: Record<string, string> } | { text: string } {
  const ratios = RATIOS_OUT_OF_RANGE.exec(text);
  if (ratios) return { key: 'corporateAction.ratiosOutOfRange', params: { date: ratios[1] } };
  // The form's own checks refuse these first; the native side says the same of a value it cannot read.
  if (text.startsWith('Invalid ratio: ')) return { key: 'corporateAction.invalidRatio', params: {} };
  if (text.startsWith('Invalid cash_amount: ')) return { key: 'corporateAction.invalidCashAmount', params: {} };
  return { text };
}
