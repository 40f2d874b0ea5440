// The native side's refusals and run failures as the setup page shows them: inside a translated
// template, with the reason in the page's language where the native text is one the page knows. The
// JSON reader's own texts ("invalid type: ...") are never shown; they become one translated reason.
import type { Problem } from './setupChecks';
import { nativeText } from '../../format/nativeText';

// Native texts the page knows, each to the message of the same check in the text tables. A pattern is
// searched anywhere in the text, so the error kind's prefix ("Data conversion error: ") does not matter.
const KNOWN_REASONS: [RegExp, string][] = [
  [/initial_cash must be positive/, 'validation.initialCashMin'],
  [/take_profit_pct must be positive/, 'validation.takeProfitPositive'],
  [/stop_loss_pct must be positive/, 'validation.stopLossPositive'],
  [/from_date \([^)]*\) must be before to_date/, 'validation.dateRangeInvalid'],
  [/Invalid date '/, 'validation.dateInvalid'],
  [/Name must not be empty/, 'validation.nameRequired'],
  [/Strategy composition requires 1-3 strategies/, 'validation.strategyCount'],
  [/short_period must be < long_period/, 'validation.shortLessThanLong'],
  [/fast_period must be < slow_period/, 'validation.fastLessThanSlow'],
  [/buy_threshold must be < sell_threshold/, 'validation.buyLessThanSell'],
  [/std_dev_multiplier must be > 0/, 'validation.stdDevMin'],
  [/interval_days must be > 0/, 'validation.intervalMin'],
  [/RSI period must be > 0/, 'validation.rsiPeriodMin'],
  [/(MA|Breakout|Bollinger|Deviation rate|MACD|Stochastic|Donchian) periods? must be > 0/, 'validation.periodMin'],
  [/thresholds: 0 < oversold < overbought < 100/, 'validation.thresholdRange'],
];

// What the JSON reader and the argument binding say of a value they could not read.
const READER_TEXT = /invalid args `|invalid (type|value|length)[: ]|missing field `|unknown (field|variant) `/;

const NAME_TOO_LONG = /Name exceeds maximum length of (\d+) characters/;
// Too few bars for the strategies, with or without "in the date range" after it.
const TOO_FEW_BARS = /Insufficient price data: strategy requires at least (\d+) bars, but only (\d+) available/;

// The reason of a refusal: a known check's message, the reader's texts as one message, or (for any
// other text, e.g. a missing instrument) the native text itself.
export function refusalReason(text: string): Problem | { text: string } {
  const long = NAME_TOO_LONG.exec(text);
  if (long) return { key: 'validation.nameTooLong', params: { max: Number(long[1]) } };
  const few = TOO_FEW_BARS.exec(text);
  if (few) return { key: 'backtest.insufficientData', params: { count: Number(few[2]), required: Number(few[1]) } };
  for (const [pattern, key] of KNOWN_REASONS) if (pattern.test(text)) return { key };
  if (READER_TEXT.test(text)) return { key: 'backtest.refusalUnreadable' };
  return { text };
}

// The page's message of a refused start (`backtest.runRefused`) or a failed run (`backtest.runFailed`).
export function refusalMessage(
  templateKey: 'backtest.runRefused' | 'backtest.runFailed',
  text: string,
  t: (key: string, params?: Record<string, unknown>) => string,
): string {
  const reason = refusalReason(text);
  return t(templateKey, { reason: 'text' in reason ? nativeText(reason.text, 'run') : t(reason.key, reason.params) });
}
