"""The table forms on a live session: the two position variants against the session's own
position computation, the revaluation of its detail table, and the two table helpers."""

import math
import threading

import polars as pl
import pytest

from table_books import TODAY

PLAIN = ["rb2601", "TA601", "m2601"]


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or math.isclose(a, b, rel_tol=1e-9)
    return a == b


@pytest.mark.parametrize("InstrumentID", PLAIN)
@pytest.mark.parametrize("quoted", [False, True])
def test_the_position_variants_give_the_sessions_own_figures(api, InstrumentID, quoted):
    api._Quote = {i: dict(InstrumentID=i, LastPrice=3520.0, LowerLimitPrice=3000.0,
                          UpperLimitPrice=6000.0) for i in PLAIN} if quoted else {}
    want = api._get_position(InstrumentID)
    assert api._get_position3(InstrumentID) == pytest.approx(want, nan_ok=True)
    got = api._get_position2(InstrumentID, block=False)
    assert set(got) == set(want) - {"InstrumentID", "ExchangeID"}
    # Dalian counts the lots still open in time order; the detail table counts Volume.
    skip = {"pos_short", "pos_short_his", "position_profit_short", "float_profit_short"} \
        if InstrumentID == "m2601" else set()
    assert {k: (got[k], want[k]) for k in got if k not in skip and not same(got[k], want[k])} == {}
    api._Quote = {}


def test_the_revaluation_rewrites_the_detail_table_and_the_funds(api, capsys):
    before = api._PositionDetailData
    api._calculate_positiondetail({"InstrumentID": "rb2601"}, 10, 3520.0,
                                  pl.col("Volume") > 0, pl.col("OpenDate") == TODAY,
                                  pl.col("Direction") == "0")
    after = api._PositionDetailData
    assert after.height == before.height and after.columns == before.columns
    rb = after.filter(pl.col("InstrumentID") == "rb2601")
    assert after.tail(rb.height)["InstrumentID"].to_list() == ["rb2601"] * rb.height
    # Long 2 lots from 3510 (by date) and 3500 (by trade), 1 lot opened today at 3530, short
    # 1 lot from 3510 and 3490.
    by_key = {r["TradeID"]: (r["PositionProfitByDate"], r["PositionProfitByTrade"])
              for r in rb.iter_rows(named=True)}
    assert by_key == {"1": (200.0, 400.0), "2": (-100.0, -100.0), "3": (-100.0, -300.0)}
    funds = api._AccountDict
    assert funds["PositionProfit"] == after["PositionProfitByDate"].sum()
    assert funds["float_profit"] == after["PositionProfitByTrade"].sum()
    assert capsys.readouterr().out.startswith("('_calculate_positiondetail耗时2:', ")


def test_a_missing_price_leaves_nulls_that_the_next_instruments_sums_skip(api):
    marks = (pl.col("Volume") > 0, pl.col("OpenDate") == TODAY, pl.col("Direction") == "0")
    api._calculate_positiondetail({"InstrumentID": "rb2601"}, 10, None, *marks)
    api._calculate_positiondetail({"InstrumentID": "TA601"}, 5, 5000.0, *marks)
    table = api._PositionDetailData
    rb = table.filter(pl.col("InstrumentID") == "rb2601")
    assert rb["PositionProfitByDate"].null_count() == rb.height > 0
    funds = api._AccountDict
    for key, column in (("PositionProfit", "PositionProfitByDate"),
                        ("float_profit", "PositionProfitByTrade")):
        assert not math.isnan(funds[key]) and not table[column].is_nan().any()
        assert funds[key] == table[column].sum()
    api._calculate_positiondetail({"InstrumentID": "rb2601"}, 10, 3520.0, *marks)  # as it was


def test_other_threads_read_the_books_while_the_table_is_revalued(api):
    """The polars work runs without data_lock: a reader of the books on another thread, started
    from inside the revaluation's own row condition, is served at once."""
    served = []

    def holding(volume):
        reader = threading.Thread(target=lambda: served.append(api._AccountDict))
        reader.start()
        reader.join(timeout=5)
        assert not reader.is_alive()
        return volume > 0

    api._calculate_positiondetail({"InstrumentID": "rb2601"}, 10, 3520.0,
                                  pl.col("Volume").map_batches(holding, return_dtype=pl.Boolean),
                                  pl.col("OpenDate") == TODAY, pl.col("Direction") == "0")
    assert served


# ---- the typed row condition

