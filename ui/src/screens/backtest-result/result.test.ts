import { beforeEach, describe, expect, it } from 'vitest';
import type { Backtest, BacktestResult, BacktestTrade } from '../../api/types';
import { i18n } from '../../i18n';
import { metricChange } from '../../runs/metrics';
import { metricCardValue, METRIC_CARDS, visibleMetricCards } from './metricCards';
import { resultSummaryText } from './resultSummaryText';
import { tradedShares, tradedSharesText } from './sizingNote';
import { compareTradeValues, cumulativePnl, sortTrades, tradeLegs, type TradeSort } from './trades';
import { tradesCsv } from './tradesCsv';

beforeEach(async () => {
  await i18n.changeLanguage('en');
});

function trade(id: number, entry: string, exit: string | null, profit: string | null, extra: Partial<BacktestTrade> = {}): BacktestTrade {
  return {
    id,
    backtest_id: 1,
    instrument_id: 1,
    entry_date: entry,
    exit_date: exit,
    entry_price: '1000',
    exit_price: exit === null ? null : '1100',
    quantity: 100,
    net_profit: profit,
    direction: 'long',
    legs_json: null,
    ...extra,
  };
}

describe('tradesCsv', () => {
  const trades = [
    trade(7, '2024-01-04', '2024-02-01', '9800.50', { entry_price: '1000.00', exit_price: '1098.005' }),
    trade(8, '2024-03-01', null, null, { direction: 'short', entry_price: '1,5' }),
  ];

  it('writes the trades in English', () => {
    expect(tradesCsv(trades)).toBe(
      '\uFEFFNo,Direction,Entry Date,Exit Date,Entry Price,Exit Price,Quantity,P&L\n' +
        '1,Long,2024-01-04,2024-02-01,1000.00,1098.005,100,9800.50\n' +
        '2,Short,2024-03-01,,"1,5",,100,',
    );
  });

  it('writes the trades in Japanese', async () => {
    await i18n.changeLanguage('ja');
    expect(tradesCsv(trades)).toBe(
      '\uFEFFNo,方向,エントリー日,エグジット日,エントリー価格,エグジット価格,数量,損益\n' +
        '1,買,2024-01-04,2024-02-01,1000.00,1098.005,100,9800.50\n' +
        '2,売,2024-03-01,,"1,5",,100,',
    );
  });
});

describe('resultSummaryText', () => {
  const backtest = {
    name: 'MA 5/25', strategy_type: 'MovingAverageCross', params_json: '{"strategies":[{"type":"MovingAverageCross","short_period":5,"long_period":25}],"combining_mode":"Any"}',
    from_date: '2022-01-04', to_date: '2023-12-29',
  } as Backtest;
  const result = {
    trade_count: 12, total_return: '0.1234', cagr: '0.05', max_drawdown: '0.2', win_rate: '0.5',
    sharpe_ratio: '1.234', profit_factor: '9999', avg_profit: '12345.678', avg_loss: '-2500',
  } as BacktestResult;

  it('fills the metrics text: percentages without a plus sign, the drawdown as a fall, amounts grouped without a currency', () => {
    expect(resultSummaryText({ backtest, result }, 'en-US')).toBe(
      'Backtest: MA 5/25\nStrategy: Moving Average Cross\nPeriod: 2022-01-04 ~ 2023-12-29\nTrade Count: 12\n' +
        'Total Return: 12.34%\nCAGR: 5.00%\nMax Drawdown: -20.00%\nWin Rate: 50.00%\nSharpe Ratio: 1.23\n' +
        'Profit Factor: —\nAvg Profit: 12,346\nAvg Loss: -2,500',
    );
    expect(resultSummaryText({ backtest, result: { ...result, profit_factor: '1.456' } }, 'en-US')).toContain('\nProfit Factor: 1.46\n');
  });

  it('rounds the amounts of a dollar run to the cent', () => {
    const text = resultSummaryText({ backtest, result, market_code: 'US' }, 'en-US');
    expect(text.endsWith('Avg Profit: 12,345.68\nAvg Loss: -2,500.00')).toBe(true);
  });

  it('ends with what a fixed count traded when the lots rounded it down, in the page language', async () => {
    const fixed = { ...backtest, position_sizing_json: '{"sizing_type":"FixedShares","fixed_shares":250,"fixed_amount":null}', lot_size: 100 };
    expect(resultSummaryText({ backtest: fixed, result }, 'en-US').split('\n').pop()).toBe(
      'Position Sizing: Fixed 250 shares (250 shares asked, 200 traded: lots of 100)',
    );
    await i18n.changeLanguage('ja');
    expect(resultSummaryText({ backtest: fixed, result }, 'ja-JP').split('\n').pop()).toBe(
      'ポジションサイジング: 固定250株（250株の指定に対し、100株単位のため売買は200株）',
    );
    // A whole number of lots adds nothing.
    const whole = { ...fixed, position_sizing_json: '{"sizing_type":"FixedShares","fixed_shares":300,"fixed_amount":null}' };
    expect(resultSummaryText({ backtest: whole, result }, 'ja-JP').split('\n').pop()).toBe('平均損失: -2,500');
  });
});

