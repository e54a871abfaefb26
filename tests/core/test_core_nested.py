"""The nested field kinds of a record (a record, an optional record or value, a list of records,
named values, a record of any type) through every form, and named values on their own."""

import json

import polars as pl
import pytest

from velmora.libs import _coretest as c

LEG = {"LegID": "m2601", "Direction": "1", "Ratio": 2, "Price": 3500.5}
LEG_DEFAULT = {"LegID": "", "Direction": "", "Ratio": 0, "Price": 0.0}
SAMPLE = {"InstrumentID": "ag2512", "Direction": "0", "Volume": 0, "OrderRef": 0,
          "LimitPrice": 0.0, "is_local": False}
KEYS = ["InstrumentID", "leg", "other", "best_price", "legs", "params", "rsp", "Volume"]

FULL = {
    "InstrumentID": "SP m2601&m2605", "leg": LEG, "other": dict(LEG, LegID="m2605"),
    "best_price": float("nan"), "legs": [LEG, dict(LEG, Price=float("inf"))],
    "params": {"ReqID": 7, "on_road": True, "price": 0.1 + 0.2, "memo": "螺纹'\"\n", "x": None},
    "rsp": {"InstrumentID": "ag2512"}, "Volume": 3,
}

ROWS = [
    FULL,
    {},
    {"InstrumentID": "\x7f\u200b\U0001f600", "legs": [], "params": {}, "best_price": 1e16},
    {"other": {"Ratio": -1}, "legs": [{"LegID": "a"}], "params": {"b": False, "a": -(2**63)}},
]


def test_round_trip_keeps_kinds_values_and_key_order():
    d = c.nested_to_dict(FULL)
    assert list(d) == KEYS
    assert d["leg"] == LEG and d["other"] == dict(LEG, LegID="m2605")
    assert [leg["Price"] for leg in d["legs"]] == [3500.5, float("inf")]
    assert d["params"] == FULL["params"] and list(d["params"]) == list(FULL["params"])
    assert d["rsp"] == SAMPLE and d["Volume"] == 3
    empty = c.nested_to_dict({})
    assert (empty["leg"], empty["other"], empty["best_price"], empty["legs"], empty["params"],
            empty["rsp"]) == (LEG_DEFAULT, None, None, [], {}, None)


@pytest.mark.parametrize("row", ROWS, ids=range(len(ROWS)))
def test_repr_and_json_match_python(row):
    d = c.nested_to_dict(row)
    assert c.nested_repr(row) == repr(d)
    assert c.nested_to_json(row) == json.dumps(d)
    assert c.nested_to_json(row, ensure_ascii=False) == json.dumps(d, ensure_ascii=False)


@pytest.mark.parametrize("given, exc, text", [
    ({"leg": 5}, TypeError, "field 'leg': expected a mapping, got int"),
    ({"leg": {"Ratio": "2"}}, TypeError, "field 'Ratio': expected int, got str"),
    ({"other": [1]}, TypeError, "field 'other': expected a mapping, got list"),
    ({"best_price": "1"}, TypeError, "field 'best_price': expected float, got str"),
    ({"legs": "m2601"}, TypeError, "field 'legs': expected a list of mappings, got str"),
    ({"legs": {"LegID": "a"}}, TypeError, "field 'legs': expected a list of mappings, got dict"),
    ({"legs": [1]}, TypeError, "field 'legs': expected a mapping, got int"),
    ({"params": [("a", 1)]}, TypeError, "field 'params': expected a mapping, got list"),
    ({"params": {1: "a"}}, TypeError, "keys must be str, got int"),
    ({"params": {"a": [1]}}, TypeError, "field 'a': expected None, bool, int, float or str"),
    ({"params": {"a": 2**63}}, ValueError, "field 'a': expected an integer in range"),
])
def test_bad_nested_values_name_the_field(given, exc, text):
    with pytest.raises(exc, match=text):
        c.nested_to_dict(given)