TABLE = pl.DataFrame({"n": [1, 2, 3, 4], "s": ["a", "b", "c", "d"]})


@pytest.mark.parametrize("operator, kept", [
    ("==", [2]), ("!=", [1, 3, 4]), (">", [3, 4]), ("<", [1]), (">=", [2, 3, 4]), ("<=", [1, 2]),
])
@pytest.mark.parametrize("value", [2, "2", 2.0])  # converted to the column's Int64
def test_each_operator_compares_the_column_with_the_converted_value(api, operator, value, kept):
    cond = api.filter_with_auto_cast(TABLE, "n", value, operator)
    assert isinstance(cond, pl.Expr)
    assert TABLE.filter(cond)["n"].to_list() == kept


def test_equality_is_the_default_and_text_compares_as_text(api):
    assert TABLE.filter(api.filter_with_auto_cast(TABLE, "s", "c"))["n"].to_list() == [3]
    # The condition names its column only: any table with one filters with it.
    other = pl.DataFrame({"s": ["c", "x", "c"]})
    assert other.filter(api.filter_with_auto_cast(TABLE, col_name="s", value="c")).height == 2


@pytest.mark.parametrize("operator", ["==", "eq"])
def test_a_value_the_column_cannot_take_warns_and_keeps_no_row(api, capsys, operator):
    cond = api.filter_with_auto_cast(TABLE, "n", "abc", operator)
    assert capsys.readouterr().out == "警告：值 abc 无法转换为 Int64 类型，返回空结果\n"
    assert TABLE.filter(cond).height == 0


@pytest.mark.parametrize("operator", ["=", " ==", "== ", "eq", None])
def test_an_unknown_operator_raises(api, operator):
    with pytest.raises(ValueError) as e:
        api.filter_with_auto_cast(TABLE, "n", 2, operator)
    assert str(e.value) == f"不支持的运算符：{operator}"


def test_a_table_without_rows_keeps_no_row_whatever_is_asked(api, capsys):
    empty = TABLE.clear()
    cond = api.filter_with_auto_cast(empty, "missing", "abc", "eq")
    assert TABLE.filter(cond).height == 0 and capsys.readouterr().out == ""


def test_a_column_the_table_lacks_fails_the_call(api):
    with pytest.raises(Exception) as e:
        api.filter_with_auto_cast(TABLE, "missing", 1)
    assert "missing" in str(e.value)


# ---- stacking tables whose columns differ

@pytest.mark.parametrize("df1, df2, columns, rows", [
    # the wider table is the base, its rows first; the other's missing c filled with 0
    (pl.DataFrame({"a": [1], "b": ["x"]}), pl.DataFrame({"a": [2], "b": ["y"], "c": [3]}),
     ["a", "b", "c"], [(2, "y", 3), (1, "x", 0)]),
    # as many columns: the first is the base; the second loses c and gets b filled
    (pl.DataFrame({"a": [1], "b": ["x"]}), pl.DataFrame({"a": [2], "c": [3.5]}),
     ["a", "b"], [(1, "x"), (2, "")]),
    # all the base's columns in another order: reordered, nothing filled
    (pl.DataFrame({"a": [1], "b": [True]}), pl.DataFrame({"b": [False], "a": [2]}),
     ["a", "b"], [(1, True), (2, False)]),
])
def test_stacking_aligns_the_other_table_to_the_base(api, df1, df2, columns, rows):
    merged = api.align_and_vstack(df1, df2)
    assert merged.columns == columns and merged.rows() == rows


@pytest.mark.parametrize("dtype, fill", [
    (pl.Int64, 0), (pl.Float64, 0.0), (pl.UInt64, 0), (pl.String, ""), (pl.Boolean, False),
    (pl.Int32, None), (pl.Float32, None), (pl.Datetime("ms", "UTC"), None),
])
def test_a_missing_column_is_filled_by_its_type(api, dtype, fill):
    base = pl.DataFrame({"a": [1], "c": pl.Series([None], dtype=dtype)})
    merged = api.align_and_vstack(pl.DataFrame({"a": [2]}), base)
    assert merged.schema["c"] == dtype
    assert merged.rows()[1] == (2, fill)


def test_a_shared_column_of_two_types_fails_the_stacking(api):
    df1, df2 = pl.DataFrame({"a": [1]}), pl.DataFrame({"a": ["x"]})
    with pytest.raises(pl.exceptions.PolarsError):
        api.align_and_vstack(df1, df2)
    assert df1.rows() == [(1,)] and df2.rows() == [("x",)]
