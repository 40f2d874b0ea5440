// The run on screen against another completed run of the same instrument: a choice of the run to
// compare with among the newest few (the newest preselected) and four metric cards, each value
// coloured by its own sign and each difference by whether it is better or worse. Replies that a newer
// choice or a newer run on screen has superseded are dropped; a failed fetch hides the cards.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type { Backtest, BacktestDetail, BacktestResult } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import {
  COMPARE_METRICS,
  COMPARISON_HEADER_KEYS,
  formatMetric,
  metricChange,
  metricValue,
  runOptionLabel,
  valueTone,
  type Tone,
} from '../../runs/metrics';
import { comparisonCandidateQuery } from '../../runs/pageQueries';

interface ComparisonHeaderProps {
  result: BacktestResult;
  backtestId: number;
  instrumentId: number;
  // The currency sign of the runs (both are of the one instrument).
  currency: string;
}

const HEADER_ROWS = COMPARE_METRICS.filter((row) => COMPARISON_HEADER_KEYS.includes(row.key));

const COLOR_CLASS: Record<Tone, string> = { positive: ' text-pnl-positive', negative: ' text-pnl-negative', neutral: '' };

export function ComparisonHeader({ result, backtestId, instrumentId, currency }: ComparisonHeaderProps) {
  const { t } = useTranslation();
  const [candidates, setCandidates] = useState<Backtest[]>([]);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [target, setTarget] = useState<BacktestDetail | null>(null);
  const [loading, setLoading] = useState(false);

  useLoad(
    () => ({
      request: api.listBacktestPage(comparisonCandidateQuery(backtestId, instrumentId)),
      onReply: (page) => {
        const found = page.rows;
        setCandidates(found);
        setSelectedId(found[0]?.id ?? null);
      },
      onFailure: () => {
        setCandidates([]);
        setSelectedId(null);
      },
    }),
    [backtestId, instrumentId],
  );

  useLoad(() => {
    setTarget(null);
    if (selectedId === null) {
      setLoading(false);
      return null;
    }
    setLoading(true);
    return {
      request: api.getBacktestDetail(selectedId),
      onReply: (detail) => {
        setTarget(detail);
        setLoading(false);
      },
      onFailure: () => setLoading(false),
    };
  }, [selectedId]);

  if (candidates.length === 0) return null;
  const showCards = !loading && target !== null && candidates.some((run) => run.id === selectedId);
  const current = { result };

  return (
    <div className="comparison-header">
      <div className="form-group">
        <label htmlFor="comparison-target-select">{t('backtest.comparisonSelectTarget')}</label>
        <select
          id="comparison-target-select"
          value={selectedId === null ? '' : String(selectedId)}
          onChange={(event) => setSelectedId(event.target.value === '' ? null : Number(event.target.value))}
        >
          <option value="">{t('backtest.comparisonNone')}</option>
          {candidates.map((run, i) => (
            <option key={run.id} value={String(run.id)}>
              {i === 0 ? t('backtest.comparisonPreviousRun', { name: runOptionLabel(run) }) : runOptionLabel(run)}
            </option>
          ))}
        </select>
      </div>
      {showCards && (
        <div className="comparison-metrics">
          {HEADER_ROWS.map((row) => {
            const value = metricValue(current, row.key);
            const change = metricChange(row.key, value, metricValue(target, row.key), currency);
            // The value in the colour of its own sign, as its card below shows it; the change in the
            // colour of what it means for this metric.
            const valueColor = COLOR_CLASS[valueTone(row.key, value)];
            const changeColor = COLOR_CLASS[change.tone];
            return (
              <div key={row.key} className="comparison-metric-card">
                <div className="comparison-metric-label">{t(row.labelKey)}</div>
                <div className={`text-mono${valueColor}`}>{formatMetric(value, row.key, currency)}</div>
                <div className={`comparison-metric-diff text-mono${changeColor}`}>
                  {`${t('backtest.comparisonDiff')}: ${change.text}`}
                </div>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
