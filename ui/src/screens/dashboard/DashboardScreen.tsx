// The first screen after start-up: how many instruments are stored, which backtest was created last
// and its status (by its label in the page's language), a getting-started card while no instrument is stored,
// and the way to the import and to a new backtest. Loaded anew each time it is shown.
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { api } from '../../api/client';
import type { Backtest } from '../../api/types';
import { useReply } from '../../components/useLoad';
import { statusLabel } from '../../format/labels';
import { failureText } from '../../format/nativeText';
import { storedDateTimeText } from '../../format/storedDateTime';
import { LATEST_RUN_QUERY } from '../../runs/pageQueries';

interface Overview {
  instrumentCount: number;
  latestBacktest: Backtest | null;
}

const SMALLER_VALUE = { fontSize: 16 };

export function DashboardScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { data: overview, error } = useReply<Overview>(
    () =>
      Promise.all([api.searchInstruments(''), api.listBacktestPage(LATEST_RUN_QUERY)]).then(([instruments, latest]) => ({
        instrumentCount: instruments.length,
        latestBacktest: latest.rows[0] ?? null,
      })),
    [],
  );

  const latest = overview?.latestBacktest ?? null;
  return (
    <div>
      <h2 className="page-title">{t('dashboard.title')}</h2>
      {error !== null && (
        <div className="alert alert-error" role="alert">
          {failureText(error, 'load')}
        </div>
      )}
      <div className="metrics-grid">
        <div className="metric-card">
          <div className="metric-label">{t('dashboard.instrumentCount')}</div>
          <div className="metric-value">{overview ? overview.instrumentCount : '-'}</div>
        </div>
        <div className="metric-card">
          <div className="metric-label">{t('dashboard.latestBacktest')}</div>
          <div className="metric-value" style={SMALLER_VALUE}>
            {latest ? latest.name : t('dashboard.noBacktest')}
          </div>
          {latest && <div className="metric-tooltip">{storedDateTimeText(latest.created_at)}</div>}
        </div>
        <div className="metric-card">
          <div className="metric-label">{t('dashboard.statusLabel')}</div>
          <div className="metric-value" style={SMALLER_VALUE}>
            {latest ? statusLabel(latest.status) : '-'}
          </div>
        </div>
      </div>
      {overview && overview.instrumentCount === 0 && (
        <section className="onboarding-card">
          <h3>{t('dashboard.onboardingTitle')}</h3>
          <p>{t('dashboard.onboardingStep1')}</p>
          <p>{t('dashboard.onboardingStep2')}</p>
          <p>{t('dashboard.onboardingStep3')}</p>
          <button type="button" className="btn btn-primary mt-16" onClick={() => navigate('/import')}>
            {t('dashboard.goToImport')}
          </button>
        </section>
      )}
      <div className="dashboard-actions">
        <button type="button" className="btn btn-primary" onClick={() => navigate('/import')}>
          {t('dashboard.csvImport')}
        </button>
        <button type="button" className="btn btn-primary" onClick={() => navigate('/backtest/new')}>
          {t('dashboard.newBacktest')}
        </button>
      </div>
    </div>
  );
}
