// The page where a backtest is defined and started in the background: instrument, period, strategies,
// execution and capital rules, with the live pre-run audit, the execution preview and the summary.
// Opened with router state `cloneFrom` it starts from a stored run (its instrument included) and lists
// what differs from it. Every field is checked on the page as it is typed; Run sends nothing while a
// check fails, and neither is the audit asked. Run subscribes to the run events, starts the run and
// opens its result page when it completes (telling it when a Cancel came too late); a cancelled, refused or failed run leaves the form as it
// was, with the message. After a refused Run, a refusal, a failure or a cancellation, the first field
// in error (or the page's alert) is scrolled into view and focused: Run is far below the top. A load
// that fails (the stored settings, the instrument list, the chosen instrument's summary) shows its
// command's text above the form, which keeps what was typed. Leaving the page once anything was
// changed asks first (the sidebar, a shortcut, Back).
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { api, listenEvent } from '../../api/client';
import type { Backtest, Instrument, PriceSummary } from '../../api/types';
import { Field } from '../../components/Field';
import { useLeaveGuard } from '../../components/LeaveGuard';
import { changedMembers } from '../../components/leaveGuard';
import { Spinner } from '../../components/Spinner';
import { useLoad } from '../../components/useLoad';
import { failureText } from '../../format/nativeText';
import { MARKETS, marketCodeOf } from '../../format/defaults';
import { StrategyCompositionEditor } from '../../strategy/StrategyCompositionEditor';
import { firstParamProblem, isSizingType, minimumBars, validateStrategy, type StrategyParams } from '../../strategy/catalogue';
import { AuditPanel, useLiveAudit } from './AuditPanel';
import { InstrumentCombobox, instrumentText } from './InstrumentCombobox';
import { refusalMessage } from './refusalText';
import { createRunSequence, type RunOutcome } from './runSequence';
import { checkSetupFields, type CheckedField, type Problem } from './setupChecks';
import { ExecutionPreview, SetupSummary } from './SetupOverview';
import {
  applyPreset,
  applySettings,
  buildRunRequest,
  checkDateOrder,
  chooseSizing,
  cloneDifferences,
  cloneIntoForm,
  hasPeriodicBuy,
  initialSetupForm,
  marketLotSize,
  roundedDownShares,
  withSizingRule,
  type FormField,
  type OrderKind,
  type PresetName,
  type SetupForm,
} from './setupForm';

type ErrorSlot = 'instrument' | 'fromDate' | 'toDate' | 'strategyParams';
type Errors = Partial<Record<ErrorSlot, string>>;

// The page's alert, kept as what happened so that its text follows the page's language.
type Alert = { kind: 'cancelled' } | { kind: 'refused'; text: string } | { kind: 'failed'; text: string };

// The failed loads, each with its command's text: the two opening ones stay until the page is left, the
// summary's until another instrument is taken or the field is typed into.
type LoadName = 'settings' | 'instruments' | 'summary';
type LoadFailures = Partial<Record<LoadName, string>>;

function withLoadFailure(load: LoadName, text: string | null) {
  return (current: LoadFailures): LoadFailures => {
    if (text === null && current[load] === undefined) return current;
    const next = { ...current };
    if (text === null) delete next[load];
    else next[load] = text;
    return next;
  };
}

// What is scrolled into view and focused after the next render: the first field in error, or the alert.
type FocusRequest = { target: 'field' | 'alert'; serial: number };

// The first field in error in the page's order, or the strategies' message; the page's own marks.
const PROBLEM_SELECTOR = '[aria-invalid="true"], [data-problem]';

const PRESETS: [PresetName, string][] = [
  ['conservative', 'backtest.presetConservative'],
  ['standard', 'backtest.presetStandard'],
  ['aggressive', 'backtest.presetAggressive'],
];

const ORDER_DESCRIPTION_KEYS: Record<OrderKind, string> = {
  Market: 'backtest.orderMarketDesc',
  Limit: 'backtest.orderLimitDesc',
  Stop: 'backtest.orderStopDesc',
};

