// The lines of the setup's summary, the side column beside Run: what the run will be given, each as a
// label key and the value as the page shows it, so that the sizing, the costs and the benchmark are
// read before Run rather than found in the form above it.
import type { Instrument } from '../../api/types';
import { strategyLabel } from '../../format/labels';
import { formatMoney } from '../../format/numbers';
import { fractionToPercent } from './percentText';
import type { OrderKind, SetupForm } from './setupForm';

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface SummaryContext {
  currency: string;
  instrument: Pick<Instrument, 'name'> | null;
  benchmark: Pick<Instrument, 'code' | 'name'> | null;
}

const ORDER_LABEL_KEYS: Record<OrderKind, string> = {
  Market: 'backtest.orderMarket',
  Limit: 'backtest.orderLimit',
  Stop: 'backtest.orderStop',
};

// An amount as the preview shows it: the money text, or "-" while the field is empty.
function amountText(symbol: string, text: string): string {
  return text.trim() === '' ? '-' : formatMoney(text, symbol);
}

// A fraction field as a percentage ("0.001" reads "0.1%"), or "-" while it is empty.
function rateText(text: string): string {
  return text.trim() === '' ? '-' : `${fractionToPercent(text)}%`;
}

function sizingText(form: SetupForm, currency: string, t: Translate): string {
  const sizing =
    form.sizingType === 'FixedShares'
      ? t('backtest.summarySizingShares', { shares: form.fixedShares.trim() === '' ? '-' : form.fixedShares })
      : form.sizingType === 'FixedAmount'
        ? t('backtest.summarySizingAmount', { amount: amountText(currency, form.fixedAmount) })
        : t('backtest.sizingAllIn');
  return form.sizingBeforePeriodicBuy !== null ? t('backtest.summarySizingForPeriodicBuy', { sizing }) : sizing;
}

// The summary's lines in their order: [label key, value].
export function summaryRows(form: SetupForm, context: SummaryContext, t: Translate): [string, string][] {
  const period = form.fromDate !== '' && form.toDate !== '' ? `${form.fromDate} ~ ${form.toDate}` : t('backtest.summaryNotSet');
  const order = form.orderType === 'Market' ? t(ORDER_LABEL_KEYS.Market) : `${t(ORDER_LABEL_KEYS[form.orderType])} ${form.offset.trim() === '' ? '0' : form.offset}%`;
  const rows: [string, string][] = [
    ['backtest.summaryInstrument', context.instrument ? context.instrument.name : t('backtest.summaryNotSelected')],
    ['backtest.summaryPeriod', period],
    ['backtest.summaryStrategy', form.strategies.map((strategy) => strategyLabel(strategy.type)).join(', ')],
    ['backtest.summaryOrder', order],
    // The validity days bind only the limit and stop orders that wait for their price.
    ...(form.orderType === 'Market' ? [] : [['backtest.summaryValidity', t('backtest.previewValidityDays', { days: form.orderValidityDays })] as [string, string]]),
    ['backtest.summaryCapital', amountText(context.currency, form.initialCash)],
    ['backtest.summarySizing', sizingText(form, context.currency, t)],
    ['backtest.summaryUnit', t('backtest.lotSizeUnit', { size: form.lotSize })],
    [
      'backtest.summaryCommission',
      t('backtest.summaryCommissionValue', { rate: rateText(form.commissionRate), minimum: amountText(context.currency, form.commissionMinimum) }),
    ],
    ['backtest.summarySlippage', rateText(form.slippageRate)],
    ['backtest.summaryShort', t(form.allowShort ? 'backtest.summaryShortEnabled' : 'backtest.summaryShortDisabled')],
  ];
  if (form.takeProfit.trim() !== '') rows.push(['backtest.summaryTakeProfit', `${form.takeProfit}%`]);
  if (form.stopLoss.trim() !== '') rows.push(['backtest.summaryStopLoss', `${form.stopLoss}%`]);
  rows.push([
    'backtest.summaryBenchmark',
    context.benchmark ? `${context.benchmark.code} - ${context.benchmark.name}` : t('backtest.summaryBenchmarkNone'),
  ]);
  return rows;
}
