"""The engine's recorded quotes: per-instrument tables, the common time axis and the
quote rows walked along it, from tables handed in and from the sample folder."""

import datetime as dt
import itertools
import os

import polars as pl
import pytest

from velmora.backtest import BackTest

T = [dt.datetime(2025, 11, 3, 9, 0, s) for s in range(6)]
INFOS = {name: {"VolumeMultiple": 10, "PriceTick": 1.0, "ExchangeID": "SHFE"}
         for name in ("a", "b", "c")}


def table(instrument, times, prices):
    return pl.DataFrame({"InstrumentID": [instrument] * len(times), "datetime": times,
                         "LastPrice": prices, "TradingDay": ["20251103"] * len(times),
                         "UpperLimitPrice": [100.0] * len(times),
                         "LowerLimitPrice": [0.5] * len(times),
                         "PreSettlementPrice": prices},
                        schema_overrides={"datetime": pl.Datetime("us")})


@pytest.fixture
def quotes():
    # b's table is out of time order and has two ticks at T[2]; c trades after the window
    # the tests choose.
    return [table("a", [T[0], T[3]], [1.0, 2.0]),
            table("b", [T[3], T[2], T[1], T[2]], [13.0, 12.0, 11.0, 12.5]),
            table("c", [T[5]], [30.0])]


def walk(engine):
    return [tuple(None if row["InstrumentID"] is None else (row["InstrumentID"], row["LastPrice"])
                  for row in point) for point in zip(*engine.quote_dfs)]


def test_rows_line_up_on_the_time_axis(quotes, tmp_path):
    engine = BackTest(symbol_infos=INFOS, quotes=quotes, result_file=tmp_path)
    assert engine.union_time["datetime"].to_list() == [T[0], T[1], T[2], T[2], T[3], T[5]]
    assert engine.union_time.height == 6
    assert walk(engine) == [
        (("a", 1.0), None, None),
        (None, ("b", 11.0), None),
        (None, ("b", 12.0), None),    # both ticks of one moment, in recorded order
        (None, ("b", 12.5), None),
        (("a", 2.0), ("b", 13.0), None),
        (None, None, ("c", 30.0)),
    ]
    assert [frame["InstrumentID"][0] for frame in engine.data_dfs] == ["a", "b", "c"]
    assert engine.data_dfs[1]["datetime"].is_sorted()
    assert (engine.start_datetime, engine.end_datetime) == (T[0], T[5])


def test_a_row_carries_every_field_and_a_blank_row_none(quotes, tmp_path):
    engine = BackTest(symbol_infos=INFOS, quotes=quotes, result_file=tmp_path)
    first = [next(rows) for rows in engine.quote_dfs]
    # The time of day the table lacks is its row's.
    assert first[0] == {"InstrumentID": "a", "datetime": T[0], "LastPrice": 1.0,
                        "TradingDay": "20251103", "UpperLimitPrice": 100.0,
                        "LowerLimitPrice": 0.5, "PreSettlementPrice": 1.0, "ctp_datetime": T[0],
                        "UpdateTime": "09:00:00", "UpdateMillisec": 0}
    assert first[1] == dict.fromkeys(first[0])
    first[1]["InstrumentID"] = "changed"
    assert next(engine.quote_dfs[1])["InstrumentID"] == "b"  # blanks are not shared


def test_the_window_and_the_choice_of_instruments(quotes, tmp_path):
    engine = BackTest(symbol_infos=INFOS, quotes=quotes, symbols=["b", "a", "c"],
                      start_datetime="2025-11-03 09:00:02", end_datetime=T[3], result_file=tmp_path)
    assert list(engine.symbol_infos) == ["b", "a", "c"]
    # c has no quote in the window: it stays an instrument but has no table.
    assert [frame["InstrumentID"][0] for frame in engine.data_dfs] == ["b", "a"]
    assert walk(engine) == [(("b", 12.0), None), (("b", 12.5), None), (("b", 13.0), ("a", 2.0))]
    assert (engine.start_datetime, engine.end_datetime) == (T[2], T[3])


def nulled(column):
    """a's table with no value in one row of the column."""
    frame = table("a", T[:2], [1.0, 2.0])
    if column not in frame.columns:
        frame = frame.with_columns(pl.col("datetime").alias(column))
    return frame.with_columns(pl.when(pl.int_range(pl.len()) == 1).then(None)
                              .otherwise(pl.col(column)).alias(column))


