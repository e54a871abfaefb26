"""Recorded quotes and instrument information for a backtest: read from a folder in the
layout the sample script writes, or taken from tables handed in, and narrowed to the
chosen instruments and time window.

Folder layout:
    symbol_infos.json              InstrumentID -> instrument fields, in instrument order
    quotes/<InstrumentID>.parquet  the instrument's ticks, with the civil date-time `datetime`
"""

import datetime as dt
import json
import pathlib

import polars as pl

from velmora.libs import thosttraderapi

INFO_FILE = "symbol_infos.json"
QUOTES_FOLDER = "quotes"
# The time axis column, and the quote's own moment that fills are dated by.
TIME = "datetime"
QUOTE_TIME = "ctp_datetime"
# The columns a backtest session reads from every quote to replay, mark and fill: without the
# trading day every quote would start a new day; without the prices every quote would read as
# 0.0, and positions would be marked and orders checked at that.
REQUIRED = ("InstrumentID", "TradingDay", "LastPrice", "UpperLimitPrice", "LowerLimitPrice",
            "PreSettlementPrice")
# Columns that need a value in every row (a price may be null: the quote then shows it missing).
FILLED = ("InstrumentID", "TradingDay", TIME, QUOTE_TIME)


def as_datetime(value):
    """A civil date-time from a datetime, a date (its midnight) or ISO text; None stays None."""
    if value is None or isinstance(value, dt.datetime):
        return value
    if isinstance(value, dt.date):
        return dt.datetime.combine(value, dt.time())
    return dt.datetime.fromisoformat(value)


def load(folder, symbols, symbol_infos, quotes, start, end):
    """(symbol_infos, tables): the chosen instruments' information, and in the same order
    the prepared table of each that has quotes in the window. Information and quotes
    handed in take the place of the folder's."""
    if symbol_infos is None:
        symbol_infos = read_symbol_infos(folder) if folder is not None else {}
    if symbols is not None:
        symbols = [symbols] if isinstance(symbols, str) else list(symbols)
        unknown = [s for s in symbols if s not in symbol_infos]
        if unknown:
            raise ValueError(f"no instrument information for {', '.join(unknown)}")
        symbol_infos = {s: symbol_infos[s] for s in symbols}
    if quotes is not None:
        tables = split_quotes(quotes)
        if symbols is not None:
            tables = {s: tables[s] for s in symbols if s in tables}
    elif folder is not None:
        tables = read_quotes(folder, symbol_infos, start, end)
    else:
        tables = {}
    # The backtest's quote thread needs a record for every instrument it is sent.
    unknown = [str(s) for s in tables if s not in symbol_infos]
    if unknown:
        raise ValueError(f"quotes of instruments without information: {', '.join(unknown)}")
    frames = [prepared(s, tables[s], start, end) for s in symbol_infos if s in tables]
    return listed(symbol_infos), [frame for frame in frames if frame.height]


def listed(symbol_infos):
    """Each instrument's information with every field of an instrument record, as a recorded
    instrument table holds them: a field it lacks at its empty value, InstLifePhase "1" (listed,
    which the instrument queries select on) and its own id; a field it has keeps its value."""
    record = thosttraderapi.CThostFtdcInstrumentField()
    blank = {name: getattr(record, name) for name in dir(record) if not name.startswith("_")}
    blank["InstLifePhase"] = "1"
    return {instrument: {**blank, "InstrumentID": instrument, **info}
            for instrument, info in symbol_infos.items()}


def read_symbol_infos(folder):
    with open(pathlib.Path(folder) / INFO_FILE, encoding="utf-8") as file:
        return json.load(file)


def read_quotes(folder, instruments, start, end):
    """InstrumentID -> table of the instruments that have a quote file, read within the window."""
    tables = {}
    for instrument in instruments:
        path = pathlib.Path(folder) / QUOTES_FOLDER / f"{instrument}.parquet"
        if path.exists():
            tables[instrument] = pl.scan_parquet(path).filter(_window(start, end)).collect()
    return tables


def split_quotes(quotes):
    """InstrumentID -> table, from one table of many instruments or any number of tables."""
    frames = [quotes] if isinstance(quotes, pl.DataFrame) else list(quotes)
    parts = {}
    for frame in frames:
        if "InstrumentID" not in frame.columns:
            raise ValueError("the quotes lack the column 'InstrumentID'")
        for (instrument,), part in frame.partition_by("InstrumentID", as_dict=True).items():
            parts.setdefault(instrument, []).append(part)
    return {instrument: pl.concat(part, how="diagonal_relaxed")
            for instrument, part in parts.items()}


def prepared(instrument, frame, start, end):
    """The instrument's table in time order (ticks of one moment keep their recorded order),
    within the window, with the quote's own moment beside the time axis."""
    if TIME not in frame.columns or not isinstance(frame.schema[TIME], pl.Datetime):
        raise ValueError(f"the quotes of {instrument} need a date-time column {TIME!r}")
    missing = [column for column in REQUIRED if column not in frame.columns]
    if missing:
        raise ValueError(f"the quotes of {instrument} lack the columns "
                         f"{', '.join(map(repr, missing))}")
    empty = [column for column in FILLED
             if column in frame.columns and frame[column].null_count()]
    if empty:
        raise ValueError(f"the quotes of {instrument} have rows without a value in "
                         f"{', '.join(map(repr, empty))}")
    if not frame[TIME].is_sorted():
        frame = frame.sort(TIME, maintain_order=True)
    if start is not None or end is not None:
        frame = frame.filter(_window(start, end))
    if QUOTE_TIME not in frame.columns:
        frame = frame.with_columns(pl.col(TIME).alias(QUOTE_TIME))
    return frame


def _window(start, end):
    condition = pl.lit(True)
    if start is not None:
        condition &= pl.col(TIME) >= start
    if end is not None:
        condition &= pl.col(TIME) <= end
    return condition
