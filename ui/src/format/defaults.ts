// The interface's default values and the per-market constants. Money and rates are decimal texts
// (they travel to the native side as such); the rest are numbers. The money, rate and sizing defaults
// equal the native defaults of the user settings.

export const APP_DEFAULTS = {
  INITIAL_CASH: '10000000',
  COMMISSION_RATE: '0.001',
  COMMISSION_MINIMUM: '0',
  SLIPPAGE_RATE: '0.001',
  FIXED_SHARES: 100,
  FIXED_AMOUNT: '1000000',
  LOT_SIZE: 100,
  ORDER_VALIDITY_DAYS: 1,
  SEARCH_DEBOUNCE_MS: 300,
  CHART_HEIGHT: 320,
  TOAST_DURATION_MS: 3000,
  TABLE_PAGE_SIZE: 50,
} as const;

export interface Market {
  lotSize: number;
  currency: string;
}

export const MARKETS = {
  JP: { lotSize: 100, currency: '¥' },
  US: { lotSize: 1, currency: '$' },
} as const satisfies Record<string, Market>;

export type MarketCode = keyof typeof MARKETS;

// A market code that is missing or not in the table counts as "JP".
export function marketCodeOf(code: string | null | undefined): MarketCode {
  return code === 'US' ? 'US' : 'JP';
}