@pytest.mark.parametrize("arguments, message", [
    (dict(symbols=["a", "x"]), "no instrument information for x"),
    (dict(symbol_infos={"a": INFOS["a"]}), "quotes of instruments without information: b, c"),
    (dict(quotes=[pl.DataFrame({"InstrumentID": ["a"], "LastPrice": [1.0]})]),
     "the quotes of a need a date-time column"),
    # Columns the session reads: without them every quote would be a new day or priced 0.0.
    (dict(quotes=[table("a", T[:1], [1.0]).drop("LastPrice")]),
     "the quotes of a lack the columns 'LastPrice'$"),
    (dict(quotes=[table("a", T[:1], [1.0]).drop("TradingDay", "UpperLimitPrice")]),
     "the quotes of a lack the columns 'TradingDay', 'UpperLimitPrice'$"),
    (dict(quotes=[table("a", T[:1], [1.0]).drop("LowerLimitPrice", "PreSettlementPrice")]),
     "the quotes of a lack the columns 'LowerLimitPrice', 'PreSettlementPrice'$"),
    (dict(quotes=[table("a", T[:1], [1.0]).drop("InstrumentID")]),
     "the quotes lack the column 'InstrumentID'"),
    # Cells that need a value: each named by its column.
    (dict(quotes=[nulled("datetime")]), "the quotes of a have rows without a value in 'datetime'"),
    (dict(quotes=[nulled("ctp_datetime")]),
     "the quotes of a have rows without a value in 'ctp_datetime'"),
    (dict(quotes=[nulled("TradingDay")]),
     "the quotes of a have rows without a value in 'TradingDay'"),
])
def test_inconsistent_input_is_refused(quotes, tmp_path, arguments, message):
    arguments = dict(dict(symbol_infos=INFOS, quotes=quotes, result_file=tmp_path), **arguments)
    with pytest.raises(ValueError, match=message):
        BackTest(**arguments)


# What quotes= does not take is refused by name, before any of it is read as a table.
@pytest.mark.parametrize("make, kind", [
    (lambda q: {"a": q[0], "b": q[1]}, "dict"),     # instrument -> table
    (lambda q: q[0].lazy(), "polars.LazyFrame"),
    (lambda q: "a.parquet", "str"),
    (lambda q: 7, "int"),
    (lambda q: [q[0], q[1].lazy()], "a list holding polars.LazyFrame"),
    (lambda q: (q[0], {"a": q[0]}), "a tuple holding dict"),
])
def test_quotes_of_another_kind_are_refused_naming_what_it_takes(quotes, tmp_path, make, kind):
    with pytest.raises(ValueError) as refused:
        BackTest(symbol_infos=INFOS, quotes=make(quotes), result_file=tmp_path)
    assert str(refused.value) == f"quotes takes a polars DataFrame or a list of them, not {kind}"


@pytest.mark.parametrize("make", [tuple, lambda q: (frame for frame in q), lambda q: pl.concat(q)])
def test_one_table_or_any_sequence_of_tables_is_taken(quotes, tmp_path, make):
    engine = BackTest(symbol_infos=INFOS, quotes=make(quotes), result_file=tmp_path)
    assert [frame["InstrumentID"][0] for frame in engine.data_dfs] == ["a", "b", "c"]


@pytest.mark.parametrize("frame", [
    table("a", T[:2], [1.0, 2.0]).drop("datetime"),
    table("a", T[:2], [1.0, 2.0]).with_columns(pl.col("datetime").dt.replace_time_zone("UTC")),
])
@pytest.mark.parametrize("window", [{}, dict(start_datetime=T[1]), dict(end_datetime=T[1])])
def test_a_quote_file_without_a_plain_time_axis_is_refused_by_name(tmp_path, frame, window):
    # Read from a folder, a window is laid on the file's time axis: a file without one is still
    # refused with the loader's message, not the table library's.
    (tmp_path / "quotes").mkdir()
    (tmp_path / "symbol_infos.json").write_text('{"a": {"VolumeMultiple": 10}}')
    frame.write_parquet(tmp_path / "quotes" / "a.parquet")
    with pytest.raises(ValueError, match="the quotes of a need a date-time column 'datetime' "
                                         "without a time zone"):
        BackTest(tmp_path, result_file=tmp_path / "result", **window)


def with_column(name, values, dtype=None):
    """a's two-row table with the column set to the values."""
    return table("a", T[:2], [1.0, 2.0]).with_columns(pl.Series(name, values, dtype=dtype))


