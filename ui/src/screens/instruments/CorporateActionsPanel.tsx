// The splits, reverse splits and dividends of one instrument: listed, added through a small form and
// deleted after a confirmation. The native side rebuilds the adjusted prices after each change and
// replies the whole list. On an instrument whose file already adjusted its prices, an addition is
// stored only after the warning that it adjusts them a second time was confirmed. The form survives a
// switch to another instrument and a Cancel with what was typed; a successful addition closes and
// resets it. The panel stands below the instruments table, however long: opened for an instrument, it
// scrolls into view and its heading, which names the instrument, takes the focus.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type { CorporateAction, Instrument } from '../../api/types';
import { ConfirmDelete } from '../../components/ConfirmDelete';
import { useLoad } from '../../components/useLoad';
import { failureText as nativeFailureText } from '../../format/nativeText';
import {
  actionFailure,
  actionValue,
  addActionRequest,
  carriesCash,
  checkActionForm,
  CORPORATE_ACTION_TYPES,
  EMPTY_ACTION_FORM,
  type ActionForm,
} from './corporateActions';

interface CorporateActionsPanelProps {
  instrument: Pick<Instrument, 'id' | 'code' | 'name'>;
  onClose: () => void;
}

export function CorporateActionsPanel({ instrument, onClose }: CorporateActionsPanelProps) {
  const { t, i18n } = useTranslation();
  const id = useId();
  const instrumentId = instrument.id;
  const section = useRef<HTMLElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const [actions, setActions] = useState<CorporateAction[]>([]);
  const [loading, setLoading] = useState(true);
  const [errorText, setErrorText] = useState('');
  const [adding, setAdding] = useState(false);
  const [form, setForm] = useState<ActionForm>(EMPTY_ACTION_FORM);
  const [saving, setSaving] = useState(false);
  const [fileAdjusted, setFileAdjusted] = useState(false);
  const [confirmingAdd, setConfirmingAdd] = useState(false);
  const [confirmingDeleteId, setConfirmingDeleteId] = useState<number | null>(null);
  // The instrument shown now: a reply for one the panel has left is dropped.
  const shown = useRef(instrumentId);
  shown.current = instrumentId;

  useLoad(() => {
    setLoading(true);
    return {
      request: api.listCorporateActions(instrumentId),
      onReply: (list) => {
        setActions(list);
        setErrorText('');
        setLoading(false);
      },
      onFailure: (text) => {
        setErrorText(nativeFailureText(text, 'load'));
        setLoading(false);
      },
    };
  }, [instrumentId]);

  // Whether a file already adjusted the instrument's prices; a failed look-up warns as if it had.
  useLoad(() => {
    setFileAdjusted(false);
    setConfirmingAdd(false);
    setConfirmingDeleteId(null);
    return {
      request: api.getPriceSummary(instrumentId),
      onReply: (summary) => setFileAdjusted(summary.has_file_adjusted_prices === true),
      onFailure: () => setFileAdjusted(true),
    };
  }, [instrumentId]);

  // Each instrument it is opened for brings it into view with the focus on its heading.
  useEffect(() => {
    section.current?.scrollIntoView({ block: 'start' });
    heading.current?.focus({ preventScroll: true });
  }, [instrumentId]);

  const typeLabel = (type: string) => {
    const key = `corporateAction.type_${type}`;
    return i18n.exists(key) ? t(key) : type;
  };
  const failureText = (failure: unknown) => {
    const shown = actionFailure(String(failure));
    return 'text' in shown ? nativeFailureText(shown.text, 'save') : t(shown.key, shown.params);
  };
  const change = (patch: Partial<ActionForm>) => {
    setConfirmingAdd(false);
    setForm((current) => ({ ...current, ...patch }));
  };

  const save = (confirmed: boolean) => {
    const problem = checkActionForm(form);
    if (problem) {
      setConfirmingAdd(false);
      setErrorText(t(problem));
      return;
    }
    if (fileAdjusted && !confirmed) {
      setErrorText('');
      setConfirmingAdd(true);
      return;
    }
    setConfirmingAdd(false);
    const target = instrumentId;
    setSaving(true);
    setErrorText('');
    api.addCorporateAction(addActionRequest(target, form)).then(
      (list) => {
        if (shown.current === target) setActions(list);
        setAdding(false);
        setForm(EMPTY_ACTION_FORM);
        setSaving(false);
      },
      (failure: unknown) => {
        setErrorText(failureText(failure));
        setSaving(false);
      },
    );
  };

  const remove = (action: CorporateAction) => {
    setConfirmingDeleteId(null);
    const target = instrumentId;
    api.deleteCorporateAction(action.id, target).then(
      (list) => {
        if (shown.current !== target) return;
        setActions(list);
        setErrorText('');
      },
      (failure: unknown) => {
        if (shown.current === target) setErrorText(failureText(failure));
      },
    );
  };

  const cash = carriesCash(form.type);
  return (
    <section ref={section} className="card corporate-actions-panel" aria-labelledby={`${id}-title`}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12, marginBottom: 8 }}>
        <h3 ref={heading} id={`${id}-title`} tabIndex={-1}>
          {t('corporateAction.titleOf', { code: instrument.code, name: instrument.name })}
        </h3>
        <button type="button" className="btn btn-small" onClick={onClose}>
          {t('common.close')}
        </button>
      </div>
      <p className="info-note mb-16">{t('corporateAction.adjustedPriceNote')}</p>
      {errorText !== '' && (
        <div className="alert alert-error" role="alert">
          {errorText}
        </div>
      )}
      {loading ? (
        <div className="loading">{t('common.loading')}</div>
      ) : actions.length > 0 ? (
        <div className="table-container">
          <table className="data-table">
            <thead>
              <tr>
                <th>{t('corporateAction.date')}</th>
                <th>{t('corporateAction.type')}</th>
                <th>{t('corporateAction.value')}</th>
                <th>{t('corporateAction.actions')}</th>
              </tr>
            </thead>
            <tbody>
              {actions.map((action) => {
                const value = actionValue(action);
                return (
                  <tr key={action.id}>
                    <td>{action.effective_date}</td>
                    <td>{typeLabel(action.action_type)}</td>
                    <td className="text-mono" title={t(value.titleKey)}>
                      {value.text}
                    </td>
                    <td>
                      <div className="confirm-delete-actions">
                        <ConfirmDelete
                          confirming={confirmingDeleteId === action.id}
                          askLabel={t('common.delete')}
                          confirmLabel={t('common.confirmDelete')}
                          cancelLabel={t('common.cancel')}
                          onAsk={() => setConfirmingDeleteId(action.id)}
                          onConfirm={() => remove(action)}
                          onCancel={() => setConfirmingDeleteId(null)}
                        />
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      ) : (
        <p className="text-muted">{t('corporateAction.empty')}</p>
      )}
      {adding ? (
        <div className="mt-16">
          <div className="form-row">
            <div className="form-group">
              <label htmlFor={`${id}-type`}>{t('corporateAction.type')}</label>
              <select id={`${id}-type`} value={form.type} onChange={(event) => change({ type: event.target.value })}>
                {CORPORATE_ACTION_TYPES.map((type) => (
                  <option key={type} value={type}>
                    {typeLabel(type)}
                  </option>
                ))}
              </select>
            </div>
            <div className="form-group">
              <label htmlFor={`${id}-date`}>{t('corporateAction.date')}</label>
              <input id={`${id}-date`} type="date" value={form.date} onChange={(event) => change({ date: event.target.value })} />
            </div>
          </div>
          {cash ? (
            <div className="form-group">
              <label htmlFor={`${id}-cash`}>{t('corporateAction.cashAmount')}</label>
              <input
                id={`${id}-cash`}
                type="text"
                placeholder={t('corporateAction.cashAmountPlaceholder')}
                value={form.cash}
                onChange={(event) => change({ cash: event.target.value })}
              />
            </div>
          ) : (
            <div className="form-group">
              <label htmlFor={`${id}-ratio`}>{t('corporateAction.ratio')}</label>
              <input
                id={`${id}-ratio`}
                type="text"
                placeholder={t('corporateAction.ratioPlaceholder')}
                value={form.ratio}
                onChange={(event) => change({ ratio: event.target.value })}
              />
            </div>
          )}
          {confirmingAdd ? (
            <div className="alert alert-warning" role="alert">
              <p className="mb-16">{t('corporateAction.fileAdjustedWarning')}</p>
              <div className="inline-actions">
                <button type="button" className="btn btn-danger" disabled={saving} onClick={() => save(true)}>
                  {saving ? t('common.saving') : t('corporateAction.saveAnyway')}
                </button>
                <button type="button" className="btn" disabled={saving} onClick={() => setConfirmingAdd(false)}>
                  {t('common.cancel')}
                </button>
              </div>
            </div>
          ) : (
            <div className="inline-actions">
              <button type="button" className="btn btn-primary" disabled={saving} onClick={() => save(false)}>
                {saving ? t('common.saving') : t('common.save')}
              </button>
              <button type="button" className="btn" onClick={() => setAdding(false)}>
                {t('common.cancel')}
              </button>
            </div>
          )}
        </div>
      ) : (
        <button type="button" className="btn mt-16" onClick={() => setAdding(true)}>
          {t('corporateAction.add')}
        </button>
      )}
    </section>
  );
}
