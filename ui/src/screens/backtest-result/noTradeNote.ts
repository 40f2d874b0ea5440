// Why a completed run made no trade, as its result page says it: read from the stored run's own
// definition and the pre-run audit of that definition over the prices as they are now (the stored run
// keeps no prices). The audit's price and cash findings say why no order could be sized; a fixed share
// count below one lot says it by itself; otherwise no entry signal came in the period.
import type { AuditReport, Backtest } from '../../api/types';
import { parsePositionSizingJson } from '../../runs/readers';

export interface NoTradeReason {
  key: string;
  params: Record<string, string>;
}

// The audit's findings that leave a run without a trade, the first found deciding, with their texts.
const NO_TRADE_FINDINGS: [string, string][] = [
  ['audit.pricesAtZero', 'backtest.noTradesZeroPrices'],
  ['audit.pricesBelowTick', 'backtest.noTradesBelowTick'],
  ['audit.cashBelowOneLot', 'backtest.noTradesCash'],
];

// The reason for `backtest`, with the audit's `report` of its definition, or null when the audit could
// not be had (the page then names both likely reasons).
export function noTradeReason(backtest: Backtest, report: AuditReport | null): NoTradeReason {
  const sizing = parsePositionSizingJson(backtest.position_sizing_json);
  const lot = Math.max(backtest.lot_size, 1);
  if (sizing.sizing_type === 'FixedShares' && sizing.fixed_shares !== null && sizing.fixed_shares < lot) {
    return { key: 'backtest.noTradesSharesBelowLot', params: { shares: String(sizing.fixed_shares), lot: String(lot) } };
  }
  if (report === null) return { key: 'backtest.noTradesUnknown', params: {} };
  for (const [findingKey, key] of NO_TRADE_FINDINGS) {
    const found = report.findings.find((finding) => finding.message_key === findingKey);
    if (found) return { key, params: { ...found.params } };
  }
  return { key: 'backtest.noTradesNoSignal', params: {} };
}

// Only a completed run's empty trade list needs a reason: a failed or cancelled one says its own.
export function needsNoTradeNote(backtest: Backtest, tradeCount: number): boolean {
  return backtest.status === 'Completed' && tradeCount === 0;
}
