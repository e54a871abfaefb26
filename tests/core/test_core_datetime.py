"""The date-time field kind: a naive datetime through every form of a record, and the value's
own text forms and day differences against Python's and polars'."""

import json
from datetime import date, datetime, timedelta, timezone

import polars as pl
import pytest

from velmora.libs import _coretest as c

DATETIMES = [
    datetime(2026, 1, 5, 9, 0),
    datetime(2026, 1, 5, 9, 0, 7),
    datetime(2026, 1, 5, 9, 0, 0, 123000),
    datetime(2026, 1, 5, 21, 30, 59, 1),
    datetime(2026, 1, 5),                        # midnight
    datetime(2024, 2, 29, 23, 59, 59, 999999),   # leap day
    datetime(2000, 2, 29, 12, 0, 0, 500000),
    datetime(1900, 3, 1, 0, 0, 1),               # after a century's February without leap day
    datetime.min,
    datetime.max,
]

KEYS = ["InstrumentID", "datetime", "ctp_datetime", "LastPrice"]
ROWS = [
    {"InstrumentID": "rb2610", "datetime": d, "ctp_datetime": d + timedelta(microseconds=1),
     "LastPrice": 3500.0 + i}
    for i, d in enumerate(DATETIMES[:-1])
]


def polars_csv_text(d):
    frame = pl.DataFrame({"d": [d]}, schema={"d": pl.Datetime("us")})
    return frame.write_csv(include_header=False).rstrip("\n")


