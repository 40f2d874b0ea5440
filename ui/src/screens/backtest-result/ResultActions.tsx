// The result page's buttons, in order: back to the history, copy the metrics, clone into the setup
// screen, export the trades, and re-run the stored definition (the only one that changes anything).
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { api } from '../../api/client';
import type { BacktestDetail } from '../../api/types';
import type { ToastType } from '../../components/toasts';
import { exportFailureText } from '../../format/exportFailure';
import { resultSummaryText } from './resultSummaryText';
import { tradesCsv } from './tradesCsv';

interface ResultActionsProps {
  detail: BacktestDetail;
  reRunning: boolean;
  onReRun: () => void;
  addToast: (message: string, type: ToastType) => void;
}

// The clipboard may be missing or refuse the write; neither is worth a message.
function copyText(text: string): void {
  try {
    void navigator.clipboard.writeText(text).catch(() => undefined);
  } catch {
    // no clipboard
  }
}

export function ResultActions({ detail, reRunning, onReRun, addToast }: ResultActionsProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { backtest } = detail;

  const exportTrades = () => {
    api.saveExportFile(`backtest_trades_${backtest.id}.csv`, tradesCsv(detail.trades)).then(
      (path) => addToast(t('settings.exportSavedTo', { path }), 'success'),
      (failure: unknown) => addToast(exportFailureText(String(failure)), 'error'),
    );
  };

  return (
    <div className="result-actions">
      <button type="button" className="btn" onClick={() => navigate('/history')}>
        {t('backtest.backToHistory')}
      </button>
      <button type="button" className="btn btn-primary" onClick={() => copyText(resultSummaryText(detail))}>
        {t('backtest.copyResults')}
      </button>
      <button type="button" className="btn" onClick={() => navigate('/backtest/new', { state: { cloneFrom: backtest } })}>
        {t('backtest.cloneAndEdit')}
      </button>
      <button type="button" className="btn" onClick={exportTrades}>
        {t('backtest.exportCsv')}
      </button>
      <button type="button" className="btn btn-primary" title={t('backtest.reRunHint')} disabled={reRunning} onClick={onReRun}>
        {reRunning ? t('backtest.reRunning') : t('backtest.reRun')}
      </button>
    </div>
  );
}
