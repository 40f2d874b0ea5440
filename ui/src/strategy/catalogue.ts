// The strategy catalogue as the interface knows it: the ten types in their fixed order (the order of
// every list and menu), each type's parameter fields with their defaults, labels and hints, the checks
// a form applies before a run, the number of bars each needs before its first signal, the guards that
// decide whether stored JSON can be taken into a form, and the three presets. The native side checks
// every request again.
import { checkNumberText, countRule, type Problem } from '../format/numberChecks';
import { i18n } from '../i18n';

export const STRATEGY_TYPES = [
  'MovingAverageCross',
  'Breakout',
  'RsiReversal',
  'BollingerBands',
  'DeviationRate',
  'BuyAndHold',
  'PeriodicBuy',
  'Macd',
  'Stochastic',
  'DonchianBreakout',
] as const;

export type StrategyType = (typeof STRATEGY_TYPES)[number];

export const MAX_STRATEGIES = 3;

export const COMBINING_MODES = ['Unanimous', 'Majority', 'Any'] as const;
export type CombiningMode = (typeof COMBINING_MODES)[number];

export const SIZING_TYPES = ['AllIn', 'FixedShares', 'FixedAmount'] as const;
export type SizingType = (typeof SIZING_TYPES)[number];

// One strategy's parameters as the form holds them and the wire carries them: `type` first, then the
// fields of that type. Periods are numbers; thresholds and multipliers the typed decimal text.
export type StrategyParams = { type: string } & Record<string, number | string>;

export interface ParamField {
  name: string;
  kind: 'number' | 'text';
  defaultValue: number | string;
  labelKey: string;
  // The field's own hint under the input, or null for none. A hint speaks of its own strategy's
  // standard values only: two strategies' fields of one name do not share a hint for that reason.
  hintKey: string | null;
  min?: number;
  max?: number;
  step?: number;
}

const period = (name: string, defaultValue: number, labelKey: string, hintKey: string | null): ParamField => ({
  name,
  kind: 'number',
  defaultValue,
  labelKey,
  hintKey,
  min: 1,
});
const threshold = (name: string, defaultValue: string, labelKey: string, hintKey: string): ParamField => ({
  name,
  kind: 'text',
  defaultValue,
  labelKey,
  hintKey,
  min: 0,
  max: 100,
});

// The fields of each type, in the order the native side writes them.
export const STRATEGY_FIELDS: Record<StrategyType, readonly ParamField[]> = {
  MovingAverageCross: [
    period('short_period', 5, 'params.shortPeriod', 'params.hintShortPeriod'),
    period('long_period', 25, 'params.longPeriod', 'params.hintLongPeriod'),
  ],
  Breakout: [
    period('entry_period', 20, 'params.entryPeriod', 'params.hintEntryPeriod'),
    period('exit_period', 10, 'params.exitPeriod', 'params.hintExitPeriod'),
  ],
  RsiReversal: [
    period('period', 14, 'params.rsiPeriod', 'params.hintPeriod'),
    threshold('oversold', '30', 'params.oversold', 'params.hintOversold'),
    threshold('overbought', '70', 'params.overbought', 'params.hintOverbought'),
  ],
  BollingerBands: [
    period('period', 20, 'params.period', 'params.hintBollingerPeriod'),
    {
      name: 'std_dev_multiplier',
      kind: 'text',
      defaultValue: '2',
      labelKey: 'params.stdDevMultiplier',
      hintKey: 'params.hintStdDevMultiplier',
      min: 0,
      step: 0.1,
    },
  ],
  DeviationRate: [
    period('period', 25, 'params.period', 'params.hintDeviationPeriod'),
    { name: 'buy_threshold', kind: 'text', defaultValue: '-5', labelKey: 'params.buyThreshold', hintKey: 'params.hintBuyThreshold', step: 0.1 },
    { name: 'sell_threshold', kind: 'text', defaultValue: '5', labelKey: 'params.sellThreshold', hintKey: 'params.hintSellThreshold', step: 0.1 },
  ],
  BuyAndHold: [],
  PeriodicBuy: [period('interval_days', 20, 'params.intervalDays', 'params.hintIntervalDays')],
  Macd: [
    period('fast_period', 12, 'params.shortPeriod', 'params.hintFastPeriod'),
    period('slow_period', 26, 'params.longPeriod', 'params.hintSlowPeriod'),
    period('signal_period', 9, 'params.signalPeriod', 'params.hintSignalPeriod'),
  ],
  Stochastic: [
    period('k_period', 14, 'params.kPeriod', 'params.hintKPeriod'),
    period('d_period', 3, 'params.dPeriod', 'params.hintDPeriod'),
    threshold('oversold', '20', 'params.oversold', 'params.hintOversold'),
    threshold('overbought', '80', 'params.overbought', 'params.hintOverbought'),
  ],
  DonchianBreakout: [period('period', 20, 'params.period', 'params.hintDonchianPeriod')],
};

