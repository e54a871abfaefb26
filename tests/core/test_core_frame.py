"""Records as polars frames and CSV rows, checked against polars' own output."""

import polars as pl
import pytest
from polars.testing import assert_frame_equal

from velmora.libs import _coretest as c

BASE = ["InstrumentID", "Direction", "Volume", "OrderRef", "LimitPrice", "is_local"]

ROWS = [
    {"InstrumentID": "rb2510", "Direction": "0", "Volume": 3, "LimitPrice": 3500.0},
    {"InstrumentID": "螺纹,钢\"2510\"", "Direction": "", "LimitPrice": float("nan"),
     "strike_ratio": 0.5, "OptionsType": "1"},
    {"InstrumentID": "two\nlines", "LimitPrice": 1e-05, "OrderRef": -(2**62), "is_local": True,
     "strike_ratio": -0.0},
    {"InstrumentID": "", "LimitPrice": 1e20, "OptionsType": "2"},
]


def polars_frame(rows):
    """What polars builds itself from the records' dicts, types inferred over all rows."""
    return pl.from_dicts([c.sample_to_dict(r) for r in rows], infer_schema_length=None)


@pytest.mark.parametrize("rows, columns", [
    ([], BASE),
    (ROWS[:1], BASE),
    (ROWS[:2], BASE + ["strike_ratio", "OptionsType"]),
    ([{"OpenRatioByMoney": 1.0}], BASE + ["OpenRatioByMoney", "OpenRatioByVolume"]),
])
def test_columns_of_optional_groups_only_when_some_row_has_them(rows, columns):
    assert c.sample_to_frame(rows).columns == columns


@pytest.mark.parametrize("n", range(1, len(ROWS) + 1))
def test_frame_matches_polars_from_dicts(n):
    assert_frame_equal(c.sample_to_frame(ROWS[:n]), polars_frame(ROWS[:n]))


def test_dtypes():
    frame = c.sample_to_frame(ROWS)
    assert dict(frame.schema) == {
        "InstrumentID": pl.String, "Direction": pl.String, "Volume": pl.Int64,
        "OrderRef": pl.Int64, "LimitPrice": pl.Float64, "is_local": pl.Boolean,
        "strike_ratio": pl.Float64, "OptionsType": pl.String}


@pytest.mark.parametrize("row", ROWS, ids=range(len(ROWS)))
def test_csv_row_matches_polars_write_csv(row):
    expected = polars_frame([row]).write_csv(include_header=False).removesuffix("\n")
    assert c.sample_to_csv_row(row) == expected


def test_frame_round_trip():
    dicts = [c.sample_to_dict(r) for r in ROWS]
    back = c.sample_from_frame(c.sample_to_frame(ROWS))
    assert repr(back) == repr(dicts)  # repr: NaN compares unequal
    assert c.sample_from_frame(c.sample_to_frame([])) == []


def test_csv_file_round_trip_keeps_codes_and_digit_text(tmp_path):
    rows = ROWS + [{"InstrumentID": "20250101", "Direction": "1", "OptionsType": "1"}]
    path = tmp_path / "order.csv"
    c.sample_to_frame(rows).write_csv(path)
    text = path.read_text()
    back = c.sample_from_csv(text)
    assert repr(back) == repr([c.sample_to_dict(r) for r in rows])
    # The same file read by polars with the record's schema gives the same rows.
    frame = pl.read_csv(path, schema_overrides=c.sample_schema())
    assert repr(c.sample_from_frame(frame)) == repr(back)


def test_codes_inferred_as_numbers_still_read():
    # A file read without the schema: polars takes the code columns as numbers.
    text = "InstrumentID,Direction,Volume,LimitPrice\nag2512,1,2,5000\nau2512,0,1,600.5\n"
    frame = pl.read_csv(text.encode())
    assert frame.schema["Direction"] == pl.Int64
    back = c.sample_from_frame(frame)
    assert [(r["Direction"], r["Volume"], r["LimitPrice"]) for r in back] == [
        ("1", 2, 5000.0), ("0", 1, 600.5)]


def test_bad_frame_value_names_the_field():
    frame = pl.DataFrame({"InstrumentID": ["x"], "Volume": [1.5]})
    with pytest.raises(ValueError, match="field 'Volume'"):
        c.sample_from_frame(frame)
