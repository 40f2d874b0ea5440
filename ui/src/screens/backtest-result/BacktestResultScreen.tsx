// The page of one stored run (route "backtest/:id"): its definition, the comparison with an earlier
// run, the metric cards, the charts, the trades, the disclaimer and the actions. It only reads, except
// for the exports and the re-run, which opens the new run's page. Opened by the setup page with router
// state `cancelTooLate`, it says first that the Cancel pressed there reached a run already finished.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate, useParams } from 'react-router';
import { api } from '../../api/client';
import { AnnualReturnsChart } from '../../charts/AnnualReturnsChart';
import { EquityChart, type ExportResult } from '../../charts/EquityChart';
import { ToastContainer } from '../../components/ToastContainer';
import { useToasts } from '../../components/useToasts';
import { exportFailureText } from '../../format/exportFailure';
import { currencySymbol } from '../../format/labels';
import { failureText } from '../../format/nativeText';
import { namesHoldingQuery } from '../../runs/pageQueries';
import { freeRunName, requestFromBacktest, runNameBase } from '../../runs/readers';
import { ComparisonHeader } from './ComparisonHeader';
import { MetricCards } from './MetricCards';
import { NoTradeNote } from './NoTradeNote';
import { needsNoTradeNote } from './noTradeNote';
import { ResultActions } from './ResultActions';
import { RunInformation } from './RunInformation';
import { TradeTable } from './TradeTable';
import { pageErrorText } from './pageError';
import { useBacktestDetail, type PageError } from './useBacktestDetail';

// Every stored run's name that holds `base`, a page at a time: the names a re-run must not repeat.
async function storedNamesHolding(base: string): Promise<string[]> {
  const names: string[] = [];
  for (let page = 0; ; page += 1) {
    const reply = await api.listBacktestPage(namesHoldingQuery(base, page));
    names.push(...reply.rows.map((run) => run.name));
    if (reply.rows.length === 0 || names.length >= reply.total) return names;
  }
}

function initialCashOf(text: string): number | undefined {
  const n = Number(text);
  return n === 0 || Number.isNaN(n) ? undefined : n;
}

export function BacktestResultScreen() {
  const { t } = useTranslation();
  const { id } = useParams();
  const navigate = useNavigate();
  const location = useLocation();
  const cancelTooLate = (location.state as { cancelTooLate?: boolean } | null)?.cancelTooLate === true;
  const { detail, error } = useBacktestDetail(id);
  const { toasts, addToast, dismissToast } = useToasts();
  const [reRunning, setReRunning] = useState(false);
  // A failed re-run leaves the run on screen and says why beside the buttons the user just pressed.
  const [reRunError, setReRunError] = useState<string | null>(null);
  const reRunAlert = useRef<HTMLDivElement>(null);
  useEffect(() => setReRunError(null), [id]);
  useEffect(() => {
    if (reRunError !== null) reRunAlert.current?.scrollIntoView({ block: 'nearest' });
  }, [reRunError]);

  const onExportResult = useCallback(
    (outcome: ExportResult) => {
      if (outcome.ok) addToast(t('settings.exportSavedTo', { path: outcome.path }), 'success');
      else addToast(exportFailureText(outcome.error), 'error');
    },
    [addToast, t],
  );

  const errorText = (failure: PageError) => pageErrorText(failure, t);

  if (error !== null || detail === null) {
    return (
      <div>
        <h2 className="page-title">{t('backtest.resultTitle')}</h2>
        {error !== null ? <div className="alert alert-error">{errorText(error)}</div> : <div className="loading">{t('common.loading')}</div>}
      </div>
    );
  }

  const { backtest, result } = detail;
  const partial = detail.benchmark_partial_range;
  // A benchmark over part of the period has a return of another period: it is not compared, also for a
  // run stored before that rule.
  const shownResult = partial === undefined ? result : { ...result, excess_return: null };
  const currency = currencySymbol(detail.market_code);
  // The re-run is stored under the next free "name (n)", so that the history and the comparisons can
  // tell it from the run it repeats.
  const reRun = () => {
    setReRunning(true);
    setReRunError(null);
    storedNamesHolding(runNameBase(backtest.name))
      .then((taken) => api.runBacktest(requestFromBacktest(backtest, freeRunName(backtest.name, taken))))
      .then(
        (reply) => {
          setReRunning(false);
          navigate(`/backtest/${reply.backtest.id}`);
        },
        (failure: unknown) => {
          setReRunning(false);
          setReRunError(failureText(failure, 'run'));
        },
      );
  };

  return (
    <div>
      <h2 className="page-title">{backtest.name}</h2>
      {cancelTooLate && (
        <div className="alert alert-warning mb-16" role="status" data-notice="cancel-too-late">
          {t('backtest.cancelTooLate')}
        </div>
      )}
      <RunInformation detail={detail} currency={currency} />
      <ComparisonHeader result={result} backtestId={backtest.id} instrumentId={backtest.instrument_id} currency={currency} />
      <MetricCards result={shownResult} currency={currency} />
      {partial !== undefined && (
        <div className="alert alert-warning mb-16" role="note">
          {t('backtest.benchmarkPartial', { from: partial[0], to: partial[1] })}
        </div>
      )}
      <EquityChart
        equity={detail.equity_curve}
        dates={detail.equity_curve_dates}
        initialCash={initialCashOf(backtest.initial_cash)}
        currency={currency}
        benchmark={detail.benchmark_equity_curve}
        benchmarkDates={detail.benchmark_equity_dates}
        showDrawdown
        onExportResult={onExportResult}
      />
      <AnnualReturnsChart equity={detail.equity_curve} dates={detail.equity_curve_dates} />
      {needsNoTradeNote(backtest, detail.trades.length) && <NoTradeNote backtest={backtest} />}
      <TradeTable key={backtest.id} trades={detail.trades} currency={currency} />
      <p className="result-disclaimer" role="note">
        {t('backtest.disclaimer')}
      </p>
      {reRunError !== null && (
        <div ref={reRunAlert} className="alert alert-error mb-16" role="alert">
          {t('backtest.reRunFailed', { error: reRunError })}
        </div>
      )}
      <ResultActions detail={detail} reRunning={reRunning} onReRun={reRun} addToast={addToast} />
      <ToastContainer toasts={toasts} onDismiss={dismissToast} />
    </div>
  );
}
