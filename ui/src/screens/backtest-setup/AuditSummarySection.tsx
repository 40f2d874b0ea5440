// The setup page's closing part: the execution preview, the live audit, Run (Running and Cancel while a
// run goes on), what differs from a cloned run, and beside the form the summary of what will run.
import { useTranslation } from 'react-i18next';
import { Spinner } from '../../components/Spinner';
import { AuditPanel } from './AuditPanel';
import { ExecutionPreview, SetupSummary } from './SetupOverview';
import type { SetupPage } from './useSetupPage';

export function AuditRunSection({ page }: { page: SetupPage }) {
  const { t } = useTranslation();
  const { differences } = page;
  return (
    <>
      <ExecutionPreview form={page.form} currency={page.currency} report={page.auditHeld ? null : page.report} />

      <div className="setup-run-area">
        <AuditPanel result={page.report} loading={page.auditLoading} blocked={page.auditHeld} />
        <div className="result-actions mt-16">
          {page.running ? (
            <>
              <button type="button" className="btn btn-primary" disabled>
                <Spinner size={16} /> {t('backtest.running')}
              </button>
              <button type="button" className="btn" onClick={page.cancelRun}>
                {t('backtest.cancelRun')}
              </button>
            </>
          ) : (
            <button type="button" className="btn btn-primary" disabled={page.runBlocked} onClick={page.run}>
              {t('backtest.runBacktest')}
            </button>
          )}
        </div>
        {differences.length > 0 && (
          <div className="clone-diff">
            <strong>{t('backtest.cloneDiffTitle')}</strong>
            <ul>
              {differences.map((difference) => (
                <li key={difference.label}>{`${difference.label}: ${difference.from} → ${difference.to}`}</li>
              ))}
            </ul>
          </div>
        )}
      </div>
    </>
  );
}

export function SummaryAside({ page }: { page: SetupPage }) {
  return (
    <aside className="setup-summary">
      <SetupSummary form={page.form} currency={page.currency} summary={page.summary} instrument={page.instrument} benchmark={page.benchmark} />
    </aside>
  );
}
