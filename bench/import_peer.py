#!/usr/bin/env python3
"""The plain peer of a price-file import, to compare the application's import against: Python's csv
module and sqlite3 read a Shift_JIS broker file and store its rows in a table of the same shape as the
application's raw price table (same columns, the unique key and the index beside it), one transaction
per file, without encryption, adjusted series or diagnosis. A US portal export (UTF-8, the header
"Date,Open,High,Low,Close,Adj Close,Volume") is read in its own layout, and its adjusted closes are
stored as the file gives them in a table of the shape of the application's file_adjusted_closes.

Usage: import_peer.py FILE [RUNS]. Each run stores the file as a new instrument of one long-lived
database, as the application does; prints one JSON object with the median wall time, the mean
processor time and every run's wall time, in ms.
"""
import csv
import io
import json
import os
import sqlite3
import statistics
import sys
import tempfile
import time
from decimal import Decimal

SCHEMA = """
CREATE TABLE daily_prices_raw (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    instrument_id INTEGER NOT NULL,
    date TEXT NOT NULL,
    open TEXT NOT NULL,
    high TEXT NOT NULL,
    low TEXT NOT NULL,
    close TEXT NOT NULL,
    volume INTEGER NOT NULL,
    source_id INTEGER NOT NULL,
    imported_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(instrument_id, date)
);
CREATE INDEX idx_daily_prices_raw_date ON daily_prices_raw(instrument_id, date);
CREATE TABLE file_adjusted_closes (
    instrument_id INTEGER NOT NULL,
    date TEXT NOT NULL,
    adj_close TEXT NOT NULL,
    PRIMARY KEY (instrument_id, date)
);
"""

US_HEADER = b"Date,Open,High,Low,Close,Adj Close,Volume"

INSERT = (
    "INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(instrument_id, date) DO UPDATE SET open = excluded.open, high = excluded.high, "
    "low = excluded.low, close = excluded.close, volume = excluded.volume, source_id = excluded.source_id, "
    "imported_at = datetime('now')"
)


def parse_rows(data, instrument_id):
    """The broker layout: date, open, high, low, close, ..., volume last; prices kept as exact decimals."""
    reader = csv.reader(io.StringIO(data.decode("cp932")))
    next(reader)
    rows = []
    for record in reader:
        if not record:
            continue
        date = record[0].replace("/", "-")
        prices = [str(Decimal(cell.replace(",", ""))) for cell in record[1:5]]
        rows.append((instrument_id, date, *prices, int(record[-1].replace(",", "")), 1))
    return rows


INSERT_ADJUSTED = (
    "INSERT INTO file_adjusted_closes (instrument_id, date, adj_close) VALUES (?, ?, ?) "
    "ON CONFLICT(instrument_id, date) DO UPDATE SET adj_close = excluded.adj_close"
)


def parse_us_rows(data, instrument_id):
    """The US layout: Date (ISO), Open, High, Low, Close, Adj Close, Volume; prices as exact decimals."""
    reader = csv.reader(io.StringIO(data.decode("utf-8-sig")))
    next(reader)
    rows, adjusted = [], []
    for record in reader:
        if not record:
            continue
        prices = [str(Decimal(cell)) for cell in record[1:5]]
        rows.append((instrument_id, record[0], *prices, int(record[6]), 1))
        adjusted.append((instrument_id, record[0], str(Decimal(record[5]))))
    return rows, adjusted


def import_file(db, data, instrument_id):
    if data.lstrip(b"\xef\xbb\xbf").startswith(US_HEADER):
        rows, adjusted = parse_us_rows(data, instrument_id)
    else:
        rows, adjusted = parse_rows(data, instrument_id), []
    with db:
        db.executemany(INSERT, rows)
        db.executemany(INSERT_ADJUSTED, adjusted)
    return len(rows)


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with tempfile.TemporaryDirectory(prefix="kelvatro-peer-") as folder:
        db = sqlite3.connect(os.path.join(folder, "peer.db"))
        db.execute("PRAGMA journal_mode=WAL")
        db.executescript(SCHEMA)
        times = []
        cpu_started = time.process_time()
        for run in range(runs):
            started = time.perf_counter()
            with open(path, "rb") as file:
                count = import_file(db, file.read(), run + 1)
            times.append((time.perf_counter() - started) * 1000)
        cpu_ms = (time.process_time() - cpu_started) * 1000 / runs
        db.close()
    print(json.dumps({"rows": count, "median_ms": statistics.median(times), "cpu_ms": cpu_ms, "runs_ms": times}))


if __name__ == "__main__":
    main()
