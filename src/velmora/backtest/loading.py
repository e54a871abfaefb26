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
from collections.abc import Iterable, Mapping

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
# Days a table may hold as whole numbers (20260105) or dates; the quotes carry them as text.
DAY_COLUMNS = ("TradingDay", "ActionDay")
INT32 = (-(2 ** 31), 2 ** 31 - 1)


def _quote_fields():
    """Each field of a recorded quote with the kind of value it holds (str, float or int)."""
    record = thosttraderapi.CThostFtdcDepthMarketDataField()
    return {name: type(getattr(record, name)) for name in dir(record) if not name.startswith("_")}


QUOTE_FIELDS = _quote_fields()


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
    """InstrumentID -> table of the instruments that have a quote file, read within the window.
    A file whose time axis the window cannot be laid on is read whole, for prepared() to refuse
    by name."""
    tables = {}
    for instrument in instruments:
        path = pathlib.Path(folder) / QUOTES_FOLDER / f"{instrument}.parquet"
        if path.exists():
            scan = pl.scan_parquet(path)
            if _plain_datetime(scan.collect_schema().get(TIME)):
                scan = scan.filter(_window(start, end))
            tables[instrument] = scan.collect()
    return tables


def split_quotes(quotes):
    """InstrumentID -> table, from one table of many instruments or any number of tables.
    Anything else raises ValueError naming what it takes: a dict (instrument -> table) would
    otherwise be read as its keys."""
    frames = [quotes] if isinstance(quotes, pl.DataFrame) else _tables(quotes)
    parts = {}
    for frame in frames:
        if "InstrumentID" not in frame.columns:
            raise ValueError("the quotes lack the column 'InstrumentID'")
        for (instrument,), part in frame.partition_by("InstrumentID", as_dict=True).items():
            parts.setdefault(instrument, []).append(part)
    return {instrument: pl.concat(part, how="diagonal_relaxed")
            for instrument, part in parts.items()}


def _tables(quotes):
    """The tables of a list, tuple or other sequence of polars tables; ValueError for any other
    value, or for an item that is no polars table."""
    taken = "quotes takes a polars DataFrame or a list of them"
    if isinstance(quotes, (str, bytes, Mapping)) or not isinstance(quotes, Iterable):
        raise ValueError(f"{taken}, not {_kind(quotes)}")
    frames = list(quotes)
    for frame in frames:
        if not isinstance(frame, pl.DataFrame):
            raise ValueError(f"{taken}, not a {_kind(quotes)} holding {_kind(frame)}")
    return frames


def _kind(value):
    """The kind of a value as a user names it: dict, or pandas.DataFrame for a library's."""
    kind = type(value)
    package = kind.__module__.partition(".")[0]
    return kind.__qualname__ if package == "builtins" else f"{package}.{kind.__qualname__}"


def prepared(instrument, frame, start, end):
    """The instrument's table in time order (ticks of one moment keep their recorded order),
    within the window, with the quote's own moment beside the time axis and its time of day."""
    if TIME not in frame.columns or not _plain_datetime(frame.schema[TIME]):
        raise ValueError(f"the quotes of {instrument} need a date-time column {TIME!r} "
                         f"without a time zone")
    if QUOTE_TIME in frame.columns and not (_plain_datetime(frame.schema[QUOTE_TIME])
                                            or frame.schema[QUOTE_TIME] == pl.Date):
        raise ValueError(f"the quotes of {instrument} need date-times without a time zone in "
                         f"{QUOTE_TIME!r}, not {frame.schema[QUOTE_TIME]}")
    missing = [column for column in REQUIRED if column not in frame.columns]
    if missing:
        raise ValueError(f"the quotes of {instrument} lack the columns "
                         f"{', '.join(map(repr, missing))}")
    empty = [column for column in FILLED
             if column in frame.columns and frame[column].null_count()]
    if empty:
        raise ValueError(f"the quotes of {instrument} have rows without a value in "
                         f"{', '.join(map(repr, empty))}")
    frame = typed(instrument, frame)
    if not frame[TIME].is_sorted():
        frame = frame.sort(TIME, maintain_order=True)
    if start is not None or end is not None:
        frame = frame.filter(_window(start, end))
    if QUOTE_TIME not in frame.columns:
        frame = frame.with_columns(pl.col(TIME).alias(QUOTE_TIME))
    return with_time_of_day(frame)


