// The setup page's first two cards: the run's name, the instrument (searched, with the market filter)
// and the period, whose order is marked when a date field is left.
import { useTranslation } from 'react-i18next';
import { Field } from '../../components/Field';
import { InstrumentCombobox } from './InstrumentCombobox';
import type { SetupPage } from './useSetupPage';

export function InstrumentPeriodSection({ page }: { page: SetupPage }) {
  const { t } = useTranslation();
  const { errors, text } = page;
  return (
    <>
      <section className="card">
        <h3 className="section-title">{t('backtest.sectionInstrument')}</h3>
        <Field label={t('backtest.nameLabel')} error={page.fieldError('name')}>
          {(props) => <input {...props} type="text" placeholder={t('backtest.namePlaceholder')} {...text('name')} />}
        </Field>
        <div className="form-row">
          <div className="form-group">
            <InstrumentCombobox
              text={page.searchText}
              market={page.market}
              changes={page.searchChanges}
              invalid={errors.instrument !== undefined}
              describedBy={errors.instrument ? 'setup-instrument-error' : undefined}
              onTextChange={page.changeSearchText}
              onSelect={page.selectInstrument}
            />
            {errors.instrument && (
              <p className="field-error" id="setup-instrument-error">
                {errors.instrument}
              </p>
            )}
          </div>
          <Field label={t('instruments.marketFilter')}>
            {(props) => (
              <select {...props} value={page.market} onChange={(event) => page.changeMarket(event.target.value)}>
                <option value="">{t('instruments.marketAll')}</option>
                <option value="JP">{t('instruments.marketJP')}</option>
                <option value="US">{t('instruments.marketUS')}</option>
              </select>
            )}
          </Field>
        </div>
      </section>

      <section className="card">
        <h3 className="section-title">{t('backtest.sectionPeriod')}</h3>
        <div className="form-row">
          <Field label={t('backtest.fromDate')} error={errors.fromDate}>
            {(props) => <input {...props} type="date" {...text('fromDate')} onBlur={() => page.onDateBlur('fromDate')} />}
          </Field>
          <Field label={t('backtest.toDate')} error={errors.toDate}>
            {(props) => <input {...props} type="date" {...text('toDate')} onBlur={() => page.onDateBlur('toDate')} />}
          </Field>
        </div>
      </section>
    </>
  );
}
