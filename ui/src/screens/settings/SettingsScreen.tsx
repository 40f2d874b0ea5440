// The settings page: the defaults a new backtest starts from, the language, the export folder, the
// error-report consent, the version with the update check, and the legal links. Save checks the four
// numbers, then stores the settings and the consent together; the language is stored only when both
// succeeded. Reset puts the defaults back without storing anything. Leaving the page while the form
// differs from what was loaded or last stored asks first.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { api, checkForUpdate, openDialog, openExternalUrl } from '../../api/client';
import type { AvailableUpdate } from '../../api/types';
import { Field } from '../../components/Field';
import { useLeaveGuard } from '../../components/LeaveGuard';
import { changedMembers } from '../../components/leaveGuard';
import { legalLinks, type LegalLinks } from '../../components/legalLinks';
import { Spinner } from '../../components/Spinner';
import { ToastContainer } from '../../components/ToastContainer';
import { UpdateDialog } from '../../components/UpdateDialog';
import { useToasts } from '../../components/useToasts';
import { persistLanguage, type Language } from '../../i18n/language';
import { isSizingType } from '../../strategy/catalogue';
import {
  initialSettingsForm,
  saveRefusal,
  settingsRecord,
  systemDefaultLanguage,
  validateSettings,
  type SaveRefusal,
  type SettingsErrors,
  type SettingsForm,
} from './settingsForm';
import { useStoredSettings } from './useStoredSettings';

type NumberField = 'commissionRate' | 'commissionMin' | 'slippageRate' | 'fixedShares' | 'fixedAmount' | 'initialCash';

// A labelled input for a number with its error under it. It is a text input: what was typed (a decimal
// comma included) reaches the page's check as typed, where a number input would hand over an empty value.
function NumberInput({
  label,
  value,
  min,
  step,
  error,
  onChange,
}: {
  label: string;
  value: string;
  min: number;
  step?: string;
  error?: string;
  onChange: (value: string) => void;
}) {
  return (
    <Field label={label} error={error}>
      {(control) => (
        <input
          {...control}
          type="text"
          inputMode={step !== undefined || min < 1 ? 'decimal' : 'numeric'}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
      )}
    </Field>
  );
}

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="card">
      <h2 className="section-title">{title}</h2>
      {children}
    </section>
  );
}

const LEGAL_LINKS: [keyof LegalLinks, string][] = [
  ['terms', 'legal.terms'],
  ['privacy', 'legal.privacy'],
  ['legal', 'legal.tokushoho'],
  ['manual', 'legal.manual'],
];

