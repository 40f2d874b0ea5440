// The backtest setup form as plain data, and its rules: the request it sends, the stored settings and
// a cloned run taken into it, the differences from the cloned run, the date order, the periodic-buy
// sizing rule and the presets. Every field is the text of its input, except the strategies (the
// composition editor's parameter objects), the flags and the benchmark id.
import type { Backtest, Instrument, RunBacktestRequest, UserSettings } from '../../api/types';
import { APP_DEFAULTS, MARKETS, marketCodeOf } from '../../format/defaults';
import { parseOrderTypeJson, parsePositionSizingJson } from '../../runs/readers';
import {
  defaultStrategyParams,
  isCombiningMode,
  isComposition,
  isSizingType,
  isStrategyType,
  STRATEGY_FIELDS,
  STRATEGY_PRESETS,
  type SizingType,
  type StrategyParams,
} from '../../strategy/catalogue';
import { strategyLabel } from '../../format/labels';
import { fractionToPercent, percentToFraction, sameDecimal } from './percentText';
import { MAX_NAME_LENGTH } from './setupChecks';

export type OrderKind = 'Market' | 'Limit' | 'Stop';

export interface SetupForm {
  name: string;
  fromDate: string;
  toDate: string;
  strategies: StrategyParams[];
  combiningMode: string;
  sizingType: SizingType;
  fixedShares: string;
  fixedAmount: string;
  commissionRate: string;
  commissionMinimum: string;
  slippageRate: string;
  initialCash: string;
  allowShort: boolean;
  takeProfit: string;
  stopLoss: string;
  orderType: OrderKind;
  offset: string;
  lotSize: string;
  orderValidityDays: string;
  benchmarkId: number | null;
  // The trader's sizing that the periodic-buy rule replaced, given back once no strategy is PeriodicBuy;
  // null when the sizing shown is the trader's own choice.
  sizingBeforePeriodicBuy: SizingType | null;
}

export type FormField = keyof SetupForm;

export function initialSetupForm(): SetupForm {
  return {
    name: '',
    fromDate: '',
    toDate: '',
    strategies: [defaultStrategyParams('MovingAverageCross')],
    combiningMode: 'Majority',
    sizingType: 'AllIn',
    fixedShares: String(APP_DEFAULTS.FIXED_SHARES),
    fixedAmount: APP_DEFAULTS.FIXED_AMOUNT,
    commissionRate: APP_DEFAULTS.COMMISSION_RATE,
    commissionMinimum: APP_DEFAULTS.COMMISSION_MINIMUM,
    slippageRate: APP_DEFAULTS.SLIPPAGE_RATE,
    initialCash: APP_DEFAULTS.INITIAL_CASH,
    allowShort: false,
    takeProfit: '',
    stopLoss: '',
    orderType: 'Market',
    offset: '',
    lotSize: String(APP_DEFAULTS.LOT_SIZE),
    orderValidityDays: String(APP_DEFAULTS.ORDER_VALIDITY_DAYS),
    benchmarkId: null,
    sizingBeforePeriodicBuy: null,
  };
}

const isBlank = (text: string) => text.trim() === '';

// The periodic-buy rule: a composition holding PeriodicBuy cannot be sized all-in (the first entry
// would spend all the cash), so all-in becomes a fixed amount. The all-in it replaced is remembered and
// comes back when the last PeriodicBuy leaves the composition, unless the trader chose a sizing since.
export function hasPeriodicBuy(strategies: readonly StrategyParams[]): boolean {
  return strategies.some((strategy) => strategy.type === 'PeriodicBuy');
}

export function withSizingRule(form: SetupForm): SetupForm {
  const periodic = hasPeriodicBuy(form.strategies);
  if (periodic && form.sizingType === 'AllIn') return { ...form, sizingType: 'FixedAmount', sizingBeforePeriodicBuy: 'AllIn' };
  if (!periodic && form.sizingBeforePeriodicBuy !== null) {
    return { ...form, sizingType: form.sizingBeforePeriodicBuy, sizingBeforePeriodicBuy: null };
  }
  return form;
}

// The trader's own sizing choice: it replaces whatever the periodic-buy rule remembered.
export function chooseSizing(form: SetupForm, sizingType: SizingType): SetupForm {
  return withSizingRule({ ...form, sizingType, sizingBeforePeriodicBuy: null });
}

