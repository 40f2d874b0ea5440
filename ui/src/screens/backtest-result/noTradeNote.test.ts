// Why a completed run made no trade: the stored run's sizing, then the audit's price and cash findings
// of its definition, else no entry signal; a run whose audit failed names both likely reasons.
import { describe, expect, it } from 'vitest';
import type { AuditFinding, AuditReport, Backtest } from '../../api/types';
import { needsNoTradeNote, noTradeReason } from './noTradeNote';

const run = (patch: Partial<Backtest> = {}): Backtest => ({
  id: 3, name: 'B&H', instrument_id: 1, status: 'Completed', from_date: '2024-01-01', to_date: '2024-12-31',
  strategy_type: 'BuyAndHold', params_json: '{}', initial_cash: '200000', commission_json: '{"rate":"0.001","minimum":"0"}',
  slippage_json: '{"rate":"0.001"}', engine_version: '1', lot_size: 100, order_validity_days: 1, tags: '', memo: '',
  is_favorite: false, adjustment_method: 'actions', created_at: '2024-01-01 00:00:00', completed_at: null,
  position_sizing_json: '{"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null}', take_profit_pct: null,
  stop_loss_pct: null, order_type_json: null, allow_short: false, ...patch,
});
const finding = (message_key: string, params: Record<string, string> = {}): AuditFinding =>
  ({ severity: 'Warning', category: 'data', message_key, params });
const report = (...findings: AuditFinding[]): AuditReport => ({ findings, can_execute: true, price_count: 60 });

const CASH = { lot_size: '100', date: '2024-01-04', close: '2500', initial_cash: '200000' };
const TICK = { date: '2024-01-04', close: '0.000000000000000002', count: '60', tick: '0.0001' };
const ZERO = { date: '2024-01-04', close: '0', count: '3' };
const FIXED_50 = '{"sizing_type":"FixedShares","fixed_shares":50,"fixed_amount":null}';

describe('the reason a run made no trade', () => {
  // [case, stored run, audit of its definition (null: the audit failed), text key, values]
  const cases: [string, Backtest, AuditReport | null, string, Record<string, string>][] = [
    ['no finding: no entry signal', run(), report(finding('audit.longPeriod')), 'backtest.noTradesNoSignal', {}],
    ['cash short of one lot at the first close', run(), report(finding('audit.cashBelowOneLot', CASH)), 'backtest.noTradesCash', CASH],
    ['prices below the tick before the cash', run(), report(finding('audit.cashBelowOneLot', CASH), finding('audit.pricesBelowTick', TICK)),
      'backtest.noTradesBelowTick', TICK],
    ['closes at zero first of all', run(), report(finding('audit.pricesBelowTick', TICK), finding('audit.pricesAtZero', ZERO)),
      'backtest.noTradesZeroPrices', ZERO],
    ['fixed shares below one lot, whatever the audit', run({ position_sizing_json: FIXED_50 }), report(finding('audit.pricesAtZero', ZERO)),
      'backtest.noTradesSharesBelowLot', { shares: '50', lot: '100' }],
    ['fixed shares of one lot', run({ position_sizing_json: FIXED_50, lot_size: 50 }), report(), 'backtest.noTradesNoSignal', {}],
    ['a lot size of 0 is one share', run({ position_sizing_json: FIXED_50, lot_size: 0 }), report(), 'backtest.noTradesNoSignal', {}],
    ['the audit failed', run(), null, 'backtest.noTradesUnknown', {}],
  ];
  it.each(cases)('%s', (_label, backtest, audited, key, params) => {
    expect(noTradeReason(backtest, audited)).toEqual({ key, params });
  });

  // [status, trades, a note]
  const notes: [Backtest['status'], number, boolean][] = [
    ['Completed', 0, true], ['Completed', 1, false], ['Failed', 0, false], ['Cancelled', 0, false],
  ];
  it.each(notes)('a %s run with %i trades has a note: %s', (status, trades, expected) => {
    expect(needsNoTradeNote(run({ status }), trades)).toBe(expected);
  });
});
