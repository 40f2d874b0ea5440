// Readers of a stored run's JSON columns, and the request of a re-run built from the stored record.
// Each reader falls back to the interface's defaults when a column is missing, null or unreadable;
// none throws. The clone on the setup screen, the re-run and the result screen's information table
// read a stored run through these.
import type {
  Backtest,
  CommissionConfig,
  OrderType,
  PositionSizing,
  RunBacktestRequest,
  SlippageConfig,
  StrategyComposition,
} from '../api/types';
import { APP_DEFAULTS } from '../format/defaults';
import { defaultStrategyParams, isComposition, isSizingType, isStrategyType, type StrategyParams } from '../strategy/catalogue';

function parseJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function member(value: unknown, name: string): unknown {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[name] : undefined;
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

export function parseCommissionJson(text: string | null | undefined): CommissionConfig {
  const parsed = parseJson(text);
  const rate = member(parsed, 'rate');
  const minimum = member(parsed, 'minimum');
  return {
    rate: present(rate) ? String(rate) : APP_DEFAULTS.COMMISSION_RATE,
    minimum: present(minimum) ? String(minimum) : APP_DEFAULTS.COMMISSION_MINIMUM,
  };
}

export function parseSlippageJson(text: string | null | undefined): SlippageConfig {
  const rate = member(parseJson(text), 'rate');
  return { rate: present(rate) ? String(rate) : APP_DEFAULTS.SLIPPAGE_RATE };
}

export function parsePositionSizingJson(text: string | null | undefined): PositionSizing {
  const parsed = parseJson(text);
  const sizingType = member(parsed, 'sizing_type');
  if (!isSizingType(sizingType)) return { sizing_type: 'AllIn', fixed_shares: null, fixed_amount: null };
  const shares = member(parsed, 'fixed_shares');
  const amount = member(parsed, 'fixed_amount');
  return {
    sizing_type: sizingType,
    fixed_shares: present(shares) ? Number(shares) : null,
    fixed_amount: present(amount) ? String(amount) : null,
  };
}

export function parseOrderTypeJson(text: string | null | undefined): OrderType {
  const parsed = parseJson(text);
  const type = member(parsed, 'type');
  const offset = member(parsed, 'offset_pct');
  if ((type === 'Limit' || type === 'Stop') && present(offset)) return { type, offset_pct: String(offset) };
  return { type: 'Market' };
}

// The stored composition when params_json holds one; otherwise the defaults of the stored strategy
// type, or a buy-and-hold when even that is unknown. The mode falls back to "Any".
export function compositionFromBacktest(backtest: Pick<Backtest, 'params_json' | 'strategy_type'>): StrategyComposition {
  const parsed = parseJson(backtest.params_json);
  if (isComposition(parsed)) {
    const mode = parsed.combining_mode;
    return {
      strategies: parsed.strategies.map((strategy) => ({ ...strategy })),
      combining_mode: present(mode) ? String(mode) : 'Any',
    };
  }
  const fallback: StrategyParams = isStrategyType(backtest.strategy_type)
    ? defaultStrategyParams(backtest.strategy_type)
    : defaultStrategyParams('BuyAndHold');
  return { strategies: [fallback], combining_mode: 'Any' };
}

const RUN_NUMBER = /^(.*) \((\d+)\)$/;

// The name a run's "name (n)" numbers: the name without its number. Every name freeRunName must not
// repeat holds it.
export function runNameBase(name: string): string {
  return RUN_NUMBER.exec(name)?.[1] ?? name;
}

// The name of a re-run of `name`: "name (2)", or the next number no stored run has taken. A name that
// already ends in " (n)" counts on from its own base, so a re-run of "A (2)" is "A (3)" when that is free.
export function freeRunName(name: string, takenNames: readonly string[]): string {
  const suffixed = RUN_NUMBER.exec(name);
  const base = suffixed ? suffixed[1] : name;
  const taken = new Set(takenNames);
  let number = suffixed ? Number(suffixed[2]) + 1 : 2;
  while (taken.has(`${base} (${number})`)) number += 1;
  return `${base} (${number})`;
}

// The request of a re-run: the stored definition as it is, with its benchmark when it kept one, and
// without take profit or stop loss when the record holds none. `name` replaces the stored name.
export function requestFromBacktest(backtest: Backtest, name: string = backtest.name): RunBacktestRequest {
  const request: RunBacktestRequest = {
    name,
    instrument_id: backtest.instrument_id,
    from_date: backtest.from_date,
    to_date: backtest.to_date,
    strategy_composition: compositionFromBacktest(backtest),
    initial_cash: backtest.initial_cash,
    position_sizing: parsePositionSizingJson(backtest.position_sizing_json),
    commission: parseCommissionJson(backtest.commission_json),
    slippage: parseSlippageJson(backtest.slippage_json),
    allow_short: backtest.allow_short,
    order_type: parseOrderTypeJson(backtest.order_type_json),
    lot_size: backtest.lot_size,
    order_validity_days: backtest.order_validity_days,
  };
  if (backtest.take_profit_pct !== null) request.take_profit_pct = backtest.take_profit_pct;
  if (backtest.stop_loss_pct !== null) request.stop_loss_pct = backtest.stop_loss_pct;
  if (backtest.benchmark_instrument_id !== undefined) request.benchmark_instrument_id = backtest.benchmark_instrument_id;
  return request;
}
