#!/usr/bin/env python3
"""The plain peer of a backtest run, to compare the application's run_backtest command against: the
same strategy as the command's benchmark run (SMA 10/30 cross, Market fills at the next open, AllIn in
whole lots of 100, commission and slippage 0.001 each, long only) written as a plain Python float loop
over bars already in memory, with the same figures at the end (equity per bar, total return, maximum
drawdown, Sharpe ratio, win rate, profit factor). Nothing is read, stored or written in the timed part.

Usage: backtest_peer.py FILE [RUNS]. FILE is a US portal export (Date,Open,High,Low,Close,Adj Close,
Volume); the loop runs on its adjusted series (each price times Adj Close / Close), as the command's
run does. Prints one JSON object with the bar count, the median and fastest wall time and every run's
wall time, in ms.
"""
import csv
import json
import math
import statistics
import sys
import time


def adjusted_bars(path):
    opens, closes = [], []
    with open(path, newline="") as file:
        reader = csv.reader(file)
        next(reader)
        for record in reader:
            if not record:
                continue
            close, adjusted = float(record[4]), float(record[5])
            factor = adjusted / close if close else 1.0
            opens.append(float(record[1]) * factor)
            closes.append(adjusted)
    return opens, closes


def run(opens, closes):
    n = len(closes)
    rate, slip, lot, initial = 0.001, 0.001, 100.0, 10_000_000.0
    equity = [0.0] * n
    cash, quantity, entry_value, entry_costs = initial, 0.0, 0.0, 0.0
    short_sum = long_sum = prev_short = prev_long = 0.0
    signal = 0
    wins = trades = 0
    gross_profit = gross_loss = 0.0
    for i in range(n):
        if i >= 1 and signal == 1 and quantity == 0:
            lots = math.floor(cash / (opens[i] * (1 + rate + slip)) / lot)
            if lots >= 1:
                quantity = lots * lot
                entry_value = quantity * opens[i]
                entry_costs = entry_value * (rate + slip)
                cash -= entry_value + entry_costs
        elif i >= 1 and signal == -1 and quantity > 0:
            value = quantity * opens[i]
            costs = value * (rate + slip)
            net = value - entry_value - costs - entry_costs
            cash += value - costs
            trades += 1
            if net > 0:
                wins += 1
                gross_profit += net
            elif net < 0:
                gross_loss -= net
            quantity = 0.0
        close = closes[i]
        short_sum += close
        long_sum += close
        if i >= 10:
            short_sum -= closes[i - 10]
        if i >= 30:
            long_sum -= closes[i - 30]
        s, l = short_sum / 10, long_sum / 30
        signal = 0
        if i >= 30:
            if prev_short <= prev_long and s > l:
                signal = 1
            elif prev_short >= prev_long and s < l:
                signal = -1
        prev_short, prev_long = s, l
        equity[i] = cash + quantity * close
    if quantity > 0:
        value = quantity * closes[-1]
        costs = value * (rate + slip)
        net = value - entry_value - costs - entry_costs
        cash += value - costs
        trades += 1
        if net > 0:
            wins += 1
            gross_profit += net
        elif net < 0:
            gross_loss -= net
        equity[-1] = cash
    peak, drawdown = equity[0], 0.0
    returns = []
    for i in range(n):
        if equity[i] > peak:
            peak = equity[i]
        if peak > 0:
            drawdown = max(drawdown, (peak - equity[i]) / peak)
        if i >= 1:
            returns.append(0.0 if equity[i - 1] == 0 else (equity[i] - equity[i - 1]) / equity[i - 1])
    mean = sum(returns) / len(returns)
    deviation = math.sqrt(sum((r - mean) ** 2 for r in returns) / (len(returns) - 1))
    return {
        "total_return": (equity[-1] - initial) / initial,
        "max_drawdown": drawdown,
        "sharpe": 0.0 if deviation < 1e-15 else mean / deviation * math.sqrt(252),
        "win_rate": wins / trades if trades else 0.0,
        "profit_factor": gross_profit / gross_loss if gross_loss else (9999.0 if gross_profit > 0 else 0.0),
        "trades": trades,
        "equity": equity,
    }


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    opens, closes = adjusted_bars(path)
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        outcome = run(opens, closes)
        times.append((time.perf_counter() - started) * 1000)
    print(json.dumps({"bars": len(closes), "trades": outcome["trades"], "median_ms": statistics.median(times),
                      "min_ms": min(times), "runs_ms": times}))


if __name__ == "__main__":
    main()