# A column the replayed quote reads in another kind is refused at load, named, never half-way
# through the replay.
@pytest.mark.parametrize("column, values, dtype, message", [
    ("LastPrice", ["3500.0", "x"], None, "need numbers in 'LastPrice', not String"),
    ("UpperLimitPrice", [True, False], None, "need numbers in 'UpperLimitPrice', not Boolean"),
    ("Volume", [1.0, 2.5], None, "need whole numbers in 'Volume', not 2.5"),
    # A missing volume beside a fraction leaves the fraction refused.
    ("BidVolume1", [float("nan"), 2.5], None, "need whole numbers in 'BidVolume1', not 2.5"),
    ("AskVolume2", [3.0, float("inf")], None, "need whole numbers in 'AskVolume2', not inf"),
    ("AskVolume1", [1, 2 ** 40], None, "need whole numbers in 'AskVolume1', not 1099511627776"),
    ("UpdateTime", [90000, 90001], None, "need text in 'UpdateTime', not Int64"),
    ("TradingDay", [20251103, 2025113], None,
     "need days as yyyymmdd in 'TradingDay', not 2025113"),
    ("ActionDay", [20251103, 20251332], None,
     "need days as yyyymmdd in 'ActionDay', not 20251332"),
    ("datetime", T[:2], pl.Datetime("us", "Asia/Shanghai"),
     "need a date-time column 'datetime' without a time zone"),
    ("ctp_datetime", ["2025-11-03 09:00:00"] * 2, None,
     "need date-times without a time zone in 'ctp_datetime', not String"),
])
def test_a_column_of_the_wrong_kind_is_refused_by_name(tmp_path, column, values, dtype, message):
    with pytest.raises(ValueError, match=f"^the quotes of a {message}"):
        BackTest(symbol_infos=INFOS, quotes=[with_column(column, values, dtype)],
                 result_file=tmp_path)


@pytest.mark.parametrize("column, values, seen", [
    # Days as whole numbers or dates are read as their text.
    ("TradingDay", [20251103, 20251104], ["20251103", "20251104"]),
    ("ActionDay", [dt.date(2025, 11, 3), None], ["20251103", None]),
    # Numbers of another width are numbers all the same; whole floats are whole numbers.
    ("LastPrice", [3500, 3501], [3500, 3501]),
    ("Volume", [4.0, None], [4.0, None]),
    # A NaN volume is a missing one, as a float column with gaps writes it.
    ("BidVolume1", [3.0, float("nan")], [3.0, None]),
])
def test_a_column_that_reads_unambiguously_is_taken(tmp_path, column, values, seen):
    engine = BackTest(symbol_infos=INFOS, quotes=[with_column(column, values)],
                      result_file=tmp_path)
    assert [row[column] for row in engine.quote_dfs[0]] == seen


def test_an_engine_without_quotes(tmp_path):
    engine = BackTest(symbol_infos=INFOS, result_file=tmp_path / "new" / "folder")
    assert engine.quote_dfs == [] and engine.data_dfs == [] and engine.union_time.height == 0
    assert engine.start_datetime is None and os.path.isdir(engine.result_file)


def same(row, other):
    """Equal keys in equal order and equal values, NaN matching NaN."""
    return list(row) == list(other) and all(
        a == b or (isinstance(a, float) and a != a and b != b)
        for a, b in zip(row.values(), other.values()))


def test_the_sample_folder_replays_every_tick_once_in_time_order(sample, tmp_path):
    from velmora.formwell import Quote
    engine = BackTest(sample, balance=500_000.0, result_file=tmp_path)
    files = {path.stem: pl.read_parquet(path) for path in (sample / "quotes").glob("*.parquet")}
    assert list(engine.symbol_infos) == ["rb2601", "cu2601", "i2601", "m2601", "SR601", "MA601",
                                         "IF2512", "m2601-C-3000"]
    assert [frame["InstrumentID"][0] for frame in engine.data_dfs] == list(engine.symbol_infos)
    assert all(iter(rows) is rows for rows in engine.quote_dfs)  # made as they are taken
    seen, last, points = {name: 0 for name in files}, None, 0
    for point in zip(*engine.quote_dfs):
        points += 1
        quotes = [row for row in point if row["InstrumentID"]]
        assert quotes and len({row["datetime"] for row in quotes}) == 1
        assert last is None or quotes[0]["datetime"] >= last
        last = quotes[0]["datetime"]
        for row in quotes:
            recorded = files[row["InstrumentID"]].row(seen[row["InstrumentID"]], named=True)
            assert same(row, recorded | {"ctp_datetime": row["datetime"]})
            seen[row["InstrumentID"]] += 1
            assert same(Quote().update(row).to_dict(), row)
    assert points == engine.union_time.height
    assert seen == {name: frame.height for name, frame in files.items()}
    assert all(next(rows, None) is None for rows in engine.quote_dfs)


def test_choosing_instruments_and_days_from_the_sample_folder(sample, tmp_path):
    engine = BackTest(sample, symbols="IF2512", start_datetime=dt.date(2025, 11, 4),
                      result_file=tmp_path)
    assert list(engine.symbol_infos) == ["IF2512"] and len(engine.quote_dfs) == 1
    assert engine.data_dfs[0]["TradingDay"].unique().sort().to_list() == ["20251104", "20251105"]
    assert engine.union_time.height == 120
    assert sum(1 for _ in itertools.chain(*engine.quote_dfs)) == 120