describe('tradedShares', () => {
  const shares = (count: number | null) => JSON.stringify({ sizing_type: 'FixedShares', fixed_shares: count, fixed_amount: null });
  // [sizing column, lot size, asked/traded/lot or null]
  const cases: [string | null, number, ReturnType<typeof tradedShares>][] = [
    [shares(250), 100, { asked: 250, traded: 200, lot: 100 }],
    [shares(50), 100, { asked: 50, traded: 0, lot: 100 }],
    [shares(7), 5, { asked: 7, traded: 5, lot: 5 }],
    [shares(300), 100, null],
    [shares(250), 1, null],
    [shares(250), 0, null],
    [shares(null), 100, null],
    ['{"sizing_type":"FixedAmount","fixed_shares":250,"fixed_amount":"100000"}', 100, null],
    ['{"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null}', 100, null],
    ['not json', 100, null],
    [null, 100, null],
  ];
  it.each(cases)('%s in lots of %d', (column, lot, expected) => {
    expect(tradedShares(column, lot)).toStrictEqual(expected);
  });

  it('says it in both languages, and that a count below one lot trades nothing', async () => {
    // [language, asked, expected]
    const texts: [string, number, string][] = [
      ['en', 250, '250 shares asked, 200 traded: lots of 100'],
      ['en', 50, '50 shares asked, none traded: less than one lot of 100'],
      ['ja', 250, '250株の指定に対し、100株単位のため売買は200株'],
      ['ja', 50, '50株の指定は100株単位に満たないため、売買なし'],
    ];
    for (const [language, asked, expected] of texts) {
      await i18n.changeLanguage(language);
      expect(tradedSharesText(shares(asked), 100)).toBe(expected);
    }
  });
});

describe('trade sort', () => {
  // [a, b, direction, sign of the result]
  const cases: [string | null, string | null, 'asc' | 'desc', number][] = [
    [null, null, 'asc', 0],
    [null, null, 'desc', 0],
    [null, '2024-01-04', 'asc', 1],
    [null, '2024-01-04', 'desc', -1],
    ['2024-01-04', null, 'asc', -1],
    ['2024-01-04', null, 'desc', 1],
    ['9', '10', 'asc', -1],
    ['-500.5', '20', 'asc', -1],
    ['9', '10', 'desc', 1],
    ['2024-02-01', '2024-10-01', 'asc', -1],
    ['2024-02-01', '2024-10-01', 'desc', 1],
    ['', '5', 'asc', -1],
  ];
  it.each(cases)('%j against %j %s', (a, b, direction, sign) => {
    expect(Math.sign(compareTradeValues(a, b, direction))).toBe(sign);
  });

  const trades = [
    trade(1, '2024-01-04', '2024-01-20', '100'),
    trade(2, '2024-02-01', null, null),
    trade(3, '2024-03-01', '2024-03-20', '-40'),
    trade(4, '2024-04-01', '2024-04-20', '100'),
  ];
  // [sort, expected ids]
  const orders: [TradeSort, number[]][] = [
    [{ key: 'entry_date', direction: 'asc' }, [1, 2, 3, 4]],
    [{ key: 'exit_date', direction: 'asc' }, [1, 3, 4, 2]],
    [{ key: 'exit_date', direction: 'desc' }, [2, 4, 3, 1]],
    [{ key: 'net_profit', direction: 'asc' }, [3, 1, 4, 2]],
    [{ key: 'net_profit', direction: 'desc' }, [2, 1, 4, 3]],
    [{ key: 'entry_price', direction: 'desc' }, [1, 2, 3, 4]],
  ];
  it.each(orders)('%j keeps equal keys in their order', (sort, ids) => {
    expect(sortTrades(trades, sort).map((t) => t.id)).toEqual(ids);
  });

  it('sums profits in entry order whatever order the list comes in', () => {
    const expected = new Map([[1, 100], [2, 100], [3, 60], [4, 160]]);
    for (const [sort] of orders) expect(cumulativePnl(sortTrades(trades, sort))).toEqual(expected);
  });
});

