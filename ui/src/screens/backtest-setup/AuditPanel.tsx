// The pre-run audit of the setup screen: scheduled 500 ms after the last change of anything the
// request carries, dropped when superseded, and shown as findings grouped by category in the order in
// which each category first appears, coloured by severity.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type { AuditFinding, AuditReport, RunBacktestRequest } from '../../api/types';
import { Spinner } from '../../components/Spinner';
import { useLoad } from '../../components/useLoad';
import { findingLookup } from './auditTexts';

const AUDIT_DELAY_MS = 500;

// Audits `request` 500 ms after the last change of `key` (the request without its name: the audit
// ignores the name). A null request schedules nothing: with `held` (the page refuses the inputs as
// they stand) the last report is kept for when the inputs are right again; otherwise (incomplete
// inputs) it is cleared. While the next audit is pending the last report stays, marked as loading.
export function useLiveAudit(request: RunBacktestRequest | null, key: string, held = false) {
  const [report, setReport] = useState<AuditReport | null>(null);
  const [loading, setLoading] = useState(false);
  const requestRef = useRef(request);
  requestRef.current = request;

  useLoad(() => {
    const first = requestRef.current;
    if (first === null) {
      if (!held) setReport(null);
      setLoading(false);
      return null;
    }
    setLoading(true);
    return {
      delayMs: AUDIT_DELAY_MS,
      // The request as it stands when the delay ends (its name may have changed meanwhile).
      request: () => api.auditBacktest(requestRef.current ?? first),
      onReply: (reply) => {
        setReport(reply);
        setLoading(false);
      },
      onFailure: () => {
        setReport(null);
        setLoading(false);
      },
    };
    // `key` stands for the request (a new request object with the same key asks nothing new).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, held]);

  return { report, loading };
}

const CATEGORY_KEYS: Record<string, string> = {
  data: 'audit.categoryData',
  cost: 'audit.categoryCost',
  sizing: 'audit.categorySizing',
  period: 'audit.categoryPeriod',
};

const SEVERITY_CLASSES: Record<string, string> = {
  Error: 'text-pnl-negative',
  Warning: 'text-warning-ochre',
  Info: 'text-aside',
};

// Findings by category, the categories in the order of their first finding.
export function groupFindings(findings: readonly AuditFinding[]): [string, AuditFinding[]][] {
  const groups = new Map<string, AuditFinding[]>();
  for (const finding of findings) {
    const group = groups.get(finding.category);
    if (group) group.push(finding);
    else groups.set(finding.category, [finding]);
  }
  return [...groups];
}

function Findings({ result }: { result: AuditReport }) {
  const { t } = useTranslation();
  if (result.findings.length === 0) return <p className="text-pnl-positive">{`✓ ${t('audit.allPassed')}`}</p>;
  return (
    <>
      {groupFindings(result.findings).map(([category, findings]) => (
        <div key={category}>
          <div className="audit-category">{CATEGORY_KEYS[category] ? t(CATEGORY_KEYS[category]) : category}</div>
          <ul>
            {findings.map((finding, index) => {
              const { key, values } = findingLookup(finding);
              return (
                <li key={index} className={`audit-finding ${SEVERITY_CLASSES[finding.severity] ?? ''}`}>
                  {t(key, values)}
                </li>
              );
            })}
          </ul>
        </div>
      ))}
    </>
  );
}

// The audit's view. `blocked`: the page refuses the inputs as they stand, so no audit is asked and
// none is shown (a report of other inputs must not say that all checks passed). While loading, the
// last report stays in place, dimmed under an "updating" mark, so that nothing below it moves.
export function AuditPanel({ result, loading, blocked = false }: { result: AuditReport | null; loading: boolean; blocked?: boolean }) {
  const { t } = useTranslation();
  if (blocked) {
    return (
      <div className="audit-panel audit-panel-blocked">
        <h3 className="section-title">{t('audit.title')}</h3>
        <p className="text-aside">{t('audit.waitingForFields')}</p>
      </div>
    );
  }
  if (loading && !result) {
    return (
      <div className="audit-panel" aria-busy="true">
        <h3 className="section-title">{t('audit.title')}</h3>
        <Spinner size={20} />
      </div>
    );
  }
  if (!result) return null;
  const classes = ['audit-panel', result.can_execute ? '' : 'audit-panel-error', loading ? 'audit-panel-updating' : ''].filter(Boolean).join(' ');
  return (
    <div className={classes} aria-busy={loading ? true : undefined}>
      <h3 className="section-title">
        {t('audit.title')}
        {loading && (
          <span className="audit-updating">
            <Spinner size={12} /> {t('audit.updating')}
          </span>
        )}
      </h3>
      <div className="audit-findings">
        <Findings result={result} />
      </div>
    </div>
  );
}