export function SettingsScreen() {
  const { t, i18n } = useTranslation();
  const { toasts, addToast, dismissToast } = useToasts();
  const { loading, form, setForm, consent, setConsent, version } = useStoredSettings(() =>
    addToast(t('settings.loadFailed'), 'error'),
  );
  const [errors, setErrors] = useState<SettingsErrors>({});
  // The native side's refusal of the export folder at the last Save, shown under the folder's input
  // until the folder is changed.
  const [folderRefusal, setFolderRefusal] = useState<SaveRefusal | null>(null);
  const [saving, setSaving] = useState(false);
  const [checking, setChecking] = useState(false);
  const [pendingUpdate, setPendingUpdate] = useState<AvailableUpdate | null>(null);
  const consentId = useId();
  // The form as it was loaded or last saved: leaving the page while the form differs from it asks first.
  const [savedForm, setSavedForm] = useState<SettingsForm | null>(null);
  useEffect(() => {
    if (!loading) setSavedForm((current) => current ?? form);
  }, [loading, form]);
  const leaveGuard = useLeaveGuard(savedForm !== null && changedMembers(form, savedForm).length > 0);

  const setField = (field: keyof SettingsForm) => (value: string) => setForm((current) => ({ ...current, [field]: value }));
  const errorText = (field: NumberField) => {
    const key = (errors as Partial<Record<NumberField, string>>)[field];
    return key ? t(key) : undefined;
  };
  const numberInput = (field: NumberField, label: string, min: number, step?: string) => (
    <NumberInput
      label={t(label)}
      value={form[field]}
      min={min}
      step={step}
      error={errorText(field)}
      onChange={setField(field)}
    />
  );

  const save = async () => {
    const found = validateSettings(form.commissionRate, form.commissionMin, form.slippageRate, form.initialCash, form);
    setErrors(found);
    if (Object.keys(found).length > 0) {
      addToast(t('settings.validationError'), 'error');
      return;
    }
    setSaving(true);
    const language: Language = i18n.language === 'ja' ? 'ja' : 'en';
    const [settings, consentStored] = await Promise.allSettled([
      api.saveSettings(settingsRecord(form)),
      api.setSentryConsent(consent),
    ]);
    if (settings.status === 'fulfilled') setSavedForm(form);
    const refusal = settings.status === 'rejected' ? saveRefusal(String(settings.reason)) : null;
    setFolderRefusal(refusal?.field === 'exportDirectory' ? refusal : null);
    if (settings.status === 'fulfilled' && consentStored.status === 'fulfilled') {
      persistLanguage(language);
      addToast(t('settings.saveSuccess'), 'success');
    } else if (refusal) {
      addToast(t('settings.saveRefused', { reason: t(refusal.key, refusal.params) }), 'error');
    } else {
      addToast(t('settings.saveFailed'), 'error');
    }
    setSaving(false);
  };

  // The toast is worded in the language Reset switches to.
  const reset = async () => {
    setForm(initialSettingsForm());
    setErrors({});
    setConsent(true);
    await i18n.changeLanguage(systemDefaultLanguage(navigator.language ?? ''));
    addToast(i18n.t('settings.resetSuccess'), 'info');
  };

  const browse = async () => {
    try {
      const chosen = await openDialog({ directory: true, multiple: false });
      if (typeof chosen === 'string') {
        setFolderRefusal(null);
        setForm((current) => ({ ...current, exportDirectory: chosen }));
      }
    } catch {
      addToast(t('settings.exportDirectoryBrowseFailed'), 'error');
    }
  };

  const checkUpdates = async () => {
    setChecking(true);
    try {
      const update = await checkForUpdate();
      if (update) setPendingUpdate(update);
      else addToast(t('update.upToDate'), 'success');
    } catch {
      addToast(t('update.checkFailed'), 'error');
    }
    setChecking(false);
  };

  if (loading) {
    return (
      <div>
        <h2 className="page-title">{t('settings.title')}</h2>
        <div className="card loading">
          <Spinner size={32} />
        </div>
        <ToastContainer toasts={toasts} onDismiss={dismissToast} />
      </div>
    );
  }

  const links = legalLinks(i18n.language);
  return (
    <div>
      <h2 className="page-title">{t('settings.title')}</h2>

      <Card title={t('settings.tradingCostTitle')}>
        {numberInput('commissionRate', 'settings.commissionRate', 0, '0.0001')}
        {numberInput('commissionMin', 'settings.commissionMin', 0)}
        {numberInput('slippageRate', 'settings.slippageRate', 0, '0.0001')}
      </Card>

      <Card title={t('settings.positionSizingTitle')}>
        <Field label={t('settings.sizingTypeLabel')}>
          {(control) => (
            <select
              {...control}
              value={form.sizingType}
              onChange={(event) => {
                const value = event.target.value;
                if (isSizingType(value)) setForm((current) => ({ ...current, sizingType: value }));
              }}
            >
              <option value="AllIn">{t('backtest.sizingAllIn')}</option>
              <option value="FixedShares">{t('backtest.sizingFixedShares')}</option>
              <option value="FixedAmount">{t('backtest.sizingFixedAmount')}</option>
            </select>
          )}
        </Field>
        {form.sizingType === 'FixedShares' && numberInput('fixedShares', 'settings.fixedSharesLabel', 1)}
        {form.sizingType === 'FixedAmount' && numberInput('fixedAmount', 'settings.fixedAmountLabel', 0)}
      </Card>

      <Card title={t('settings.initialCashTitle')}>{numberInput('initialCash', 'settings.initialCashLabel', 0)}</Card>

      <Card title={t('settings.languageTitle')}>
        <Field label={t('settings.languageLabel')}>
          {(control) => (
            <select {...control} value={i18n.language} onChange={(event) => void i18n.changeLanguage(event.target.value)}>
              <option value="ja">{t('settings.languageJa')}</option>
              <option value="en">{t('settings.languageEn')}</option>
            </select>
          )}
        </Field>
      </Card>

      <Card title={t('settings.exportTitle')}>
        <Field
          label={t('settings.exportDirectoryLabel')}
          error={folderRefusal ? t(folderRefusal.key, folderRefusal.params) : undefined}
        >
          {(control) => (
            <div className="input-with-button">
              <input
                {...control}
                type="text"
                value={form.exportDirectory}
                placeholder={t('settings.exportDirectoryPlaceholder')}
                onChange={(event) => {
                  setFolderRefusal(null);
                  setField('exportDirectory')(event.target.value);
                }}
              />
              <button type="button" className="btn" onClick={() => void browse()}>
                {t('settings.exportDirectoryBrowse')}
              </button>
            </div>
          )}
        </Field>
      </Card>

      <Card title={t('sentry.settings_title')}>
        <div className="settings-toggle-row">
          <label htmlFor={consentId}>{t('sentry.label')}</label>
          <input
            id={consentId}
            type="checkbox"
            role="switch"
            className="toggle-switch"
            checked={consent}
            onChange={(event) => setConsent(event.target.checked)}
          />
        </div>
        <p className="form-hint">{t('sentry.settings_hint')}</p>
        <p className="form-hint">{t('sentry.restart_note')}</p>
      </Card>

      <Card title={t('update.about')}>
        <dl className="summary-list mb-16">
          <dt>{t('update.currentVersion')}</dt>
          <dd className="text-mono">{version}</dd>
        </dl>
        <button type="button" className="btn" disabled={checking} onClick={() => void checkUpdates()}>
          {checking ? t('common.loading') : t('update.checkNow')}
        </button>
      </Card>

      <Card title={t('legal.title')}>
        <div className="legal-links">
          {LEGAL_LINKS.map(([key, label]) => (
            <button key={key} type="button" className="btn-link" onClick={() => void openExternalUrl(links[key])}>
              {t(label)}
            </button>
          ))}
        </div>
      </Card>

      <div className="result-actions">
        <button type="button" className="btn btn-primary" disabled={saving} onClick={() => void save()}>
          {saving ? (
            <>
              <Spinner size={16} /> {t('common.saving')}
            </>
          ) : (
            t('settings.saveSettings')
          )}
        </button>
        <button type="button" className="btn" disabled={saving} onClick={() => void reset()}>
          {t('settings.resetToDefault')}
        </button>
      </div>

      <ToastContainer toasts={toasts} onDismiss={dismissToast} />
      {pendingUpdate && <UpdateDialog update={pendingUpdate} onSkip={() => setPendingUpdate(null)} />}
      {leaveGuard.dialog}
    </div>
  );
}
