import { beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import {
  defaultStrategyParams,
  isComposition,
  isSizingType,
  isStrategyList,
  minimumBars,
  nextUnusedStrategyType,
  STRATEGY_FIELDS,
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

});

describe('parameter hints', () => {
  // [type, field, hint key or null]: every parameter of every strategy, each with its own hint.
  const hints: [string, string, string | null][] = [
    ['MovingAverageCross', 'short_period', 'params.hintShortPeriod'],
    ['MovingAverageCross', 'long_period', 'params.hintLongPeriod'],
    ['Breakout', 'entry_period', 'params.hintEntryPeriod'],
    ['Breakout', 'exit_period', 'params.hintExitPeriod'],
    ['RsiReversal', 'period', 'params.hintPeriod'],
    ['RsiReversal', 'oversold', 'params.hintOversold'],
    ['RsiReversal', 'overbought', 'params.hintOverbought'],
    ['BollingerBands', 'period', 'params.hintBollingerPeriod'],
    ['BollingerBands', 'std_dev_multiplier', 'params.hintStdDevMultiplier'],
    ['DeviationRate', 'period', 'params.hintDeviationPeriod'],
    ['DeviationRate', 'buy_threshold', 'params.hintBuyThreshold'],
    ['DeviationRate', 'sell_threshold', 'params.hintSellThreshold'],
    ['PeriodicBuy', 'interval_days', 'params.hintIntervalDays'],
    ['Macd', 'fast_period', 'params.hintFastPeriod'],
    ['Macd', 'slow_period', 'params.hintSlowPeriod'],
    ['Macd', 'signal_period', 'params.hintSignalPeriod'],
    ['Stochastic', 'k_period', 'params.hintKPeriod'],
    ['Stochastic', 'd_period', 'params.hintDPeriod'],
    ['Stochastic', 'oversold', 'params.hintOversold'],
    ['Stochastic', 'overbought', 'params.hintOverbought'],
    ['DonchianBreakout', 'period', 'params.hintDonchianPeriod'],
  ];

  it('lists every parameter of the catalogue once', () => {
    const fields = STRATEGY_TYPES.flatMap((type) => STRATEGY_FIELDS[type].map((field) => `${type}.${field.name}`));
    expect(hints.map(([type, field]) => `${type}.${field}`)).toEqual(fields);
  });

  it.each(hints)('%s %s shows %s', (type, name, key) => {
    const field = STRATEGY_FIELDS[type as (typeof STRATEGY_TYPES)[number]].find((entry) => entry.name === name);
    expect(field?.hintKey).toBe(key);
  });

  it.each(['ja', 'en'])('every hint has a text in %s', (language) => {
    const missing = hints.filter(([, , key]) => key !== null && !i18n.exists(key, { lng: language }));
    expect(missing).toEqual([]);
  });

  // A hint two strategies share may give a range, never one strategy's standard value ("RSI standard").
  it.each(['ja', 'en'])('a hint shared by two strategies names no strategy\'s standard in %s', (language) => {
    const owners = new Map<string, Set<string>>();
    for (const [type, , key] of hints) if (key !== null) owners.set(key, (owners.get(key) ?? new Set()).add(type));
    const shared = [...owners].filter(([, types]) => types.size > 1).map(([key]) => key);
    expect(shared).toEqual(['params.hintOversold', 'params.hintOverbought']);
    const naming = shared.filter((key) => /標準|standard/i.test(i18n.t(key, { lng: language })));
    expect(naming).toEqual([]);
  });
});
