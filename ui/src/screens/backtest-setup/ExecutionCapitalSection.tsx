// The setup page's execution and capital cards: the order type (with its offset and validity when it
// is not a market order), the lot size and short selling; the capital, the sizing (all-in is not offered
// while a strategy buys periodically), costs, take-profit and stop-loss, and the benchmark.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import type { Instrument } from '../../api/types';
import { Field } from '../../components/Field';
import { isSizingType } from '../../strategy/catalogue';
import { instrumentText } from './InstrumentCombobox';
import type { OrderKind } from './setupForm';
import type { SetupPage } from './useSetupPage';

const ORDER_DESCRIPTION_KEYS: Record<OrderKind, string> = {
  Market: 'backtest.orderMarketDesc',
  Limit: 'backtest.orderLimitDesc',
  Stop: 'backtest.orderStopDesc',
};

// The benchmark choice lists every instrument but the selected one. It is rebuilt only when the list
// or the selection changes, never on a keystroke elsewhere in the form.
const BenchmarkSelect = memo(function BenchmarkSelect({
  instruments,
  selectedId,
  value,
  onChange,
}: {
  instruments: Instrument[];
  selectedId: number | null;
  value: number | null;
  onChange: (id: number | null) => void;
}) {
  const { t } = useTranslation();
  return (
    <Field label={t('backtest.benchmark')} hint={t('backtest.benchmarkDesc')}>
      {(props) => (
        <select {...props} value={value === null ? '' : String(value)} onChange={(event) => onChange(event.target.value === '' ? null : Number(event.target.value))}>
          <option value="">{t('backtest.benchmarkNone')}</option>
          {instruments
            .filter((instrument) => instrument.id !== selectedId)
            .map((instrument) => (
              <option key={instrument.id} value={instrument.id}>
                {instrumentText(instrument)}
              </option>
            ))}
        </select>
      )}
    </Field>
  );
});

export function ExecutionCapitalSection({ page }: { page: SetupPage }) {
  const { t } = useTranslation();
  const { lot } = page;
  return (
    <>
      <section className="card">
        <h3 className="section-title">{t('backtest.sectionExecution')}</h3>
        <Field label={t('backtest.orderType')} hint={t(ORDER_DESCRIPTION_KEYS[page.form.orderType])}>
          {(props) => (
            <select {...props} value={page.form.orderType} onChange={(event) => page.update({ orderType: event.target.value as OrderKind })}>
              <option value="Market">{t('backtest.orderMarket')}</option>
              <option value="Limit">{t('backtest.orderLimit')}</option>
              <option value="Stop">{t('backtest.orderStop')}</option>
            </select>
          )}
        </Field>
        {page.form.orderType !== 'Market' && (
          <div className="form-row">
            <Field label={t('backtest.offsetLabel')} error={page.fieldError('offset')}>
              {(props) => <input {...props} type="number" step={0.1} min={0} placeholder={t('backtest.offsetPlaceholder')} {...page.text('offset')} />}
            </Field>
            <Field label={t('backtest.orderValidityDays')} hint={t('backtest.orderValidityDaysDesc')} error={page.fieldError('orderValidityDays')}>
              {(props) => <input {...props} type="number" min={0} {...page.text('orderValidityDays')} />}
            </Field>
          </div>
        )}
        <Field label={t('backtest.lotSize')} hint={t('backtest.lotSizeDesc')} error={page.fieldError('lotSize')}>
          {(props) => <input {...props} type="number" min={1} {...page.text('lotSize')} />}
        </Field>
        <div className="form-group">
          <label>
            <input type="checkbox" checked={page.form.allowShort} onChange={(event) => page.update({ allowShort: event.target.checked })} />{' '}
            {t('backtest.allowShort')}
          </label>
          <p className="field-description">{t('backtest.allowShortDesc')}</p>
        </div>
      </section>

      <section className="card">
        <h3 className="section-title">{t('backtest.sectionCapital')}</h3>
        <div className="form-row">
          <Field label={t('backtest.initialCash')} error={page.fieldError('initialCash')}>
            {(props) => <input {...props} type="number" min={0} {...page.text('initialCash')} />}
          </Field>
          <Field label={t('backtest.positionSizing')} hint={page.periodic ? t('backtest.periodicBuySizingNote') : undefined}>
            {(props) => (
              <select
                {...props}
                value={page.form.sizingType}
                onChange={(event) => {
                  const chosen = event.target.value;
                  if (isSizingType(chosen)) page.chooseSizingType(chosen);
                }}
              >
                <option value="AllIn" disabled={page.periodic}>
                  {t('backtest.sizingAllIn')}
                </option>
                <option value="FixedShares">{t('backtest.sizingFixedShares')}</option>
                <option value="FixedAmount">{t('backtest.sizingFixedAmount')}</option>
              </select>
            )}
          </Field>
        </div>
        {page.form.sizingType === 'FixedShares' && (
          <Field
            label={t('backtest.sharesLabel')}
            hint={page.roundedShares !== null ? t('backtest.fixedSharesRoundDown', { shares: page.roundedShares }) : undefined}
            error={page.fieldError('fixedShares')}
          >
            {(props) => (
              <input {...props} type="number" min={lot} step={lot} placeholder={`${lot}, ${lot * 2}, ${lot * 3}`} {...page.text('fixedShares')} />
            )}
          </Field>
        )}
        {page.form.sizingType === 'FixedAmount' && (
          <Field label={t('backtest.investmentAmount')} error={page.fieldError('fixedAmount')}>
            {(props) => <input {...props} type="number" min={0} {...page.text('fixedAmount')} />}
          </Field>
        )}
        <div className="form-row">
          <Field label={t('backtest.commissionRate')} error={page.fieldError('commissionRate')}>
            {(props) => <input {...props} type="number" min={0} step={0.0001} {...page.text('commissionRate')} />}
          </Field>
          <Field label={t('backtest.commissionMin')} error={page.fieldError('commissionMinimum')}>
            {(props) => <input {...props} type="number" min={0} {...page.text('commissionMinimum')} />}
          </Field>
        </div>
        <Field label={t('backtest.slippageRate')} error={page.fieldError('slippageRate')}>
          {(props) => <input {...props} type="number" min={0} step={0.0001} {...page.text('slippageRate')} />}
        </Field>
        <div className="form-row">
          <Field label={t('backtest.takeProfit')} error={page.fieldError('takeProfit')}>
            {(props) => <input {...props} type="number" min={0} step={0.1} placeholder={t('backtest.takeProfitPlaceholder')} {...page.text('takeProfit')} />}
          </Field>
          <Field label={t('backtest.stopLoss')} error={page.fieldError('stopLoss')}>
            {(props) => <input {...props} type="number" min={0} step={0.1} placeholder={t('backtest.stopLossPlaceholder')} {...page.text('stopLoss')} />}
          </Field>
        </div>
        <BenchmarkSelect
          instruments={page.allInstruments}
          selectedId={page.instrument?.id ?? null}
          value={page.form.benchmarkId}
          onChange={page.onBenchmarkChange}
        />
      </section>
    </>
  );
}
