// The setup page's state and what changes it: the form and the clone it may start from, the instrument
// search and the chosen instrument's summary, the opening loads and their failures, the page's own
// checks (the date order among them, checked once per render), the live audit, the run and where focus
// goes after it. The sections draw what it returns and call its changes.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { api, listenEvent } from '../../api/client';
import type { Backtest, Instrument, PriceSummary } from '../../api/types';
import { useLeaveGuard } from '../../components/LeaveGuard';
import { changedMembers } from '../../components/leaveGuard';
import { createReplyGate, useLoad } from '../../components/useLoad';
import { MARKETS, marketCodeOf } from '../../format/defaults';
import { firstParamProblem, minimumBars, validateStrategy, type SizingType, type StrategyParams } from '../../strategy/catalogue';
import { useLiveAudit } from './AuditPanel';
import { instrumentText } from './InstrumentCombobox';
import { refusalMessage } from './refusalText';
import { createRunSequence, type RunOutcome } from './runSequence';
import { checkSetupFields, type CheckedField, type Problem } from './setupChecks';
import {
  applyPreset,
  applySettings,
  buildRunRequest,
  chooseSizing,
  checkDateOrder,
  cloneDifferences,
  cloneIntoForm,
  hasPeriodicBuy,
  initialSetupForm,
  marketLotSize,
  roundedDownShares,
  withSizingRule,
  type FormField,
  type PresetName,
  type SetupForm,
} from './setupForm';

export type ErrorSlot = 'instrument' | 'fromDate' | 'toDate' | 'strategyParams';
export type Errors = Partial<Record<ErrorSlot, string>>;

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

export type SetupPage = ReturnType<typeof useSetupPage>;

export function useSetupPage() {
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
  // Only the summary of the instrument still selected is taken: typing, another choice or leaving the
  // page drops the one asked before.
  const [summaryGate] = useState(createReplyGate);
  const pageRef = useRef<HTMLDivElement>(null);
  const alertRef = useRef<HTMLDivElement>(null);
  // Whether the trader has typed into the instrument field: the clone's instrument is then not taken.
  const searchTouched = useRef(false);
  // The clone source as the page opened (the form was built from it) and the instrument taking, for
  // the opening requests' replies.
  const openingClone = useRef(cloneFrom);
  const selectRef = useRef<(chosen: Instrument) => void>(() => {});
  const fieldProblems = useMemo(() => checkSetupFields(form), [form]);
  const dateOrderError = checkDateOrder(form.fromDate, form.toDate, t);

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
      summaryGate.drop();
    };
  }, [summaryGate]);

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
    summaryGate.drop();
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
    summaryGate.follow(
      api.getPriceSummary(chosen.id),
      (reply) => {
        setSummary(reply);
        if (keepCloned) return;
        const dates: Partial<SetupForm> = {};
        if (reply.earliest_date) dates.fromDate = reply.earliest_date;
        if (reply.latest_date) dates.toDate = reply.latest_date;
        update(dates);
      },
      (text) => setLoadFailures(withLoadFailure('summary', text)),
    );
  };

  selectRef.current = selectInstrument;

  // Leaving a date field marks the order (on both fields once it is right again); a date left empty
  // is marked by Run.
  const onDateBlur = (slot: 'fromDate' | 'toDate') => {
    if (form.fromDate === '' || form.toDate === '') {
      setError(slot, null);
      return;
    }
    if (dateOrderError) setError(slot, dateOrderError);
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
    if (dateOrderError) found.fromDate = dateOrderError;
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

  const choosePreset = (preset: PresetName) => {
    setForm((current) => applyPreset(current, preset, instrument?.market_code ?? null));
    setError('strategyParams', null);
  };
  const chooseSizingType = (chosen: SizingType) => setForm((current) => chooseSizing(current, chosen));
  const cancelRun = () => sequence.current.cancel();

  return {
    form,
    update,
    text,
    fieldError,
    errors,
    pageRef,
    alertRef,
    leaveDialog: leaveGuard.dialog,
    loadFailureTexts,
    alertText,
    searchText,
    market,
    searchChanges,
    instrument,
    summary,
    currency,
    allInstruments,
    benchmark,
    changeSearchText,
    changeMarket,
    selectInstrument,
    onDateBlur,
    choosePreset,
    chooseSizingType,
    onStrategiesChange,
    onCombiningModeChange,
    onBenchmarkChange,
    onStrategyBlur,
    periodic,
    lot,
    roundedShares,
    report,
    auditHeld,
    auditLoading,
    running,
    runBlocked,
    run,
    cancelRun,
    differences,
  };
}