@pytest.mark.parametrize("d", DATETIMES, ids=str)
def test_text_forms_and_parse_match_python(d):
    assert c.datetime_forms(d) == (str(d), repr(d), polars_csv_text(d))
    for text in (str(d), polars_csv_text(d)):
        back = c.datetime_parse(text)
        assert back == d and type(back) is datetime and back.tzinfo is None
    assert c.datetime_parse(str(d)[:21]) == d.replace(microsecond=d.microsecond // 100000 * 100000)


@pytest.mark.parametrize("text", [
    "2026-01-05", "2026-01-05 09:00", "2026-01-05 09:00:00.", "2026-01-05 09:00:00.1234567",
    "2026-1-05 09:00:00", "2026-01-05x09:00:00", "2026-01-05 09:00:0a", " 2026-01-05 09:00:00",
    "2026-01-05 09:00:00+08:00", "2025-02-29 00:00:00", "2026-13-01 00:00:00",
    "2026-01-05 24:00:00", "0000-01-01 00:00:00", "2026-01-05 09:00:00.-12345",
])
def test_parse_refuses_other_text(text):
    with pytest.raises(ValueError):
        c.datetime_parse(text)


@pytest.mark.parametrize("parts", [
    (0, 1, 1, 0, 0, 0, 0), (10000, 1, 1, 0, 0, 0, 0), (2026, 0, 1, 0, 0, 0, 0),
    (2025, 2, 29, 0, 0, 0, 0), (2026, 4, 31, 0, 0, 0, 0), (2026, 1, 0, 0, 0, 0, 0),
    (2026, 1, 32, 0, 0, 0, 0), (2026, 1, 1, 24, 0, 0, 0), (2026, 1, 1, 0, 60, 0, 0),
    (2026, 1, 1, 0, 0, 60, 0), (2026, 1, 1, 0, 0, 0, 1000000), (2026, 1, 1, -1, 0, 0, 0),
])
def test_parts_out_of_range_refused_as_python_does(parts):
    with pytest.raises(ValueError) as python:
        datetime(*parts)
    with pytest.raises(ValueError, match=f"^{python.value}$"):
        c.datetime_of_parts(*parts)


@pytest.mark.parametrize("a, b", [
    (datetime(2026, 1, 5, 9), datetime(2026, 1, 5, 9)),
    (datetime(2026, 1, 5, 9), datetime(2026, 1, 5, 8, 59, 59, 999999)),   # under a day: 0
    (datetime(2026, 1, 5, 8, 59, 59, 999999), datetime(2026, 1, 5, 9)),   # minus a tick: -1
    (datetime(2026, 1, 4, 23), datetime(2026, 1, 5, 1)),
    (datetime(2026, 1, 3), datetime(2026, 1, 5)),                         # whole negative days
    (datetime(2026, 3, 1), datetime(2024, 2, 29, 0, 0, 0, 1)),
    (datetime(2024, 3, 1), datetime(2024, 2, 28)),                        # over a leap day
    (datetime(2025, 12, 31, 15), datetime(2025, 1, 1, 15)),
    (datetime.min, datetime.max),
    (datetime.max, datetime.min),
])
def test_day_difference_and_order_match_python(a, b):
    assert c.datetime_compare(a, b) == ((a - b).days, a < b, a == b)


def test_dict_round_trip_keeps_values_types_and_none():
    for row in ROWS:
        d = c.timed_to_dict(row)
        assert d == row and list(d) == KEYS
        assert type(d["datetime"]) is datetime and d["datetime"].tzinfo is None
    # The first result row has no date-time; a record's own default is datetime.min.
    first = c.timed_to_dict({"InstrumentID": "rb2610", "ctp_datetime": None})
    assert first == {"InstrumentID": "rb2610", "datetime": datetime.min, "ctp_datetime": None,
                     "LastPrice": 0.0}
    # A date is its midnight.
    assert c.timed_to_dict({"datetime": date(2024, 2, 29)})["datetime"] == datetime(2024, 2, 29)


@pytest.mark.parametrize("value, error, message", [
    (datetime(2026, 1, 5, 9, tzinfo=timezone.utc), ValueError,
     "field 'x': expected a datetime without a time zone, got datetime.datetime(2026, 1, 5, 9, 0,"
     " tzinfo=datetime.timezone.utc)"),
    ("2026-01-05 09:00:00", TypeError, "field 'x': expected datetime, got str"),
    (1767574800.0, TypeError, "field 'x': expected datetime, got float"),
    (timedelta(days=1), TypeError, "field 'x': expected datetime, got timedelta"),
])
def test_refused_values(value, error, message):
    with pytest.raises(error) as e:
        c.read_as("datetime", value, via_value=False)
    assert str(e.value) == message


@pytest.mark.parametrize("value", ["2026-01-05 09:00:00", 1767574800, 1.5, True])
def test_a_named_value_is_never_a_datetime(value):
    with pytest.raises(TypeError, match="^field 'x': expected datetime, got "):
        c.read_as("datetime", value, via_value=True)


@pytest.mark.parametrize("row", ROWS[:4] + [{"InstrumentID": "x", "ctp_datetime": None}])
def test_repr_and_json_match_python(row):
    d = c.timed_to_dict(row)
    assert c.timed_repr(row) == repr(d)
    assert c.timed_to_json(row) == json.dumps(d, default=str)


def test_frame_has_a_datetime_column_and_csv_matches_polars():
    frame = c.timed_to_frame(ROWS)
    # The optional value has no column, as with every optional scalar.
    assert frame.schema == pl.Schema({"InstrumentID": pl.String, "datetime": pl.Datetime("us"),
                                      "LastPrice": pl.Float64})
    assert frame["datetime"].to_list() == [r["datetime"] for r in ROWS]
    text = c.timed_to_csv(ROWS)
    assert text == frame.write_csv(null_value="")
    assert text.splitlines()[1] == "rb2610,2026-01-05T09:00:00.000000,3500.0"
    assert c.timed_to_csv_row(ROWS[2]) == "rb2610,2026-01-05T09:00:00.123000,3502.0"
    read_back = [dict(r, ctp_datetime=None) for r in ROWS]
    assert c.timed_from_csv(text) == read_back
    assert c.timed_from_frame(frame) == read_back
