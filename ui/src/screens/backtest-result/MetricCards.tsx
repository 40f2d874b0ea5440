// The run's metrics as a grid of cards: the nine of every run, then the benchmark and excess return
// when the run had a benchmark. Each card keeps its explanation visible under the value, and a value
// that has no figure ("—") says why beneath it as well as in its tooltip.
import { useTranslation } from 'react-i18next';
import type { BacktestResult } from '../../api/types';
import { metricCardValue, visibleMetricCards } from './metricCards';

export function MetricCards({ result, currency }: { result: BacktestResult; currency: string }) {
  const { t } = useTranslation();
  return (
    <div className="metrics-grid">
      {visibleMetricCards(result).map((card) => {
        const value = metricCardValue(card, result, currency);
        return (
          <div key={card.field} className="metric-card">
            <div className="metric-label">{t(card.labelKey)}</div>
            <div className={value.className} title={value.note}>
              {value.text}
            </div>
            <div className="metric-tooltip text-aside">{t(card.tooltipKey)}</div>
            {value.note !== undefined && <div className="metric-note text-aside">{value.note}</div>}
          </div>
        );
      })}
    </div>
  );
}