export function isStrategyType(value: unknown): value is StrategyType {
  return typeof value === 'string' && (STRATEGY_TYPES as readonly string[]).includes(value);
}

export function isStrategyList(value: unknown): value is StrategyParams[] {
  return (
    Array.isArray(value) &&
    value.every((entry) => entry !== null && typeof entry === 'object' && isStrategyType((entry as { type?: unknown }).type))
  );
}

export function isComposition(value: unknown): value is { strategies: StrategyParams[]; combining_mode?: unknown } {
  return value !== null && typeof value === 'object' && isStrategyList((value as { strategies?: unknown }).strategies);
}

export function isSizingType(value: unknown): value is SizingType {
  return typeof value === 'string' && (SIZING_TYPES as readonly string[]).includes(value);
}

export function isCombiningMode(value: unknown): value is CombiningMode {
  return typeof value === 'string' && (COMBINING_MODES as readonly string[]).includes(value);
}

// A fresh parameter object: "type" first, then the fields with their defaults in table order.
export function defaultStrategyParams(type: StrategyType): StrategyParams {
  const params: StrategyParams = { type };
  for (const field of STRATEGY_FIELDS[type]) params[field.name] = field.defaultValue;
  return params;
}

// The first catalogue type no strategy of the list uses; MovingAverageCross when all are used.
export function nextUnusedStrategyType(strategies: readonly { type: string }[]): StrategyType {
  const used = new Set(strategies.map((strategy) => strategy.type));
  return STRATEGY_TYPES.find((type) => !used.has(type)) ?? 'MovingAverageCross';
}

// A field read as a number: "" reads 0, a text that is no number reads NaN.
function num(params: StrategyParams, name: string): number {
  return Number(params[name]);
}

// The bars a strategy needs before its first signal (the native minimum bar counts); 1 outside the
// catalogue.
export function warmupBars(params: StrategyParams): number {
  const n = (name: string) => num(params, name);
  switch (params.type) {
    case 'MovingAverageCross':
      return n('long_period') + 1;
    case 'Breakout':
      return Math.max(n('entry_period'), n('exit_period')) + 1;
    case 'RsiReversal':
      return n('period') + 2;
    case 'BollingerBands':
    case 'DeviationRate':
    case 'DonchianBreakout':
      return n('period') + 1;
    case 'BuyAndHold':
    case 'PeriodicBuy':
      return 2;
    case 'Macd':
      return n('slow_period') + n('signal_period') + 1;
    case 'Stochastic':
      return n('k_period') + n('d_period') + 1;
    default:
      return 1;
  }
}

// The largest warm-up of the list, never below 1.
export function minimumBars(strategies: readonly StrategyParams[]): number {
  return strategies.reduce((largest, params) => Math.max(largest, warmupBars(params)), 1);
}

type Check = [failed: boolean, messageKey: string];

