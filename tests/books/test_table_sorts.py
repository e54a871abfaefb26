"""The two table sorts: by a date and a time column joined into one moment, and by a date
column that becomes a column of dates."""

import polars as pl
import pytest


def test_sort_by_datetime_orders_by_the_joined_moment_and_keeps_the_columns(quiet):
    df = pl.DataFrame({"TradeID": ["a", "b", "c", "d"],
                       "TradeDate": ["20261213", "20261212", "20261212", "20261212"],
                       "TradeTime": ["09:00:00", "14:59:59", None, "09:00:00"],
                       "Volume": [1, 2, 3, 4]})
    out = quiet.sort_by_datetime(df)
    assert out["TradeID"].to_list() == ["c", "d", "b", "a"]  # a null time first
    assert out.schema == df.schema
    assert quiet.sort_by_datetime(df.head(0)).schema == df.schema
    # Other column names, and dates held as integers.
    other = pl.DataFrame({"d": [20261213, 20261212], "t": ["09:00:00", "10:00:00"]})
    assert quiet.sort_by_datetime(other, "d", time_col="t")["d"].to_list() == [20261212, 20261213]
    assert quiet.sort_by_datetime(df.with_columns(datetime=pl.lit(1))).columns == df.columns


@pytest.mark.parametrize("date, time", [("20261212", ""), ("2026-12-12", "09:00:00"),
                                        ("20261212", "9.00")])
def test_sort_by_datetime_fails_on_a_moment_that_does_not_read(quiet, date, time):
    df = pl.DataFrame({"TradeDate": ["20261212", date], "TradeTime": ["09:00:00", time]})
    with pytest.raises(pl.exceptions.PolarsError):
        quiet.sort_by_datetime(df)


def test_sort_by_date_parses_the_column_and_orders_by_it(quiet):
    df = pl.DataFrame({"InstrumentID": ["b", "a", "c"],
                       "ExpireDate": ["20270115", "20261215", "20270601"]})
    out = quiet.sort_by_date(df)
    assert out["InstrumentID"].to_list() == ["a", "b", "c"]
    assert out.schema["ExpireDate"] == pl.Date and out.columns == df.columns
    ints = df.with_columns(pl.col("ExpireDate").cast(pl.Int64))
    assert quiet.sort_by_date(ints, "ExpireDate")["InstrumentID"].to_list() == ["a", "b", "c"]
    with pytest.raises(pl.exceptions.PolarsError):
        quiet.sort_by_date(df.with_columns(ExpireDate=pl.lit("2027-01-15")))


def test_sort_by_date_hands_back_tables_it_cannot_order(quiet):
    empty = pl.DataFrame({"x": []})
    assert quiet.sort_by_date(empty) is empty  # no rows: the column is not even looked for
    blank = pl.DataFrame({"InstrumentID": ["b", "a"], "ExpireDate": ["20270115", ""]})
    assert quiet.sort_by_date(blank) is blank