// The composition's message under the editor: the relation checks of the catalogue, once every
// parameter is a number (a parameter's own problem is shown under that parameter).
function firstStrategyError(strategies: readonly StrategyParams[]): string | null {
  if (firstParamProblem(strategies)) return null;
  for (const strategy of strategies) {
    const message = validateStrategy(strategy);
    if (message) return message;
  }
  return null;
}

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

export function BacktestSetupScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const cloneFrom = ((location.state as { cloneFrom?: Backtest } | null)?.cloneFrom ?? null) as Backtest | null;

  // The clone is taken at once from the router state; the stored settings, whenever they arrive, never
  // overwrite a field the clone set.
  const [start] = useState(() =>
    cloneFrom ? cloneIntoForm(initialSetupForm(), cloneFrom) : { form: initialSetupForm(), set: new Set<FormField>() },
  );
  const clonedFields = useRef<ReadonlySet<FormField>>(start.set);
  const [form, setForm] = useState<SetupForm>(start.form);
  // The form as the page opened it (the clone, then the stored defaults): the trader's changes are what
  // differs from it, and leaving the page with any asks first.
  const [baseline, setBaseline] = useState<SetupForm>(start.form);
  const openingSearch = useRef('');
  const formRef = useRef(form);
  formRef.current = form;
  const update = useCallback((patch: Partial<SetupForm>) => setForm((current) => withSizingRule({ ...current, ...patch })), []);

  const [searchText, setSearchText] = useState('');
  const [market, setMarket] = useState('');
  const [searchChanges, setSearchChanges] = useState(0);
  const [instrument, setInstrument] = useState<Instrument | null>(null);
  const [summary, setSummary] = useState<PriceSummary | null>(null);
  const [currency, setCurrency] = useState<string>(MARKETS.JP.currency);
  const [allInstruments, setAllInstruments] = useState<Instrument[]>([]);
  const [errors, setErrors] = useState<Errors>({});
  const [alert, setAlert] = useState<Alert | null>(null);
  const [loadFailures, setLoadFailures] = useState<LoadFailures>({});
  const [running, setRunning] = useState(false);
  const [focusRequest, setFocusRequest] = useState<FocusRequest | null>(null);
  const summaryRequest = useRef(0);
  const pageRef = useRef<HTMLDivElement>(null);
  const alertRef = useRef<HTMLDivElement>(null);
  // Whether the trader has typed into the instrument field: the clone's instrument is then not taken.
  const searchTouched = useRef(false);
  // The clone source as the page opened (the form was built from it) and the instrument taking, for
  // the opening requests' replies.
  const openingClone = useRef(cloneFrom);
  const selectRef = useRef<(chosen: Instrument) => void>(() => {});
  const fieldProblems = useMemo(() => checkSetupFields(form), [form]);

  const sequence = useRef(
    createRunSequence({ listenEvent, startBacktest: api.startBacktest, cancelBacktest: api.cancelBacktest }),
  );

  useLoad(
    () => ({
      request: api.getSettings(),
      onReply: (settings) => {
        setForm((current) => applySettings(current, settings, clonedFields.current));
        setBaseline((current) => applySettings(current, settings, clonedFields.current));
      },
      onFailure: (text) => setLoadFailures(withLoadFailure('settings', text)),
    }),
    [],
  );
  useLoad(
    () => ({
      request: api.searchInstruments(''),
      onReply: (list) => {
        setAllInstruments(list);
        // The cloned run's instrument, found in the full list, with the cloned period and lot size.
        const clone = openingClone.current;
        const own = clone ? list.find((candidate) => candidate.id === clone.instrument_id) : undefined;
        if (own && !searchTouched.current) {
          openingSearch.current = instrumentText(own);
          selectRef.current(own);
        }
      },
      onFailure: (text) => setLoadFailures(withLoadFailure('instruments', text)),
    }),
    [],
  );
  useEffect(() => {
    const run = sequence.current;
    return () => {
      // Leaving the page removes the subscriptions; the run itself goes on.
      run.dispose();
      summaryRequest.current += 1;
    };
  }, []);

  const setError = (slot: ErrorSlot, message: string | null) =>
    setErrors((current) => {
      const next = { ...current };
      if (message) next[slot] = message;
      else delete next[slot];
      return next;
    });

  const changeSearchText = (text: string) => {
    searchTouched.current = true;
    setSearchText(text);
    setSearchChanges((n) => n + 1);
    setInstrument(null);
    setSummary(null);
    setLoadFailures(withLoadFailure('summary', null));
    summaryRequest.current += 1;
  };

  const changeMarket = (code: string) => {
    setMarket(code);
    setSearchChanges((n) => n + 1);
  };

  // Taking an instrument sets the market's lot size and, once its summary arrives, its whole period;
  // the cloned run's own instrument keeps the cloned period and lot size instead.
  const selectInstrument = (chosen: Instrument) => {
    const keepCloned = cloneFrom !== null && chosen.id === cloneFrom.instrument_id;
    setInstrument(chosen);
    setSearchText(instrumentText(chosen));
    setSummary(null);
    setLoadFailures(withLoadFailure('summary', null));
    setError('instrument', null);
    const marketCode = marketCodeOf(chosen.market_code);
    setCurrency(MARKETS[marketCode].currency);
    const benchmarkId = formRef.current.benchmarkId === chosen.id ? null : formRef.current.benchmarkId;
    update(keepCloned ? { benchmarkId } : { lotSize: marketLotSize(marketCode), benchmarkId });
    // Only the summary of the instrument still selected is taken.
    const mine = ++summaryRequest.current;
    api.getPriceSummary(chosen.id).then(
      (reply) => {
        if (summaryRequest.current !== mine) return;
        setSummary(reply);
        if (keepCloned) return;
        const dates: Partial<SetupForm> = {};
        if (reply.earliest_date) dates.fromDate = reply.earliest_date;
        if (reply.latest_date) dates.toDate = reply.latest_date;
        update(dates);
      },
      (failure: unknown) => {
        if (summaryRequest.current === mine) setLoadFailures(withLoadFailure('summary', String(failure)));
      },
    );
  };

  selectRef.current = selectInstrument;

  const onDateBlur = (slot: 'fromDate' | 'toDate') => {
    const { fromDate, toDate } = formRef.current;
    if (fromDate === '' || toDate === '') {
      setError(slot, null);
      return;
    }
    const message = checkDateOrder(fromDate, toDate, t);
    if (message) setError(slot, message);
    else
      setErrors((current) => {
        const next = { ...current };
        delete next.fromDate;
        delete next.toDate;
        return next;
      });
  };

  const onStrategiesChange = useCallback(
    (strategies: StrategyParams[]) => {
      update({ strategies });
      setError('strategyParams', null);
    },
    [update],
  );
  const onCombiningModeChange = useCallback((combiningMode: string) => update({ combiningMode }), [update]);
  const onBenchmarkChange = useCallback((benchmarkId: number | null) => update({ benchmarkId }), [update]);
  const onStrategyBlur = useCallback(() => setError('strategyParams', firstStrategyError(formRef.current.strategies)), []);

  // What the page refuses as it stands: a field's problem, a parameter's, the composition's relations
  // or the date order. Neither Run nor the audit goes to the native side then.
  const paramProblem = firstParamProblem(form.strategies);
  const strategyError = firstStrategyError(form.strategies);
  const dateOrderError = form.fromDate !== '' && form.toDate !== '' ? checkDateOrder(form.fromDate, form.toDate, t) : null;
  const pageRefuses = Object.keys(fieldProblems).length > 0 || paramProblem !== null || strategyError !== null || dateOrderError !== null;

  // The live audit: the request without its name (the audit ignores the name).
  const inputsComplete = instrument !== null && form.fromDate !== '' && form.toDate !== '' && form.strategies.length > 0;
  const auditRequest = inputsComplete && !pageRefuses ? buildRunRequest(form, instrument) : null;
  const auditKey = auditRequest ? JSON.stringify({ ...auditRequest, name: '' }) : '';
  const auditHeld = inputsComplete && pageRefuses;
  const { report, loading: auditLoading } = useLiveAudit(auditRequest, auditKey, auditHeld);

  const required = minimumBars(form.strategies);
  const runBlocked = (summary !== null && summary.price_count < required) || (!auditHeld && report !== null && !report.can_execute);

  const problemText = (problem: Problem | null | undefined) => (problem ? t(problem.key, problem.params) : undefined);
  const fieldError = (field: CheckedField) => problemText(fieldProblems[field]);

  // Scrolls the first field in error, or the alert, into view and focuses it, after the render that
  // shows it.
  useLayoutEffect(() => {
    if (!focusRequest) return;
    const target =
      focusRequest.target === 'alert' ? alertRef.current : (pageRef.current?.querySelector<HTMLElement>(PROBLEM_SELECTOR) ?? null);
    if (!target) return;
    target.scrollIntoView({ block: 'center' });
    target.focus({ preventScroll: true });
  }, [focusRequest]);
  const focusOn = (target: FocusRequest['target']) => setFocusRequest((current) => ({ target, serial: (current?.serial ?? 0) + 1 }));

  const changed = changedMembers(form, baseline).length > 0 || searchText !== openingSearch.current;
  const leaveGuard = useLeaveGuard(changed);

  const onRunEnd = (outcome: RunOutcome) => {
    setRunning(false);
    if (outcome.kind === 'complete') {
      leaveGuard.allowNextLeave();
      // A Cancel that came after the run had finished: the result page says that it was too late.
      navigate(`/backtest/${outcome.detail.backtest.id}`, outcome.cancelTooLate ? { state: { cancelTooLate: true } } : undefined);
      return;
    }
    if (outcome.kind === 'cancelled') setAlert({ kind: 'cancelled' });
    else if (outcome.kind === 'failed') setAlert({ kind: 'refused', text: outcome.error });
    else setAlert({ kind: 'failed', text: outcome.error });
    focusOn('alert');
  };

  const run = () => {
    const found: Errors = {};
    if (!instrument) found.instrument = t('backtest.instrumentRequired');
    if (form.fromDate === '') found.fromDate = t('backtest.fromDateRequired');
    if (form.toDate === '') found.toDate = t('backtest.toDateRequired');
    if (form.fromDate !== '' && form.toDate !== '') {
      const order = checkDateOrder(form.fromDate, form.toDate, t);
      if (order) found.fromDate = order;
    }
    if (strategyError) found.strategyParams = strategyError;
    const request = buildRunRequest(form, instrument);
    if (Object.keys(found).length > 0 || Object.keys(fieldProblems).length > 0 || paramProblem !== null || !request) {
      setErrors(found);
      focusOn('field');
      return;
    }
    setRunning(true);
    setErrors({});
    setAlert(null);
    void sequence.current.start(request, onRunEnd);
  };

  const sourceInstrument = useMemo(
    () => (cloneFrom ? (allInstruments.find((candidate) => candidate.id === cloneFrom.instrument_id) ?? null) : null),
    [cloneFrom, allInstruments],
  );
  const differences = useMemo(
    () => (cloneFrom ? cloneDifferences(cloneFrom, form, t, { source: sourceInstrument, chosen: instrument, all: allInstruments }) : []),
    [cloneFrom, form, t, sourceInstrument, instrument, allInstruments],
  );
  const alertText =
    alert === null
      ? null
      : alert.kind === 'cancelled'
        ? t('backtest.cancelledMessage')
        : refusalMessage(alert.kind === 'refused' ? 'backtest.runRefused' : 'backtest.runFailed', alert.text, t);
  const benchmark = useMemo(
    () => (form.benchmarkId === null ? null : (allInstruments.find((candidate) => candidate.id === form.benchmarkId) ?? null)),
    [form.benchmarkId, allInstruments],
  );
  const loadFailureTexts = [...new Set(Object.values(loadFailures))];
  const periodic = hasPeriodicBuy(form.strategies);
  const lot = Number(form.lotSize) > 0 ? Number(form.lotSize) : MARKETS.JP.lotSize;
  const roundedShares = form.sizingType === 'FixedShares' ? roundedDownShares(form.fixedShares, form.lotSize) : null;
  const text = (field: FormField) => ({
    value: form[field] as string,
    onChange: (event: { target: { value: string } }) => update({ [field]: event.target.value } as Partial<SetupForm>),
  });

  return (
    <div ref={pageRef}>
      {leaveGuard.dialog}
      <h2 className="page-title">{t('backtest.setupTitle')}</h2>
      {loadFailureTexts.map((text) => (
        <div key={text} className="alert alert-error mb-16" role="alert">
          {failureText(text, 'load')}
        </div>
      ))}
      {alertText !== null && (
        <div className="alert alert-error mb-16" role="alert" tabIndex={-1} ref={alertRef}>
          {alertText}
        </div>
      )}
      <div className="setup-layout">
        <div className="setup-main">
          <section className="card">
            <h3 className="section-title">{t('backtest.sectionInstrument')}</h3>
            <Field label={t('backtest.nameLabel')} error={fieldError('name')}>
              {(props) => <input {...props} type="text" placeholder={t('backtest.namePlaceholder')} {...text('name')} />}
            </Field>
            <div className="form-row">
              <div className="form-group">
                <InstrumentCombobox
                  text={searchText}
                  market={market}
                  changes={searchChanges}
                  invalid={errors.instrument !== undefined}
                  describedBy={errors.instrument ? 'setup-instrument-error' : undefined}
                  onTextChange={changeSearchText}
                  onSelect={selectInstrument}
                />
                {errors.instrument && (
                  <p className="field-error" id="setup-instrument-error">
                    {errors.instrument}
                  </p>
                )}
              </div>
              <Field label={t('instruments.marketFilter')}>
                {(props) => (
                  <select {...props} value={market} onChange={(event) => changeMarket(event.target.value)}>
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
                {(props) => <input {...props} type="date" {...text('fromDate')} onBlur={() => onDateBlur('fromDate')} />}
              </Field>
              <Field label={t('backtest.toDate')} error={errors.toDate}>
                {(props) => <input {...props} type="date" {...text('toDate')} onBlur={() => onDateBlur('toDate')} />}
              </Field>
            </div>
          </section>

          <section className="card">
            <h3 className="section-title">{t('backtest.sectionStrategy')}</h3>
            <div className="preset-buttons">
              {PRESETS.map(([preset, labelKey]) => (
                <button
                  key={preset}
                  type="button"
                  className="btn btn-small"
                  onClick={() => {
                    setForm((current) => applyPreset(current, preset, instrument?.market_code ?? null));
                    setError('strategyParams', null);
                  }}
                >
                  {t(labelKey)}
                </button>
              ))}
            </div>
            <StrategyCompositionEditor
              strategies={form.strategies}
              combiningMode={form.combiningMode}
              onStrategiesChange={onStrategiesChange}
              onCombiningModeChange={onCombiningModeChange}
              onBlur={onStrategyBlur}
            />
            {errors.strategyParams && (
              <p className="field-error" role="alert" tabIndex={-1} data-problem="">
                {errors.strategyParams}
              </p>
            )}
          </section>

          <section className="card">
            <h3 className="section-title">{t('backtest.sectionExecution')}</h3>
            <Field label={t('backtest.orderType')} hint={t(ORDER_DESCRIPTION_KEYS[form.orderType])}>
              {(props) => (
                <select {...props} value={form.orderType} onChange={(event) => update({ orderType: event.target.value as OrderKind })}>
                  <option value="Market">{t('backtest.orderMarket')}</option>
                  <option value="Limit">{t('backtest.orderLimit')}</option>
                  <option value="Stop">{t('backtest.orderStop')}</option>
                </select>
              )}
            </Field>
            {form.orderType !== 'Market' && (
              <div className="form-row">
                <Field label={t('backtest.offsetLabel')} error={fieldError('offset')}>
                  {(props) => <input {...props} type="number" step={0.1} min={0} placeholder={t('backtest.offsetPlaceholder')} {...text('offset')} />}
                </Field>
                <Field label={t('backtest.orderValidityDays')} hint={t('backtest.orderValidityDaysDesc')} error={fieldError('orderValidityDays')}>
                  {(props) => <input {...props} type="number" min={0} {...text('orderValidityDays')} />}
                </Field>
              </div>
            )}
            <Field label={t('backtest.lotSize')} hint={t('backtest.lotSizeDesc')} error={fieldError('lotSize')}>
              {(props) => <input {...props} type="number" min={1} {...text('lotSize')} />}
            </Field>
            <div className="form-group">
              <label>
                <input type="checkbox" checked={form.allowShort} onChange={(event) => update({ allowShort: event.target.checked })} />{' '}
                {t('backtest.allowShort')}
              </label>
              <p className="field-description">{t('backtest.allowShortDesc')}</p>
            </div>
          </section>

          <section className="card">
            <h3 className="section-title">{t('backtest.sectionCapital')}</h3>
            <div className="form-row">
              <Field label={t('backtest.initialCash')} error={fieldError('initialCash')}>
                {(props) => <input {...props} type="number" min={0} {...text('initialCash')} />}
              </Field>
              <Field label={t('backtest.positionSizing')} hint={periodic ? t('backtest.periodicBuySizingNote') : undefined}>
                {(props) => (
                  <select
                    {...props}
                    value={form.sizingType}
                    onChange={(event) => {
                      const chosen = event.target.value;
                      if (isSizingType(chosen)) setForm((current) => chooseSizing(current, chosen));
                    }}
                  >
                    <option value="AllIn" disabled={periodic}>
                      {t('backtest.sizingAllIn')}
                    </option>
                    <option value="FixedShares">{t('backtest.sizingFixedShares')}</option>
                    <option value="FixedAmount">{t('backtest.sizingFixedAmount')}</option>
                  </select>
                )}
              </Field>
            </div>
            {form.sizingType === 'FixedShares' && (
              <Field
                label={t('backtest.sharesLabel')}
                hint={roundedShares !== null ? t('backtest.fixedSharesRoundDown', { shares: roundedShares }) : undefined}
                error={fieldError('fixedShares')}
              >
                {(props) => (
                  <input {...props} type="number" min={lot} step={lot} placeholder={`${lot}, ${lot * 2}, ${lot * 3}`} {...text('fixedShares')} />
                )}
              </Field>
            )}
            {form.sizingType === 'FixedAmount' && (
              <Field label={t('backtest.investmentAmount')} error={fieldError('fixedAmount')}>
                {(props) => <input {...props} type="number" min={0} {...text('fixedAmount')} />}
              </Field>
            )}
            <div className="form-row">
              <Field label={t('backtest.commissionRate')} error={fieldError('commissionRate')}>
                {(props) => <input {...props} type="number" min={0} step={0.0001} {...text('commissionRate')} />}
              </Field>
              <Field label={t('backtest.commissionMin')} error={fieldError('commissionMinimum')}>
                {(props) => <input {...props} type="number" min={0} {...text('commissionMinimum')} />}
              </Field>
            </div>
            <Field label={t('backtest.slippageRate')} error={fieldError('slippageRate')}>
              {(props) => <input {...props} type="number" min={0} step={0.0001} {...text('slippageRate')} />}
            </Field>
            <div className="form-row">
              <Field label={t('backtest.takeProfit')} error={fieldError('takeProfit')}>
                {(props) => <input {...props} type="number" min={0} step={0.1} placeholder={t('backtest.takeProfitPlaceholder')} {...text('takeProfit')} />}
              </Field>
              <Field label={t('backtest.stopLoss')} error={fieldError('stopLoss')}>
                {(props) => <input {...props} type="number" min={0} step={0.1} placeholder={t('backtest.stopLossPlaceholder')} {...text('stopLoss')} />}
              </Field>
            </div>
            <BenchmarkSelect
              instruments={allInstruments}
              selectedId={instrument?.id ?? null}
              value={form.benchmarkId}
              onChange={onBenchmarkChange}
            />
          </section>

          <ExecutionPreview form={form} currency={currency} report={auditHeld ? null : report} />

          <div className="setup-run-area">
            <AuditPanel result={report} loading={auditLoading} blocked={auditHeld} />
            <div className="result-actions mt-16">
              {running ? (
                <>
                  <button type="button" className="btn btn-primary" disabled>
                    <Spinner size={16} /> {t('backtest.running')}
                  </button>
                  <button type="button" className="btn" onClick={() => sequence.current.cancel()}>
                    {t('backtest.cancelRun')}
                  </button>
                </>
              ) : (
                <button type="button" className="btn btn-primary" disabled={runBlocked} onClick={run}>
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
        </div>
        <aside className="setup-summary">
          <SetupSummary form={form} currency={currency} summary={summary} instrument={instrument} benchmark={benchmark} />
        </aside>
      </div>
    </div>
  );
}