// The name sent: the trimmed field, or "{code}_{strategies}_{from}" when that is empty, the strategies
// by their labels in the page's language joined by "+". A generated name longer than a stored name may
// be has its strategies cut short with "…", the code and the date kept whole.
export function requestName(form: SetupForm, instrument: Pick<Instrument, 'code'>): string {
  const trimmed = form.name.trim();
  if (trimmed !== '') return trimmed;
  const strategies = [...form.strategies.map((strategy) => strategyLabel(strategy.type)).join('+')];
  const room = MAX_NAME_LENGTH - [...`${instrument.code}__${form.fromDate}`].length;
  const shown = strategies.length <= room ? strategies.join('') : `${strategies.slice(0, Math.max(room - 1, 0)).join('')}…`;
  return `${instrument.code}_${shown}_${form.fromDate}`;
}

function lotSizeOf(text: string): number {
  const n = Number(text);
  return isBlank(text) || Number.isNaN(n) || n === 0 ? APP_DEFAULTS.LOT_SIZE : n;
}

function validityOf(text: string): number {
  const n = Number(text);
  return isBlank(text) || Number.isNaN(n) ? APP_DEFAULTS.ORDER_VALIDITY_DAYS : n;
}

// The strategies as sent: a period held as the text typed ("007") travels as its number. The page's
// checks have refused every period that is no whole number before a request is built.
function requestStrategies(strategies: readonly StrategyParams[]): StrategyParams[] {
  return strategies.map((params) => {
    if (!isStrategyType(params.type)) return params;
    const sent: StrategyParams = { ...params };
    for (const field of STRATEGY_FIELDS[params.type]) {
      const value = sent[field.name];
      if (field.kind === 'number' && typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) {
        sent[field.name] = Number(value);
      }
    }
    return sent;
  });
}

// The request of the form, with every member present; null while no instrument is selected.
export function buildRunRequest(form: SetupForm, instrument: Instrument | null): RunBacktestRequest | null {
  if (!instrument) return null;
  const position_sizing =
    form.sizingType === 'FixedShares'
      ? { sizing_type: 'FixedShares', fixed_shares: Number(form.fixedShares), fixed_amount: null }
      : form.sizingType === 'FixedAmount'
        ? { sizing_type: 'FixedAmount', fixed_shares: null, fixed_amount: form.fixedAmount }
        : { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null };
  return {
    name: requestName(form, instrument),
    instrument_id: instrument.id,
    from_date: form.fromDate,
    to_date: form.toDate,
    strategy_composition: { strategies: requestStrategies(form.strategies), combining_mode: form.combiningMode },
    initial_cash: form.initialCash,
    position_sizing,
    commission: { rate: form.commissionRate, minimum: form.commissionMinimum },
    slippage: { rate: form.slippageRate },
    allow_short: form.allowShort,
    take_profit_pct: isBlank(form.takeProfit) ? null : percentToFraction(form.takeProfit),
    stop_loss_pct: isBlank(form.stopLoss) ? null : percentToFraction(form.stopLoss),
    order_type:
      form.orderType === 'Market'
        ? { type: 'Market' }
        : { type: form.orderType, offset_pct: isBlank(form.offset) ? '0' : percentToFraction(form.offset) },
    lot_size: lotSizeOf(form.lotSize),
    order_validity_days: validityOf(form.orderValidityDays),
    benchmark_instrument_id: form.benchmarkId,
  };
}

// The stored defaults taken into the form, except the fields a clone has already set.
export function applySettings(form: SetupForm, settings: UserSettings, kept: ReadonlySet<FormField>): SetupForm {
  const next = { ...form };
  const take = <K extends FormField>(field: K, value: SetupForm[K] | null | undefined) => {
    if (!kept.has(field) && value !== null && value !== undefined) next[field] = value;
  };
  take('commissionRate', settings.default_commission_rate);
  take('commissionMinimum', settings.default_commission_minimum);
  take('slippageRate', settings.default_slippage_rate);
  take('initialCash', settings.default_initial_cash);
  if (isSizingType(settings.default_sizing_type) && !kept.has('sizingType')) {
    next.sizingType = settings.default_sizing_type;
    next.sizingBeforePeriodicBuy = null;
  }
  if (settings.default_fixed_shares !== null) take('fixedShares', String(settings.default_fixed_shares));
  take('fixedAmount', settings.default_fixed_amount);
  return withSizingRule(next);
}

