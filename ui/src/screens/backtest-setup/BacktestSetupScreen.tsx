// The page where a backtest is defined and started in the background: instrument, period, strategies,
// execution and capital rules, with the live pre-run audit, the execution preview and the summary.
// Opened with router state `cloneFrom` it starts from a stored run (its instrument included) and lists
// what differs from it. Every field is checked on the page as it is typed; Run sends nothing while a
// check fails, and neither is the audit asked. Run subscribes to the run events, starts the run and
// opens its result page when it completes (telling it when a Cancel came too late); a cancelled, refused or failed run leaves the form as it
// was, with the message. After a refused Run, a refusal, a failure or a cancellation, the first field
// in error (or the page's alert) is scrolled into view and focused: Run is far below the top. A load
// that fails (the stored settings, the instrument list, the chosen instrument's summary) shows its
// command's text above the form, which keeps what was typed. Leaving the page once anything was
// changed asks first (the sidebar, a shortcut, Back).
import { useTranslation } from 'react-i18next';
import { failureText } from '../../format/nativeText';
import { AuditRunSection, SummaryAside } from './AuditSummarySection';
import { ExecutionCapitalSection } from './ExecutionCapitalSection';
import { InstrumentPeriodSection } from './InstrumentPeriodSection';
import { StrategiesSection } from './StrategiesSection';
import { useSetupPage } from './useSetupPage';

export function BacktestSetupScreen() {
  const { t } = useTranslation();
  const page = useSetupPage();
  return (
    <div ref={page.pageRef}>
      {page.leaveDialog}
      <h2 className="page-title">{t('backtest.setupTitle')}</h2>
      {page.loadFailureTexts.map((text) => (
        <div key={text} className="alert alert-error mb-16" role="alert">
          {failureText(text, 'load')}
        </div>
      ))}
      {page.alertText !== null && (
        <div className="alert alert-error mb-16" role="alert" tabIndex={-1} ref={page.alertRef}>
          {page.alertText}
        </div>
      )}
      <div className="setup-layout">
        <div className="setup-main">
          <InstrumentPeriodSection page={page} />
          <StrategiesSection page={page} />
          <ExecutionCapitalSection page={page} />
          <AuditRunSection page={page} />
        </div>
        <SummaryAside page={page} />
      </div>
    </div>
  );
}
