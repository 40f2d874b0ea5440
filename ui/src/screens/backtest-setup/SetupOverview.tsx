// The two read-only views of the setup form: the execution preview under the sections (with the
// warning when the period has fewer bars than the strategies need) and the summary in the side
// column (its lines in setupSummary.ts).
import { Fragment, memo } from 'react';
import { useTranslation } from 'react-i18next';
import type { AuditReport, Instrument, PriceSummary } from '../../api/types';
import { formatMoney } from '../../format/numbers';
import { minimumBars } from '../../strategy/catalogue';
import type { OrderKind, SetupForm } from './setupForm';
import { summaryRows } from './setupSummary';

const ORDER_LABEL_KEYS: Record<OrderKind, string> = {
  Market: 'backtest.orderMarket',
  Limit: 'backtest.orderLimit',
  Stop: 'backtest.orderStop',
};

// The initial cash as the preview shows it: the money text of the page's language (the browser's
// default locale may group nothing, as in the desktop window), or the text itself when it is no number;
// "-" while the field is empty (never "¥0").
export function previewCash(symbol: string, initialCash: string): string {
  if (initialCash.trim() === '') return '-';
  return formatMoney(initialCash, symbol);
}

// The data count the preview shows: the bars of the period as the last audit counted them, null (shown
// "-") until an audit has replied; never the instrument's whole series, which a short period reads
// only part of.
export function periodBarCount(report: Pick<AuditReport, 'price_count'> | null): number | null {
  return report !== null && Number.isInteger(report.price_count) ? report.price_count : null;
}

interface OverviewProps {
  form: SetupForm;
  currency: string;
  summary: PriceSummary | null;
}

export const ExecutionPreview = memo(function ExecutionPreview({ form, currency, report }: Omit<OverviewProps, 'summary'> & { report: AuditReport | null }) {
  const { t } = useTranslation();
  const required = minimumBars(form.strategies);
  const count = periodBarCount(report);
  const item = (labelKey: string, value: string) => (
    <div className="preview-item">
      <span className="preview-label">{t(labelKey)}</span>
      <span className="preview-value">{value}</span>
    </div>
  );
  return (
    <div className="card execution-preview">
      <h3 className="section-title">{t('backtest.executionPreview')}</h3>
      <div className="preview-grid">
        {item('backtest.previewInitialCash', previewCash(currency, form.initialCash))}
        {item('backtest.previewLotSize', t('backtest.lotSizeUnit', { size: form.lotSize }))}
        {item('backtest.previewOrderType', t(ORDER_LABEL_KEYS[form.orderType]))}
        {form.orderType !== 'Market' &&
          item('backtest.previewValidity', t('backtest.previewValidityDays', { days: form.orderValidityDays }))}
        {item('backtest.previewDataCount', count === null ? '-' : String(count))}
        {item('backtest.previewMinBars', String(required))}
      </div>
      {count !== null && count < required && (
        <div className="alert alert-error mt-16" role="alert">
          {t('backtest.insufficientData', { count, required })}
        </div>
      )}
    </div>
  );
});

// A period "from ~ to" broken only around the "~", never inside a date at its hyphens.
function periodText(value: string) {
  const parts = value.split(' ~ ');
  if (parts.length !== 2) return value;
  return (
    <>
      <span className="nowrap">{parts[0]}</span> ~ <span className="nowrap">{parts[1]}</span>
    </>
  );
}

export const SetupSummary = memo(function SetupSummary({
  form,
  currency,
  instrument,
  benchmark,
}: OverviewProps & { instrument: Instrument | null; benchmark: Instrument | null }) {
  const { t } = useTranslation();
  const rows = summaryRows(form, { currency, instrument, benchmark }, t);
  return (
    <div className="summary-card">
      <h3 className="section-title">{t('backtest.summaryTitle')}</h3>
      <dl className="summary-list">
        {rows.map(([labelKey, value]) => (
          <Fragment key={labelKey}>
            <dt>{t(labelKey)}</dt>
            <dd data-summary={labelKey.replace('backtest.summary', '')}>{labelKey === 'backtest.summaryPeriod' ? periodText(value) : value}</dd>
          </Fragment>
        ))}
      </dl>
    </div>
  );
});
