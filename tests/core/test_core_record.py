"""A record read from a dict and written back through its field table."""

import json

import pytest

from velmora.libs import _coretest as c

KEYS = ["InstrumentID", "Direction", "Volume", "OrderRef", "LimitPrice", "is_local"]
RATES = ["OpenRatioByMoney", "OpenRatioByVolume"]
RATIOS = ["strike_ratio", "OptionsType"]

FULL = {
    "InstrumentID": "螺纹钢'rb2510\"", "Direction": "1", "Volume": 7, "OrderRef": 2**40,
    "LimitPrice": 3500.0, "is_local": True, "OpenRatioByMoney": 0.0001,
    "OpenRatioByVolume": 1e-05, "strike_ratio": 0.1 + 0.2, "OptionsType": "2",
}


def test_round_trip_keeps_values_and_key_order():
    d = c.sample_to_dict(FULL)
    assert d == FULL
    assert list(d) == KEYS + RATES + RATIOS


@pytest.mark.parametrize("given, groups", [
    ({}, []),
    ({"OpenRatioByVolume": 2.5}, RATES),
    ({"OptionsType": "1"}, RATIOS),
    ({"strike_ratio": 0.5, "OpenRatioByMoney": 1.0}, RATES + RATIOS),
    ({"strike_ratio": None}, []),  # a missing table value does not make the group
])
def test_optional_groups_appear_only_when_given(given, groups):
    assert list(c.sample_to_dict(given)) == KEYS + groups


def test_defaults_extra_keys_and_none():
    d = c.sample_to_dict({"InstrumentID": "ag2512", "unknown": object(), "Volume": None})
    assert d == {"InstrumentID": "ag2512", "Direction": "0", "Volume": 0, "OrderRef": 0,
                 "LimitPrice": 0.0, "is_local": False}


@pytest.mark.parametrize("key, given, stored", [
    ("Direction", 1, "1"),          # a code read as a number
    ("Direction", 0, "0"),
    ("Direction", "", ""),          # unset code
    ("Volume", 3.0, 3),             # whole-number float
    ("Volume", -2, -2),
    ("OrderRef", -(2**63), -(2**63)),
    ("LimitPrice", 3, 3.0),
    ("LimitPrice", 2**53 + 1, float(2**53 + 1)),
])
def test_accepted_forms(key, given, stored):
    value = c.sample_to_dict({key: given})[key]
    assert value == stored and type(value) is type(stored)


def test_nan_price_and_mapping_types():
    class Row(dict):
        pass
    d = c.sample_to_dict(Row(LimitPrice=float("nan")))
    assert d["LimitPrice"] != d["LimitPrice"]
    with pytest.raises(TypeError, match="mapping"):
        c.sample_to_dict([("Volume", 1)])


@pytest.mark.parametrize("key, value, exc, text", [
    ("InstrumentID", 5, TypeError, "expected str, got int"),
    ("Direction", "AB", ValueError, "one-character"),
    ("Direction", "买", ValueError, "one-character"),
    ("Direction", 10, ValueError, "expected an integer in range"),
    ("Direction", 1.0, TypeError, "expected str, got float"),
    ("Volume", "3", TypeError, "expected int, got str"),
    ("Volume", True, TypeError, "expected int, got bool"),
    ("Volume", 1.5, ValueError, "whole number"),
    ("Volume", float("nan"), ValueError, "whole number"),
    ("Volume", 2**31, ValueError, "in range"),
    ("OrderRef", 2**63, ValueError, "in range"),
    ("LimitPrice", "3500", TypeError, "expected float, got str"),
    ("LimitPrice", False, TypeError, "expected float, got bool"),
    ("LimitPrice", 10**400, ValueError, "range of float"),
    ("is_local", 1, TypeError, "expected bool, got int"),
    ("strike_ratio", "x", TypeError, "expected float"),
])
def test_bad_values_name_the_field(key, value, exc, text):
    with pytest.raises(exc, match=f"field '{key}': .*{text}"):
        c.sample_to_dict({key: value})


ROWS = [
    FULL,
    {"InstrumentID": "ag2512", "LimitPrice": float("nan"), "Direction": ""},
    {"InstrumentID": "line\nbreak\t\\", "LimitPrice": float("inf"), "strike_ratio": -0.0},
    {"InstrumentID": "\x7f\u200b\U0001f600", "LimitPrice": 1e16, "OpenRatioByMoney": 1e-7},
]


@pytest.mark.parametrize("row", ROWS, ids=range(len(ROWS)))
def test_repr_and_json_match_python(row):
    d = c.sample_to_dict(row)
    assert c.sample_repr(row) == repr(d)
    assert c.sample_to_json(row) == json.dumps(d)
    assert c.sample_to_json(row, ensure_ascii=False) == json.dumps(d, ensure_ascii=False)


def test_list_of_records():
    dicts = [c.sample_to_dict(r) for r in ROWS]
    assert c.sample_list_repr(ROWS) == repr(dicts)
    assert c.sample_list_json(ROWS) == json.dumps(dicts)
    assert c.sample_list_repr([]) == "[]"