describe('tradeLegs', () => {
  const two = '[{"date":"2024-01-04","price":"1000","quantity":100},{"date":"2024-01-10","price":"1010","quantity":100}]';
  const cases: [string, string | null, number | null][] = [
    ['two legs', two, 2],
    ['one leg', '[{"date":"2024-01-04","price":"1000","quantity":100}]', null],
    ['a numeric price', '[{"date":"2024-01-04","price":1000,"quantity":100},{"date":"2024-01-10","price":"1010","quantity":100}]', null],
    ['a quantity as text', '[{"date":"2024-01-04","price":"1000","quantity":"100"},{"date":"2024-01-10","price":"1010","quantity":100}]', null],
    ['a null leg', '[null,{"date":"2024-01-10","price":"1010","quantity":100}]', null],
    ['unparsable', '[{"date"', null],
    ['an object', '{"date":"2024-01-04"}', null],
    ['null', null, null],
  ];
  it.each(cases)('%s', (_name, json, count) => {
    expect(tradeLegs(json)?.length ?? null).toBe(count);
  });
});

describe('metric cards', () => {
  const result = {
    total_return: '0.1234', cagr: '-0.00001', max_drawdown: '-0.3', win_rate: '0.6', sharpe_ratio: '0', profit_factor: '9999',
    trade_count: 12, avg_profit: '1234.5', avg_loss: '-200', benchmark_return: null, excess_return: '0.02',
  } as BacktestResult;
  const stored: Record<string, Partial<BacktestResult>> = {
    'max_drawdown stored as a depth': { max_drawdown: '0.5777' },
    'max_drawdown of none': { max_drawdown: '0' },
    'sharpe_ratio below zero': { sharpe_ratio: '-0.4' },
    'profit_factor of a number': { profit_factor: '1.75' },
  };
  const view = (name: string, currency = '¥') => {
    const field = name.split(' ')[0];
    return metricCardValue(METRIC_CARDS.find((card) => card.field === field)!, { ...result, ...stored[name] }, currency);
  };

  // [field, text, class]
  const cases: [string, string, string][] = [
    ['total_return', '▲ +12.34%', 'text-amount text-pnl-positive'],
    ['cagr', '▼ 0.00%', 'text-amount text-pnl-negative'],
    ['max_drawdown', '▼ -30.00%', 'text-amount text-pnl-negative'],
    ['max_drawdown stored as a depth', '▼ -57.77%', 'text-amount text-pnl-negative'],
    ['max_drawdown of none', '0.00%', 'text-amount'],
    ['win_rate', '60.00%', 'text-ratio'],
    ['sharpe_ratio', '0.00', 'text-ratio'],
    ['sharpe_ratio below zero', '▼ -0.40', 'text-ratio text-pnl-negative'],
    ['profit_factor of a number', '1.75', 'text-ratio'],
    ['trade_count', '12', 'text-ratio'],
    ['avg_loss', '▼ -¥200', 'text-amount text-pnl-negative'],
  ];
  it.each(cases)('%s', (field, text, className) => {
    expect(view(field)).toEqual({ text, className });
  });

  it('shows money in the run currency and the benchmark cards only when set', () => {
    expect(view('avg_profit', '$').text).toBe('▲ $1,234.50');
    expect(visibleMetricCards(result).map((card) => card.field).slice(9)).toEqual(['excess_return']);
  });

  it('shows a profit factor without a losing trade as "—" with its reason', () => {
    expect(view('profit_factor')).toEqual({
      text: '—', className: 'text-ratio', note: 'No losing trade: with a gross loss of zero the profit factor has no value',
    });
  });
});

describe('the comparison header', () => {
  // The header's four rows: percentages in percentage points, the Sharpe ratio as a signed number.
  it.each([
    ['total_return', 0.12, 0.1, '+2.00pp'],
    ['max_drawdown', -0.1, 0, '-10.00pp'],
    ['cagr', 0.05, 0.05, '0.00pp'],
    ['sharpe_ratio', 0.8, 1.2, '-0.40'],
  ] as const)('shows the difference of %s from %d to %d as %s', (field, current, other, text) => {
    expect(metricChange(field, current, other, '¥').text).toBe(text);
  });
});
