// The first-run page, outside the layout: the terms with the two agreements, the supported price
// sources, then local storage and the error-report choice. Start stores the choice, marks onboarding
// done and opens the dashboard; a failure leaves the user on the last step, free to press Start again.
// The language button switches the running page only; nothing here stores the language.
import { useId, useLayoutEffect, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { api, openExternalUrl } from '../../api/client';
import { legalLinks } from '../../components/legalLinks';
import { Spinner } from '../../components/Spinner';
import { applyTheme, readInitialTheme } from '../../components/theme';
import { chooseLanguage } from '../../i18n';
import { canGoNext, finishOnboarding, languageButtonText, otherLanguage, stepDots, type OnboardingStep } from './onboardingFlow';

const STEP_TITLES = ['onboarding.stepTitle1', 'onboarding.stepTitle2', 'onboarding.stepTitle3'] as const;

export function OnboardingScreen() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const [step, setStep] = useState<OnboardingStep>(0);
  const [agreed, setAgreed] = useState(false);
  const [responsible, setResponsible] = useState(false);
  const [consent, setConsent] = useState(true);
  const [busy, setBusy] = useState(false);
  const ids = { agree: useId(), responsible: useId(), consent: useId(), hint: useId() };
  const links = legalLinks(i18n.language);

  // The layout sets the theme, and the page is outside it: opened directly (a reload on this page)
  // it takes the same theme the layout would, before the first paint.
  useLayoutEffect(() => applyTheme(readInitialTheme()), []);

  const start = async () => {
    setBusy(true);
    const done = await finishOnboarding(consent, {
      setSentryConsent: (enabled) => api.setSentryConsent(enabled),
      completeOnboarding: () => api.completeOnboarding(),
    });
    setBusy(false);
    if (done) navigate('/dashboard');
  };

  const openLink = (url: string) => (event: MouseEvent) => {
    event.preventDefault();
    void openExternalUrl(url);
  };

  const next = (
    <button
      type="button"
      className="btn btn-primary"
      disabled={!canGoNext(step, agreed, responsible)}
      onClick={() => setStep((current) => (current < 2 ? ((current + 1) as OnboardingStep) : current))}
    >
      {t('onboarding.next')}
    </button>
  );
  const back = (
    <button type="button" className="btn" disabled={busy} onClick={() => setStep((current) => (current > 0 ? ((current - 1) as OnboardingStep) : current))}>
      {t('onboarding.back')}
    </button>
  );

  return (
    <div className="onboarding-page">
      <button type="button" className="onboarding-lang-toggle" aria-label={t('common.switchLanguage')} onClick={() => void chooseLanguage(otherLanguage(i18n.language))}>
        {languageButtonText(i18n.language)}
      </button>
      <div className="onboarding-container">
        <h1 className="onboarding-app-title">{t('app.name')}</h1>
        <p className="onboarding-subtitle">{t('app.subtitle')}</p>
        {/* The step's own heading names it; the dots only show where the user is. */}
        <div className="onboarding-stepper" aria-hidden="true">
          {stepDots(step).map((state, index) => (
            <span key={index} className={`onboarding-step-dot${state ? ` ${state}` : ''}`} />
          ))}
        </div>

        <section className="onboarding-step">
          <h2>{t(STEP_TITLES[step])}</h2>

          {step === 0 && (
            <>
              <div className="onboarding-tos-box">
                {t('onboarding.tosText')}
                <div className="onboarding-tos-links">
                  <a href={links.terms} onClick={openLink(links.terms)}>
                    {t('legal.terms')}
                  </a>
                  {' / '}
                  <a href={links.privacy} onClick={openLink(links.privacy)}>
                    {t('legal.privacy')}
                  </a>
                </div>
              </div>
              <label className="onboarding-checkbox" htmlFor={ids.agree}>
                <input id={ids.agree} type="checkbox" checked={agreed} onChange={(event) => setAgreed(event.target.checked)} />{' '}
                {t('onboarding.agreeCheck')}
              </label>
              <label className="onboarding-checkbox" htmlFor={ids.responsible}>
                <input
                  id={ids.responsible}
                  type="checkbox"
                  checked={responsible}
                  onChange={(event) => setResponsible(event.target.checked)}
                />{' '}
                {t('onboarding.dataResponsibilityCheck')}
              </label>
              <div className="onboarding-actions">{next}</div>
            </>
          )}

          {step === 1 && (
            <>
              <ul className="onboarding-sources">
                <li>SBI HYPER SBI 2</li>
                <li>{t('onboarding.rakuten')}</li>
                <li>{t('onboarding.yahoo')}</li>
                <li>Investing.com</li>
                <li>Yahoo Finance (US)</li>
                <li>{t('onboarding.customCsv')}</li>
              </ul>
              <p className="onboarding-note">{t('onboarding.csvOnly')}</p>
              <div className="onboarding-actions">
                {back}
                {next}
              </div>
            </>
          )}

          {step === 2 && (
            <>
              <p className="onboarding-storage">{t('onboarding.storageLocalOnly')}</p>
              <div className="onboarding-privacy-card">
                <div className="onboarding-toggle-row">
                  <label className="onboarding-toggle-label" htmlFor={ids.consent}>
                    {t('sentry.label')}
                  </label>
                  <input
                    id={ids.consent}
                    type="checkbox"
                    role="switch"
                    className="toggle-switch"
                    checked={consent}
                    aria-describedby={ids.hint}
                    onChange={(event) => setConsent(event.target.checked)}
                  />
                </div>
                <p className="onboarding-toggle-hint" id={ids.hint}>
                  {t('sentry.onboarding_hint')}
                </p>
              </div>
              <div className="onboarding-actions">
                {back}
                <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void start()}>
                  {busy ? (
                    <>
                      <Spinner size={16} /> {t('common.loading')}
                    </>
                  ) : (
                    t('onboarding.startButton')
                  )}
                </button>
              </div>
            </>
          )}
        </section>
      </div>
    </div>
  );
}
