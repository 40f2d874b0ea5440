import { beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import {
  defaultStrategyParams,
  hintKey,
  isComposition,
  isSizingType,
  isStrategyList,
  minimumBars,
  nextUnusedStrategyType,
  STRATEGY_TYPES,
  validateStrategy,
  warmupBars,
  type StrategyParams,
} from './catalogue';

beforeAll(async () => {
  await i18n.changeLanguage('en');
});

const message = (key: string) => i18n.t(key);

describe('validateStrategy', () => {
  // [strategy, expected message key or null]
  const cases: [StrategyParams, string | null][] = [
    [{ type: 'MovingAverageCross', short_period: 5, long_period: 25 }, null],
    [{ type: 'MovingAverageCross', short_period: 25, long_period: 25 }, 'validation.shortLessThanLong'],
    [{ type: 'MovingAverageCross', short_period: 0, long_period: 0 }, 'validation.shortPeriodMin'],
    [{ type: 'MovingAverageCross', short_period: 5, long_period: -1 }, 'validation.longPeriodMin'],
    [{ type: 'Breakout', entry_period: 20, exit_period: 0 }, 'validation.exitPeriodMin'],
    [{ type: 'RsiReversal', period: 14, oversold: '30', overbought: '70' }, null],
    [{ type: 'RsiReversal', period: 0, oversold: 'x', overbought: '70' }, 'validation.rsiPeriodMin'],
    [{ type: 'RsiReversal', period: 14, oversold: 'x', overbought: '70' }, 'validation.thresholdNumeric'],
    // An emptied field reads as 0: the minimum check, not the numeric one.
    [{ type: 'RsiReversal', period: 14, oversold: '', overbought: '70' }, 'validation.oversoldMin'],
    [{ type: 'RsiReversal', period: 14, oversold: '80', overbought: '120' }, 'validation.overboughtMax'],
    // The pair before the upper bound for RSI ...
    [{ type: 'RsiReversal', period: 14, oversold: '150', overbought: '120' }, 'validation.overboughtGreaterThanOversold'],
    // ... the upper bound before the pair for the stochastic.
    [{ type: 'Stochastic', k_period: 14, d_period: 3, oversold: '150', overbought: '120' }, 'validation.overboughtMax'],
    [{ type: 'Stochastic', k_period: 14, d_period: 3, oversold: '80', overbought: '80' }, 'validation.oversoldLessThanOverbought'],
    [{ type: 'Stochastic', k_period: 14, d_period: 0, oversold: '20', overbought: '80' }, 'validation.dPeriodMin'],
    [{ type: 'BollingerBands', period: 20, std_dev_multiplier: '0' }, 'validation.stdDevMin'],
    [{ type: 'BollingerBands', period: 20, std_dev_multiplier: 'abc' }, 'validation.stdDevNumeric'],
    [{ type: 'DeviationRate', period: 25, buy_threshold: '5', sell_threshold: '5' }, 'validation.buyLessThanSell'],
    [{ type: 'DeviationRate', period: 25, buy_threshold: '-5', sell_threshold: 'x' }, 'validation.deviationThresholdNumeric'],
    [{ type: 'DeviationRate', period: 25, buy_threshold: '-5', sell_threshold: '5' }, null],
    [{ type: 'PeriodicBuy', interval_days: 0 }, 'validation.intervalMin'],
    [{ type: 'Macd', fast_period: 26, slow_period: 12, signal_period: 9 }, 'validation.fastLessThanSlow'],
    [{ type: 'Macd', fast_period: 12, slow_period: 26, signal_period: 0 }, 'validation.signalPeriodMin'],
    [{ type: 'DonchianBreakout', period: 0 }, 'validation.periodMin'],
    [{ type: 'BuyAndHold' }, null],
    [{ type: 'Unknown', period: -1 }, null],
    // Whole numbers are the native side's business: 2.5 passes here.
    [{ type: 'DonchianBreakout', period: 2.5 }, null],
  ];
  it.each(cases)('%j', (params, key) => {
    expect(validateStrategy(params)).toBe(key === null ? null : message(key));
  });
});

describe('warm-up bars', () => {
  const cases: [StrategyParams, number][] = [
    [defaultStrategyParams('MovingAverageCross'), 26],
    [defaultStrategyParams('Breakout'), 21],
    [defaultStrategyParams('RsiReversal'), 16],
    [defaultStrategyParams('BollingerBands'), 21],
    [defaultStrategyParams('DeviationRate'), 26],
    [defaultStrategyParams('BuyAndHold'), 2],
    [defaultStrategyParams('PeriodicBuy'), 2],
    [defaultStrategyParams('Macd'), 36],
    [defaultStrategyParams('Stochastic'), 18],
    [defaultStrategyParams('DonchianBreakout'), 21],
    [{ type: 'Unknown' }, 1],
  ];
  it.each(cases)('%j needs %i bars', (params, bars) => {
    expect(warmupBars(params)).toBe(bars);
  });

  it('takes the largest of a list and never less than 1', () => {
    expect(minimumBars([])).toBe(1);
    expect(minimumBars([defaultStrategyParams('MovingAverageCross'), defaultStrategyParams('RsiReversal')])).toBe(26);
    expect(minimumBars([defaultStrategyParams('Macd'), defaultStrategyParams('BuyAndHold')])).toBe(36);
  });
});

describe('catalogue', () => {
  it('writes defaults with "type" first and the fields in the order the native side writes them', () => {
    expect(JSON.stringify(defaultStrategyParams('Stochastic'))).toBe(
      '{"type":"Stochastic","k_period":14,"d_period":3,"oversold":"20","overbought":"80"}',
    );
    expect(JSON.stringify(defaultStrategyParams('BuyAndHold'))).toBe('{"type":"BuyAndHold"}');
    expect(JSON.stringify(defaultStrategyParams('Macd'))).toBe('{"type":"Macd","fast_period":12,"slow_period":26,"signal_period":9}');
  });

  it('gives the first unused type', () => {
    expect(nextUnusedStrategyType([{ type: 'MovingAverageCross' }])).toBe('Breakout');
    expect(nextUnusedStrategyType([{ type: 'MovingAverageCross' }, { type: 'Breakout' }])).toBe('RsiReversal');
    expect(nextUnusedStrategyType([{ type: 'Breakout' }])).toBe('MovingAverageCross');
    expect(nextUnusedStrategyType(STRATEGY_TYPES.map((type) => ({ type })))).toBe('MovingAverageCross');
  });

  it('accepts only catalogue lists and compositions', () => {
    expect(isStrategyList([])).toBe(true);
    expect(isStrategyList([{ type: 'Macd' }])).toBe(true);
    expect(isStrategyList([{ type: 'Combined' }])).toBe(false);
    expect(isStrategyList([null])).toBe(false);
    expect(isComposition({ strategies: [{ type: 'Macd' }] })).toBe(true);
    expect(isComposition({ strategies: 'Macd' })).toBe(false);
    expect(isComposition(null)).toBe(false);
    expect([isSizingType('AllIn'), isSizingType('FixedShares'), isSizingType('allin'), isSizingType(3)]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });

  it('names the hint by the field name alone', () => {
    expect(hintKey('period')).toBe('params.hintPeriod');
    expect(hintKey('std_dev_multiplier')).toBe('params.hintStdDevMultiplier');
    expect(hintKey('fast_period')).toBe('params.hintFastPeriod');
  });
});