def test_table_forms_carry_only_the_scalar_columns():
    frame = c.nested_to_frame([FULL, {"InstrumentID": "b"}])
    assert frame.columns == ["InstrumentID", "Volume"]
    assert frame.rows() == [("SP m2601&m2605", 3), ("b", 0)]
    assert c.nested_to_csv_row(FULL) == "SP m2601&m2605,3"
    assert c.nested_to_csv([FULL]) == frame.head(1).write_csv()
    assert frame.head(1).write_csv() == "InstrumentID,Volume\nSP m2601&m2605,3\n"
    back = c.nested_from_frame(frame)
    assert back[0]["legs"] == [] and back[0]["params"] == {} and back[0]["Volume"] == 3


def test_a_record_declared_from_one_list():
    assert list(c.leg_to_dict({})) == list(LEG)
    assert c.leg_to_dict({}) == LEG_DEFAULT and c.leg_to_dict(LEG) == LEG


NAMED = {"reqfuncname": "get_quote", "ReqID": 1, "a": None, "b": True, "f": float("nan"),
         "t": "文本\t'", "neg": -(2**63), "z": 0.0}


def test_named_values_round_trip_in_order_with_python_text_forms():
    d, text, js = c.named_values(NAMED)
    assert list(d) == list(NAMED)
    assert all(type(d[k]) is type(NAMED[k]) for k in NAMED)
    assert text == repr(d) and js == json.dumps(d, ensure_ascii=False)


@pytest.mark.parametrize("value, kept", [
    ([1, "a"], "[1, 'a']"),
    (("a", 1), "('a', 1)"),
    (10**30, str(10**30)),
    (b"x", "b'x'"),
])
def test_unfit_values_refused_or_kept_as_text(value, kept):
    with pytest.raises((TypeError, ValueError), match="field 'v'"):
        c.named_values({"v": value})
    assert c.named_values({"k": 1, "v": value}, as_text=True)[0] == {"k": 1, "v": kept}


def test_named_values_keys_must_be_text():
    with pytest.raises(TypeError, match="keys must be str, got tuple"):
        c.named_values({("a",): 1}, as_text=True)


class Hostile:
    def __init__(self, key):
        self.key = key

    def __hash__(self):
        return hash(self.key)

    def __eq__(self, other):
        raise RuntimeError("eq")

    def __str__(self):
        raise RuntimeError("str")

    __repr__ = __str__


def test_reading_a_dict_runs_no_code_of_its_keys():
    d = {"ReqID": 1, Hostile("a"): 2}
    with pytest.raises(TypeError, match="keys must be str, got .*Hostile"):
        c.named_values(d)
    with pytest.raises(RuntimeError, match="str"):
        c.named_values({"ReqID": Hostile("x")}, as_text=True)


# (field type, Python value): every accepted and refused form reads the same from Python and
# from a named value holding it.
READS = [
    ("str", "rb2601"), ("str", 5), ("char", "1"), ("char", ""), ("char", 1), ("char", 10),
    ("char", "AB"), ("char", "买"), ("char", 1.0), ("int", 3.0), ("int", 1.5), ("int", True),
    ("int", "3"), ("int", float("nan")), ("int", 2**31), ("long", -(2**63)), ("long", 2.0**63),
    ("float", 3), ("float", 2**53 + 1), ("float", False), ("float", "3500"), ("bool", True),
    ("bool", 1), ("str", None), ("float", None),
]


@pytest.mark.parametrize("type_, value", READS, ids=repr)
def test_one_set_of_rules_from_python_and_from_named_values(type_, value):
    def outcome(via_value):
        try:
            got = c.read_as(type_, value, via_value)
            return ("ok", type(got), got)
        except (TypeError, ValueError) as e:
            return (type(e), str(e))
    assert outcome(True) == outcome(False)


def test_named_values_fill_a_record_by_the_same_rules():
    given = {"InstrumentID": "rb", "Direction": 1, "OrderRef": 3.0, "LimitPrice": None,
             "Volume": 9, "unknown": "x", "is_local": True}
    assert c.named_values_to_sample(given) == dict(
        SAMPLE, InstrumentID="rb", Direction="1", OrderRef=3, is_local=True)
    bad = dict(given, OrderRef="3")
    with pytest.raises(TypeError, match="field 'OrderRef': expected int, got str"):
        c.named_values_to_sample(bad)
    assert c.named_values_to_sample(bad, skip_unfit=True)["OrderRef"] == 0


def test_frame_of_nested_records_is_a_polars_frame():
    assert isinstance(c.nested_to_frame([]), pl.DataFrame)
