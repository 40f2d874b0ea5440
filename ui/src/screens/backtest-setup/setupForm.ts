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
  STRATEGY_PRESETS,
  type SizingType,
  type StrategyParams,
} from '../../strategy/catalogue';
import { fractionToPercent, percentToFraction } from './percentText';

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
  };
}

const isBlank = (text: string) => text.trim() === '';

// The periodic-buy rule: a composition holding PeriodicBuy cannot be sized all-in (the first entry
// would spend all the cash), so all-in becomes a fixed amount.
export function hasPeriodicBuy(strategies: readonly StrategyParams[]): boolean {
  return strategies.some((strategy) => strategy.type === 'PeriodicBuy');
}

export function withSizingRule(form: SetupForm): SetupForm {
  return hasPeriodicBuy(form.strategies) && form.sizingType === 'AllIn' ? { ...form, sizingType: 'FixedAmount' } : form;
}

// The name sent: the trimmed field, or "{code}_{types joined by +}_{from}" when that is empty.
export function requestName(form: SetupForm, instrument: Pick<Instrument, 'code'>): string {
  const trimmed = form.name.trim();
  if (trimmed !== '') return trimmed;
  return `${instrument.code}_${form.strategies.map((strategy) => strategy.type).join('+')}_${form.fromDate}`;
}

function lotSizeOf(text: string): number {
  const n = Number(text);
  return isBlank(text) || Number.isNaN(n) || n === 0 ? APP_DEFAULTS.LOT_SIZE : n;
}

function validityOf(text: string): number {
  const n = Number(text);
  return isBlank(text) || Number.isNaN(n) ? APP_DEFAULTS.ORDER_VALIDITY_DAYS : n;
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
    strategy_composition: { strategies: form.strategies, combining_mode: form.combiningMode },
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
  if (isSizingType(settings.default_sizing_type)) take('sizingType', settings.default_sizing_type);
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

// The stored run copied into the form: dates, cash, composition, costs, lot size and validity,
// sizing, short selling, exit levels and order type (fractions shown as percentages). The
// instrument, the name and the benchmark are not copied. Returns the form and the fields it set.
export function cloneIntoForm(form: SetupForm, source: Backtest): { form: SetupForm; set: Set<FormField> } {
  const next = { ...form };
  const set = new Set<FormField>();
  const put = <K extends FormField>(field: K, value: SetupForm[K]) => {
    next[field] = value;
    set.add(field);
  };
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
  if (source.take_profit_pct !== null) put('takeProfit', fractionToPercent(source.take_profit_pct));
  if (source.stop_loss_pct !== null) put('stopLoss', fractionToPercent(source.stop_loss_pct));
  const order = parseOrderTypeJson(source.order_type_json);
  put('orderType', order.type);
  if (order.type !== 'Market') put('offset', fractionToPercent(order.offset_pct));
  return { form: withSizingRule(next), set };
}

export interface CloneDifference {
  label: string;
  from: string;
  to: string;
}

// What differs between the cloned run and the form, in a fixed order, labelled in the current
// language. The mode, sizing, minimum commission, exit levels, order type, short selling and
// benchmark are not compared.
export function cloneDifferences(source: Backtest, form: SetupForm, t: (key: string) => string): CloneDifference[] {
  const differences: CloneDifference[] = [];
  const compare = (labelKey: string, from: string, to: string, listed = from !== to) => {
    if (listed) differences.push({ label: t(labelKey), from, to });
  };
  compare('backtest.cloneDiffFromDate', source.from_date, form.fromDate);
  compare('backtest.cloneDiffToDate', source.to_date, form.toDate);
  compare('backtest.cloneDiffInitialCash', source.initial_cash, form.initialCash);

  const params = parseJson(source.params_json);
  const storedList = member(params.ok ? params.value : null, 'strategies');
  const storedText = params.ok && storedList !== undefined ? JSON.stringify(storedList) : source.params_json;
  compare(
    'backtest.cloneDiffStrategy',
    source.strategy_type,
    form.strategies.map((strategy) => strategy.type).join('+'),
    storedText !== JSON.stringify(form.strategies),
  );

  const storedRate = (json: string) => {
    const parsed = parseJson(json);
    const rate = parsed.ok ? member(parsed.value, 'rate') : undefined;
    return nonEmpty(rate) ? String(rate) : null;
  };
  const commissionRate = storedRate(source.commission_json);
  if (commissionRate !== null) compare('backtest.cloneDiffCommissionRate', commissionRate, form.commissionRate);
  const slippageRate = storedRate(source.slippage_json);
  if (slippageRate !== null) compare('backtest.cloneDiffSlippageRate', slippageRate, form.slippageRate);
  compare('backtest.cloneDiffLotSize', String(source.lot_size), form.lotSize);
  compare('backtest.cloneDiffOrderValidityDays', String(source.order_validity_days), form.orderValidityDays);
  return differences;
}

// The text of `validation.dateRangeInvalid` when the from date is not before the to date (compared as
// "YYYY-MM-DD" texts, so equal dates fail); null otherwise.
export function checkDateOrder(fromDate: string, toDate: string, t: (key: string) => string): string | null {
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