function checksOf(params: StrategyParams): Check[] {
  const n = (name: string) => num(params, name);
  switch (params.type) {
    case 'MovingAverageCross':
      return [
        [n('short_period') <= 0, 'validation.shortPeriodMin'],
        [n('long_period') <= 0, 'validation.longPeriodMin'],
        [n('short_period') >= n('long_period'), 'validation.shortLessThanLong'],
      ];
    case 'Breakout':
      return [
        [n('entry_period') <= 0, 'validation.entryPeriodMin'],
        [n('exit_period') <= 0, 'validation.exitPeriodMin'],
      ];
    case 'RsiReversal':
      return [
        [n('period') <= 0, 'validation.rsiPeriodMin'],
        [Number.isNaN(n('oversold')) || Number.isNaN(n('overbought')), 'validation.thresholdNumeric'],
        [n('oversold') <= 0, 'validation.oversoldMin'],
        [n('overbought') <= n('oversold'), 'validation.overboughtGreaterThanOversold'],
        [n('overbought') >= 100, 'validation.overboughtMax'],
      ];
    case 'BollingerBands':
      return [
        [n('period') <= 0, 'validation.periodMin'],
        [Number.isNaN(n('std_dev_multiplier')), 'validation.stdDevNumeric'],
        [n('std_dev_multiplier') <= 0, 'validation.stdDevMin'],
      ];
    case 'DeviationRate':
      return [
        [n('period') <= 0, 'validation.periodMin'],
        [Number.isNaN(n('buy_threshold')) || Number.isNaN(n('sell_threshold')), 'validation.deviationThresholdNumeric'],
        [n('buy_threshold') >= n('sell_threshold'), 'validation.buyLessThanSell'],
      ];
    case 'PeriodicBuy':
      return [[n('interval_days') <= 0, 'validation.intervalMin']];
    case 'Macd':
      return [
        [n('fast_period') <= 0, 'validation.fastPeriodMin'],
        [n('slow_period') <= 0, 'validation.slowPeriodMin'],
        [n('signal_period') <= 0, 'validation.signalPeriodMin'],
        [n('fast_period') >= n('slow_period'), 'validation.fastLessThanSlow'],
      ];
    case 'Stochastic':
      return [
        [n('k_period') <= 0, 'validation.kPeriodMin'],
        [n('d_period') <= 0, 'validation.dPeriodMin'],
        [Number.isNaN(n('oversold')) || Number.isNaN(n('overbought')), 'validation.thresholdNumeric'],
        [n('oversold') <= 0, 'validation.oversoldMin'],
        [n('overbought') >= 100, 'validation.overboughtMax'],
        [n('oversold') >= n('overbought'), 'validation.oversoldLessThanOverbought'],
      ];
    case 'DonchianBreakout':
      return [[n('period') <= 0, 'validation.periodMin']];
    default:
      return [];
  }
}

// The message of the first failing check in the current language, or null. Checks run in order, so a
// NaN that passed an earlier comparison cannot reach a later message by accident.
export function validateStrategy(params: StrategyParams): string | null {
  const failed = checksOf(params).find(([fails]) => fails);
  return failed ? i18n.t(failed[1]) : null;
}

// One parameter as typed, before the checks above: a period is a whole count of at least 1, a
// threshold or multiplier any number. A cleared field is held empty and is refused here.
export function checkParamValue(field: ParamField, value: number | string | undefined): Problem | null {
  const text = value === undefined ? '' : String(value);
  return checkNumberText(text, field.kind === 'number' ? countRule(1) : { required: true, integer: false });
}

// The first parameter problem of the composition in slot and field order, or null.
export function firstParamProblem(strategies: readonly StrategyParams[]): Problem | null {
  for (const params of strategies) {
    if (!isStrategyType(params.type)) continue;
    for (const field of STRATEGY_FIELDS[params.type]) {
      const problem = checkParamValue(field, params[field.name]);
      if (problem) return problem;
    }
  }
  return null;
}

// The value a parameter input holds for what was typed: a period keeps the number when the text is
// one as written ("25"), and the text itself otherwise ("" stays empty, never 0; "007" and "2.5" stay
// as typed for the checks to judge); thresholds and multipliers are always the text.
export function typedParamValue(field: ParamField, typed: string): number | string {
  if (field.kind !== 'number' || typed.trim() === '') return typed;
  const value = Number(typed);
  return String(value) === typed ? value : typed;
}

export interface StrategyPreset {
  strategies: StrategyParams[];
  sizingType: SizingType;
  takeProfit: string;
  stopLoss: string;
  allowShort: boolean;
}

// Take profit and stop loss are percent texts as the setup form holds them ("3" means 3 %).
export const STRATEGY_PRESETS: Record<'conservative' | 'standard' | 'aggressive', StrategyPreset> = {
  conservative: {
    strategies: [{ type: 'MovingAverageCross', short_period: 25, long_period: 75 }],
    sizingType: 'AllIn',
    takeProfit: '3',
    stopLoss: '2',
    allowShort: false,
  },
  standard: {
    strategies: [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }],
    sizingType: 'AllIn',
    takeProfit: '',
    stopLoss: '',
    allowShort: false,
  },
  aggressive: {
    strategies: [{ type: 'RsiReversal', period: 14, oversold: '30', overbought: '70' }],
    sizingType: 'AllIn',
    takeProfit: '10',
    stopLoss: '',
    allowShort: true,
  },
};