function parseJson(text: string | null | undefined): { ok: true; value: unknown } | { ok: false } {
  if (text === null || text === undefined) return { ok: false };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function member(value: unknown, name: string): unknown {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[name] : undefined;
}

function nonEmpty(value: unknown): value is string | number {
  return (typeof value === 'string' && value !== '') || typeof value === 'number';
}

// The stored run copied into the form: name, dates, cash, composition, costs, lot size and validity,
// sizing, short selling, exit levels and order type (fractions shown as percentages). The instrument
// is taken by the page (it needs the instrument's record); the stored run keeps no benchmark. Returns
// the form and the fields it set.
export function cloneIntoForm(form: SetupForm, source: Backtest): { form: SetupForm; set: Set<FormField> } {
  const next = { ...form };
  const set = new Set<FormField>();
  const put = <K extends FormField>(field: K, value: SetupForm[K]) => {
    next[field] = value;
    set.add(field);
  };
  put('name', source.name);
  put('fromDate', source.from_date);
  put('toDate', source.to_date);
  put('initialCash', source.initial_cash);

  const params = parseJson(source.params_json);
  if (params.ok && isComposition(params.value)) {
    put('strategies', params.value.strategies.map((strategy) => ({ ...strategy })));
    const mode = params.value.combining_mode;
    if (isCombiningMode(mode)) put('combiningMode', mode);
  } else if (params.ok && isStrategyType(member(params.value, 'type')) && isStrategyType(source.strategy_type)) {
    put('strategies', [{ ...(params.value as StrategyParams) }]);
  } else if (!params.ok && isStrategyType(source.strategy_type)) {
    put('strategies', [defaultStrategyParams(source.strategy_type)]);
  }

  const commission = parseJson(source.commission_json);
  if (commission.ok) {
    const rate = member(commission.value, 'rate');
    const minimum = member(commission.value, 'minimum');
    if (nonEmpty(rate)) put('commissionRate', String(rate));
    if (nonEmpty(minimum)) put('commissionMinimum', String(minimum));
  }
  const slippage = parseJson(source.slippage_json);
  if (slippage.ok) {
    const rate = member(slippage.value, 'rate');
    if (nonEmpty(rate)) put('slippageRate', String(rate));
  }
  if (source.lot_size !== null && source.lot_size !== undefined) put('lotSize', String(source.lot_size));
  if (source.order_validity_days !== null && source.order_validity_days !== undefined) {
    put('orderValidityDays', String(source.order_validity_days));
  }

  const sizing = parsePositionSizingJson(source.position_sizing_json);
  put('sizingType', sizing.sizing_type as SizingType);
  if (sizing.sizing_type === 'FixedShares' && sizing.fixed_shares !== null) put('fixedShares', String(sizing.fixed_shares));
  if (sizing.sizing_type === 'FixedAmount' && sizing.fixed_amount !== null) put('fixedAmount', sizing.fixed_amount);

  put('allowShort', source.allow_short);
  // A run without take profit or stop loss is cloned as such: the empty field is its value.
  put('takeProfit', source.take_profit_pct !== null ? fractionToPercent(source.take_profit_pct) : '');
  put('stopLoss', source.stop_loss_pct !== null ? fractionToPercent(source.stop_loss_pct) : '');
  const order = parseOrderTypeJson(source.order_type_json);
  put('orderType', order.type);
  if (order.type !== 'Market') put('offset', fractionToPercent(order.offset_pct));
  put('benchmarkId', source.benchmark_instrument_id ?? null);
  return { form: withSizingRule(next), set };
}

export interface CloneDifference {
  label: string;
  from: string;
  to: string;
}

type Translate = (key: string, params?: Record<string, unknown>) => string;

// Two parameter values alike: the same number ("2" and "2.0", 5 and "5"), or the same text.
function sameParam(a: number | string | undefined, b: number | string | undefined): boolean {
  if (a === undefined || b === undefined) return a === b;
  return sameDecimal(String(a), String(b));
}

function sameStrategies(a: readonly StrategyParams[], b: readonly StrategyParams[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((left, index) => {
    const right = b[index];
    const names = new Set([...Object.keys(left), ...Object.keys(right)]);
    return [...names].every((name) => sameParam(left[name], right[name]));
  });
}

// The strategies as the page names them: "Moving Average Cross (10, 30) + MACD (12, 26, 9)".
export function strategiesText(strategies: readonly StrategyParams[]): string {
  return strategies
    .map((params) => {
      const fields = isStrategyType(params.type) ? STRATEGY_FIELDS[params.type] : [];
      const values = fields.map((field) => String(params[field.name] ?? ''));
      return values.length > 0 ? `${strategyLabel(params.type)} (${values.join(', ')})` : strategyLabel(params.type);
    })
    .join(' + ');
}

const ORDER_LABEL_KEYS: Record<OrderKind, string> = {
  Market: 'backtest.orderMarket',
  Limit: 'backtest.orderLimit',
  Stop: 'backtest.orderStop',
};

const SIZING_LABEL_KEYS: Record<SizingType, string> = {
  AllIn: 'backtest.sizingAllIn',
  FixedShares: 'backtest.sizingFixedShares',
  FixedAmount: 'backtest.sizingFixedAmount',
};

// Where the chosen instrument is compared: the cloned run's own and the one now chosen.
export interface CloneInstruments {
  source: Pick<Instrument, 'id' | 'code' | 'name'> | null;
  chosen: Pick<Instrument, 'id' | 'code' | 'name'> | null;
  // Every instrument, to name the benchmarks; an id missing from it is shown as "#id".
  all?: readonly Pick<Instrument, 'id' | 'code' | 'name'>[];
}

// What the trader changed since the clone, in the page's order, with the page's labels and values as
// the page shows them. The baseline is the form the clone produced, and only the fields the clone set
// are compared (a stored text the clone could not read has no value to differ from). Numbers compare
// by value, so "10000000.00" against "10000000" is no change. The instrument is compared when given.
export function cloneDifferences(source: Backtest, form: SetupForm, t: Translate, instruments?: CloneInstruments): CloneDifference[] {
  const { form: base, set } = cloneIntoForm(initialSetupForm(), source);
  const differences: CloneDifference[] = [];
  const list = (labelKey: string, from: string, to: string) => differences.push({ label: t(labelKey), from, to });
  const orEmpty = (text: string) => (text.trim() === '' ? '-' : text);
  const decimal = (labelKey: string, field: 'initialCash' | 'commissionRate' | 'commissionMinimum' | 'slippageRate' | 'takeProfit' | 'stopLoss') => {
    const [from, to] = [base[field], form[field]];
    const same = from.trim() === '' || to.trim() === '' ? from.trim() === to.trim() : sameDecimal(from, to);
    if (set.has(field) && !same) list(labelKey, orEmpty(from), orEmpty(to));
  };
  const count = (labelKey: string, field: 'lotSize' | 'orderValidityDays') => {
    if (set.has(field) && !sameDecimal(base[field], form[field])) list(labelKey, base[field], orEmpty(form[field]));
  };

  if (instruments && instruments.chosen?.id !== source.instrument_id) {
    const text = (instrument: CloneInstruments['source']) => (instrument ? `${instrument.code} - ${instrument.name}` : t('backtest.summaryNotSelected'));
    list('backtest.instrumentLabel', instruments.source ? text(instruments.source) : `#${source.instrument_id}`, text(instruments.chosen));
  }
  if (base.name.trim() !== form.name.trim()) list('backtest.historyHeaderName', orEmpty(base.name), orEmpty(form.name));
  if (base.fromDate !== form.fromDate) list('backtest.cloneDiffFromDate', base.fromDate, orEmpty(form.fromDate));
  if (base.toDate !== form.toDate) list('backtest.cloneDiffToDate', base.toDate, orEmpty(form.toDate));
  if (!sameStrategies(base.strategies, form.strategies)) list('backtest.cloneDiffStrategy', strategiesText(base.strategies), strategiesText(form.strategies));
  if (form.strategies.length > 1 && base.combiningMode !== form.combiningMode) {
    list('strategy.combiningMode', t(`strategy.mode${base.combiningMode}`), t(`strategy.mode${form.combiningMode}`));
  }
  const orderText = (order: OrderKind, offset: string) => (order === 'Market' ? t(ORDER_LABEL_KEYS[order]) : `${t(ORDER_LABEL_KEYS[order])} ${offset.trim() === '' ? '0' : offset}%`);
  const offsetOf = (text: string) => (text.trim() === '' ? '0' : text);
  if (base.orderType !== form.orderType || (form.orderType !== 'Market' && !sameDecimal(offsetOf(base.offset), offsetOf(form.offset)))) {
    list('backtest.orderType', orderText(base.orderType, base.offset), orderText(form.orderType, form.offset));
  }
  // The validity days bind only a limit or stop order; a market order's are not its rule.
  if (form.orderType !== 'Market') count('backtest.cloneDiffOrderValidityDays', 'orderValidityDays');
  count('backtest.cloneDiffLotSize', 'lotSize');
  if (base.allowShort !== form.allowShort) {
    const shortText = (on: boolean) => t(on ? 'backtest.summaryShortEnabled' : 'backtest.summaryShortDisabled');
    list('backtest.allowShort', shortText(base.allowShort), shortText(form.allowShort));
  }
  decimal('backtest.cloneDiffInitialCash', 'initialCash');
  const sizingText = (sizing: SetupForm) =>
    sizing.sizingType === 'FixedShares'
      ? `${t(SIZING_LABEL_KEYS.FixedShares)} ${sizing.fixedShares}`
      : sizing.sizingType === 'FixedAmount'
        ? `${t(SIZING_LABEL_KEYS.FixedAmount)} ${sizing.fixedAmount}`
        : t(SIZING_LABEL_KEYS.AllIn);
  const sizingValue = (sizing: SetupForm) =>
    sizing.sizingType === 'FixedShares' ? sizing.fixedShares : sizing.sizingType === 'FixedAmount' ? sizing.fixedAmount : '';
  if (base.sizingType !== form.sizingType || (form.sizingType !== 'AllIn' && !sameDecimal(sizingValue(base), sizingValue(form)))) {
    list('backtest.positionSizing', sizingText(base), sizingText(form));
  }
  decimal('backtest.cloneDiffCommissionRate', 'commissionRate');
  decimal('backtest.commissionMin', 'commissionMinimum');
  decimal('backtest.cloneDiffSlippageRate', 'slippageRate');
  decimal('backtest.takeProfit', 'takeProfit');
  decimal('backtest.stopLoss', 'stopLoss');
  if (base.benchmarkId !== form.benchmarkId) {
    const benchmarkText = (id: number | null) => {
      if (id === null) return t('backtest.benchmarkNone');
      const found = instruments?.all?.find((candidate) => candidate.id === id);
      return found ? `${found.code} - ${found.name}` : `#${id}`;
    };
    list('backtest.benchmark', benchmarkText(base.benchmarkId), benchmarkText(form.benchmarkId));
  }
  return differences;
}

// The page's one date-order rule: the text of `validation.dateRangeInvalid` when both dates are given
// and the from date is not before the to date (compared as "YYYY-MM-DD" texts, so equal dates fail);
// null otherwise (a missing date is the required check's, not this one's).
export function checkDateOrder(fromDate: string, toDate: string, t: (key: string) => string): string | null {
  if (fromDate === '' || toDate === '') return null;
  return fromDate >= toDate ? t('validation.dateRangeInvalid') : null;
}

// The lot size of a market, as the form's text ("JP" for a missing or unknown market).
export function marketLotSize(marketCode: string | null | undefined): string {
  return String(MARKETS[marketCodeOf(marketCode)].lotSize);
}

export type PresetName = keyof typeof STRATEGY_PRESETS;

// A preset applied: its strategies, sizing, exit levels and short selling; the lot size back to the
// selected instrument's market ("JP" when none is selected).
export function applyPreset(form: SetupForm, preset: PresetName, marketCode: string | null): SetupForm {
  const chosen = STRATEGY_PRESETS[preset];
  return withSizingRule({
    ...form,
    strategies: chosen.strategies.map((strategy) => ({ ...strategy })),
    sizingType: chosen.sizingType,
    sizingBeforePeriodicBuy: null,
    takeProfit: chosen.takeProfit,
    stopLoss: chosen.stopLoss,
    allowShort: chosen.allowShort,
    lotSize: marketLotSize(marketCode),
  });
}

// The fixed-shares entry rounded down to a multiple of the lot size, when it is positive and not
// already one; null otherwise.
export function roundedDownShares(sharesText: string, lotSizeText: string): number | null {
  const shares = Number(sharesText);
  const lot = lotSizeOf(lotSizeText);
  if (!(shares > 0) || !(lot > 0) || shares % lot === 0) return null;
  return Math.floor(shares / lot) * lot;
}
