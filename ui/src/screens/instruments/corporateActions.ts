// The rules of the corporate-actions panel: the kinds the add form offers, the form's checks in their
// order, the request it sends (values exactly as typed) and the value cell of a listed action.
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
