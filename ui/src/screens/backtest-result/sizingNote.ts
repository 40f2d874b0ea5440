// What a fixed-shares run traded when the count it asked for is not a whole number of lots: the engine
// buys the count rounded down to the lot, so 250 shares in lots of 100 trade 200, and a count below one
// lot trades nothing. The result page and its copied summary say so beside the sizing it was asked.
import { parsePositionSizingJson } from '../../runs/readers';
import { i18n } from '../../i18n';

export interface TradedShares {
  asked: number;
  traded: number;
  lot: number;
}

// The asked and traded counts of a fixed-shares run whose count is not a multiple of its lot size;
// null for every other run (other sizings, a whole number of lots, a lot of one).
export function tradedShares(positionSizingJson: string | null | undefined, lotSize: number): TradedShares | null {
  const sizing = parsePositionSizingJson(positionSizingJson);
  const asked = sizing.fixed_shares;
  const lot = lotSize > 0 ? Math.trunc(lotSize) : 1;
  if (sizing.sizing_type !== 'FixedShares' || asked === null || !Number.isInteger(asked) || asked <= 0) return null;
  const traded = Math.floor(asked / lot) * lot;
  return traded === asked ? null : { asked, traded, lot };
}

// "250 shares asked, 200 traded: lots of 100" in the page's language, or null when nothing differs.
export function tradedSharesText(positionSizingJson: string | null | undefined, lotSize: number): string | null {
  const shares = tradedShares(positionSizingJson, lotSize);
  if (shares === null) return null;
  const values = { asked: String(shares.asked), traded: String(shares.traded), lot: String(shares.lot) };
  return shares.traded === 0 ? i18n.t('backtest.sizingTradedNone', values) : i18n.t('backtest.sizingTraded', values);
}