def with_time_of_day(frame):
    """The table with each quote's time of day: a row without one in UpdateTime (no column, null
    or "") takes its datetime's time, and with it the milliseconds when UpdateMillisec gives
    none; a row with its own UpdateTime keeps what the table gives. Without it the session would
    stamp the machine's clock on the quote, and a strategy that reads the time of day would
    replay history at today's times."""
    given_time = (pl.col("UpdateTime").cast(pl.String) if "UpdateTime" in frame.columns
                  else pl.lit(None, pl.String))
    given_millis = (pl.col("UpdateMillisec") if "UpdateMillisec" in frame.columns
                    else pl.lit(None, pl.Int32))
    untimed = given_time.is_null() | (given_time == "")
    return frame.with_columns(
        pl.when(untimed).then(pl.col(TIME).dt.strftime("%H:%M:%S")).otherwise(given_time)
        .alias("UpdateTime"),
        pl.when(untimed).then(pl.coalesce(given_millis, pl.col(TIME).dt.millisecond()))
        .otherwise(given_millis).alias("UpdateMillisec"))


def typed(instrument, frame):
    """The table with each quote field in the kind the replayed quote holds, so that a bad
    column is refused here, by name, and not half-way through the replay: a day written as a
    whole number (20260105) or a date reads as its text; text, or a number of another kind,
    where a number is needed raises ValueError, as does a volume that is not a whole number.
    A NaN volume is a missing one (a float column is how a table with gaps keeps its volumes):
    it reads as null."""
    changed = []
    for column, kind in QUOTE_FIELDS.items():
        if column not in frame.columns or frame.schema[column] == pl.Null:
            continue
        dtype, values = frame.schema[column], frame[column]
        shown = str(dtype)
        if kind is str:
            if dtype in (pl.String, pl.Categorical) or isinstance(dtype, pl.Enum):
                continue
            if column in DAY_COLUMNS and (dtype.is_integer() or dtype == pl.Date):
                changed.append(_day_text(instrument, column, values))
                continue
            need = "text"
        elif kind is float:
            if dtype.is_integer() or dtype.is_float():
                continue
            need = "numbers"
        else:
            if dtype.is_integer() or dtype.is_float():
                if dtype.is_float():
                    values = values.fill_nan(None)
                    changed.append(values)
                bad = _not_whole(values)
                if bad.is_empty():
                    continue
                shown = repr(bad[0])
            need = "whole numbers"
        raise ValueError(f"the quotes of {instrument} need {need} in {column!r}, not {shown}")
    return frame.with_columns(changed) if changed else frame


def _day_text(instrument, column, values):
    """A day column of whole numbers or dates as text (yyyymmdd)."""
    if values.dtype == pl.Date:
        return values.dt.strftime("%Y%m%d")
    text = values.cast(pl.String)
    read = text.str.strptime(pl.Date, "%Y%m%d", strict=False)
    bad = values.filter(values.is_not_null() & (read.is_null() | (text.str.len_chars() != 8)))
    if len(bad):
        raise ValueError(f"the quotes of {instrument} need days as yyyymmdd in {column!r}, "
                         f"not {bad[0]}")
    return text


def _not_whole(values):
    """The values a whole-number field cannot hold: fractions, NaN, infinities and numbers
    beyond its 32 bits."""
    present = values.drop_nulls().cast(pl.Float64)
    return present.filter(~(present.is_finite() & (present.round(0) == present))
                          | (present < INT32[0]) | (present > INT32[1]))


def _plain_datetime(dtype):
    return isinstance(dtype, pl.Datetime) and dtype.time_zone is None


def _window(start, end):
    condition = pl.lit(True)
    if start is not None:
        condition &= pl.col(TIME) >= start
    if end is not None:
        condition &= pl.col(TIME) <= end
    return condition
