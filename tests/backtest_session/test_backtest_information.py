"""The backtest's quote of an instrument (a snapshot as of the replay's time point where it holds
none), its instrument queries over the instrument table built from its records, the option pick,
and its callback router."""

import math
from datetime import timedelta

import polars as pl
import pytest

import velmora.libs.thosttraderapi as tdapi
from velmora.backtest import BackTest

from session_kit import INSTRUMENTS, T0, Engine, row
import sample_quotes

T1, T2 = T0 + timedelta(seconds=1), T0 + timedelta(seconds=2)
RECORDED_ONLY = {  # recorded in the engine's tables, but not replayed
    "x2609": dict(InstrumentID="x2609", ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.5,
                  ProductClass="1", OpenRatioByMoney=0.1, OpenRatioByVolume=1.0),
}


def recorded_only(rows):
    """An engine replaying rb2610 at T0, T1 and T2; x2609 is recorded at T1 and T2 only."""
    engine = Engine([[row("rb2610", t, 3500.0 + i) for i, t in enumerate((T0, T1, T2))]],
                    instruments={**INSTRUMENTS, **RECORDED_ONLY})
    engine.data_dfs.append(pl.DataFrame(rows))
    return engine


X_ROWS = [row("x2609", T1, 3000.0, volume=10), row("x2609", T2, 3005.0, volume=20)]


def test_a_snapshot_is_the_recorded_row_at_the_replay_time(run):
    r = run(recorded_only(X_ROWS))
    seen = {}

    def strategy(quote):
        if quote["datetime"] in (T0, T2):
            seen[quote["datetime"]] = r.request("get_quote", InstrumentID="x2609")
        if quote["datetime"] == T2:
            seen["again"] = r.api.get_quote({"InstrumentID": "x2609", "wait_return": True})
            seen["stored"] = r.api._Quote.get("x2609")
            seen["rb"] = r.api.get_quote({"InstrumentID": "rb2610"})

    r.quotes(strategy)
    assert seen[T0] is None  # nothing of x2609 was recorded yet
    snap = seen[T2]
    assert (snap["LastPrice"], snap["datetime"], snap["Volume"]) == (3005.0, T2, 20)
    # Enriched as a replayed quote: tick decimals, class, average price per contract.
    assert (snap["price_decs"], snap["ins_class"], snap["AveragePrice"]) == (1, "FUTURE", 3005.0)
    # Stored: asked again, the same quote; the quote book shows it without its moments.
    assert seen["again"] == snap
    assert seen["stored"] == {k: v for k, v in snap.items() if k in seen["stored"]}
    assert seen["rb"]["LastPrice"] == 3502.0  # a stored quote is the one the replay left
    # After the replay the engine holds no table: an instrument without a quote has none.
    assert r.api.get_quote({"InstrumentID": "m2609"}) is None
    assert r.api.get_quote({"InstrumentID": "x2609"})["LastPrice"] == 3005.0


def test_a_market_order_on_an_instrument_without_a_quote_takes_its_snapshot(run):
    r = run(recorded_only(X_ROWS))
    answers = []

    def strategy(quote):
        if quote["datetime"] == T2:
            answers.append(r.request("insert_order", InstrumentID="x2609", ExchangeID="DCE",
                                     Direction="Buy", Offset="Open", Volume=1, LimitPrice=None,
                                     _signal_quote=quote))

    r.quotes(strategy)
    (filled,) = answers[0].values()
    assert filled["trade_price"] == 3005.0 and r.api._Quote["x2609"]["LastPrice"] == 3005.0


@pytest.mark.parametrize("InstrumentID", ["unknown", "empty"])
def test_no_snapshot_without_a_table_with_rows(run, InstrumentID):
    engine = recorded_only([])
    engine.data_dfs.append(pl.DataFrame(schema={"InstrumentID": pl.String}))
    r = run(engine)
    assert r.chans["ans_queue"].get(timeout=5) is True
    assert r.api.get_quote({"InstrumentID": InstrumentID}) is None
    assert InstrumentID not in r.api._Quote


@pytest.mark.parametrize("tick, decimals", [("0.05", 2), ("0.50", 2), ("1", 0), (1, 0),
                                            (1.0, 1), (0.2, 1)])
def test_a_snapshot_counts_the_tick_decimals_as_the_tick_is_written(run, tick, decimals):
    info = dict(INSTRUMENTS["rb2610"], PriceTick=tick)
    r = run(Engine([[row("rb2610", T0, 3500.0)]], instruments={"rb2610": info}),
            own_quotes=False)
    assert r.chans["ans_queue"].get(timeout=5) is True
    assert r.api.get_quote({"InstrumentID": "rb2610"})["price_decs"] == decimals
    assert r.api._ProductPropertyDict["rb2610"]["PriceTick"] == float(tick)


def test_a_snapshot_of_a_row_without_a_last_price_has_none(run):
    r = run(Engine([[dict(row("rb2610", T0, 3500.0), LastPrice=None)]]), own_quotes=False)
    assert r.chans["ans_queue"].get(timeout=5) is True
    snap = r.api.get_quote({"InstrumentID": "rb2610"})
    assert math.isnan(snap["LastPrice"]) and snap["PreSettlementPrice"] == 3500.0
    # A market order prices at the previous settlement, as for any quote without a last price.
    (filled,) = r.api.insert_order(dict(
        InstrumentID="rb2610", ExchangeID="SHFE", Direction="Buy", Offset="Open", Volume=1,
        LimitPrice=None, _signal_quote=dict(snap, datetime=T0, ctp_datetime=T0))).values()
    assert filled["trade_price"] == 3500.0


def test_without_a_quote_channel_the_snapshot_is_stored_only(run):
    r = run(Engine([[row("rb2610", T0, 3500.0), row("rb2610", T1, 3510.0)]]), own_quotes=False)
    assert r.chans["ans_queue"].get(timeout=5) is True
    # No replay runs: the first recorded row.
    assert r.api.get_quote({"InstrumentID": "rb2610"})["LastPrice"] == 3500.0
    assert r.api._Quote["rb2610"]["LastPrice"] == 3500.0


# ---- instrument queries

def instrument(InstrumentID, ExchangeID="DCE", ProductID="m", ProductClass="1", ExpireDate="",
               InstLifePhase="1", **kw):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID=ProductID,
                ProductClass=ProductClass, ExpireDate=ExpireDate, InstLifePhase=InstLifePhase,
                VolumeMultiple=10, PriceTick=1.0, expire_rest_days=30, OpenRatioByMoney=0.1,
                OpenRatioByVolume=1.0, **kw)


def option(InstrumentID, kind, strike, ExpireDate="20260807", **kw):
    return instrument(InstrumentID, ProductID="m_o", ProductClass="2", ExpireDate=ExpireDate,
                      OptionsType=kind, UnderlyingInstrID="m2609", StrikePrice=strike, **kw)


TABLE = [
    instrument("m2609", ExpireDate="20260915"),
    instrument("rb2610", "SHFE", "rb", ExpireDate="20261015"),
    instrument("rb2601", "SHFE", "rb", ExpireDate="20260115", InstLifePhase="3"),
    instrument("m2605", ExpireDate="20260515"),
    option("m2609-C-3100", "1", 3100.0),
    option("m2609-C-2900", "1", 2900.0),
    option("m2609-P-3000", "2", 3000.0),
    option("m2609-C-3000", "1", 3000.0),
    option("m2609-C-3200", "1", 3200.0, ExpireDate="20260707"),
    option("m2609-C-2800", "1", 2800.0, InstLifePhase="3"),
    instrument("SP m2605&m2609", ProductID="SP", ProductClass="3", ExpireDate="20260515"),
]


@pytest.fixture
def info(run):
    r = run(Engine([], instruments={i["InstrumentID"]: i for i in TABLE}))
    assert r.chans["ans_queue"].get(timeout=5) is True
    return r


def ids(frame):
    return frame["InstrumentID"].to_list()


CALLS = ["m2609-C-3200", "m2609-C-3100", "m2609-C-2900", "m2609-C-3000"]


@pytest.mark.parametrize("args, expected", [
    (dict(ExchangeID="SHFE"), ["rb2610"]),
    (dict(ProductClass="Future", OptionsType="CALL"), ["m2605", "m2609", "rb2610"]),
    (dict(ProductClass="Option"), ["m2609-C-3200", "m2609-C-3100", "m2609-C-2900",
                                   "m2609-P-3000", "m2609-C-3000"]),
    (dict(ProductClass="Option", OptionsType="CALL"), CALLS),
    (dict(ProductClass="Option", OptionsType="PUT"), ["m2609-P-3000"]),
    (dict(ProductClass="Combination"), ["SP m2605&m2609"]),
    (dict(ProductID="m"), ["m2605", "m2609"]),
    (dict(ProductClass="Nothing", ExchangeID="DCE", OptionsType="PUT"),
     ["m2605", "SP m2605&m2609", "m2609-C-3200", "m2609-C-3100", "m2609-C-2900", "m2609-P-3000",
      "m2609-C-3000", "m2609"]),
    (dict(ProductID="zz"), []),
])
def test_listed_instruments_in_expiry_order(info, args, expected):
    got = info.api.get_symbols_info(**args)
    assert ids(got) == expected
    assert got.columns == info.api._ProductPropertyData.columns
    if expected:
        assert got.schema["ExpireDate"] == pl.Date
    served = {**dict.fromkeys(["ProductID", "ExchangeID", "ProductClass", "OptionsType"], ""),
              **args}
    assert info.request("get_symbols_info", **served).equals(got)


def test_nothing_asked_for_is_the_whole_table(info):
    whole = info.api.get_symbols_info()
    assert ids(whole) == [i["InstrumentID"] for i in TABLE]
    assert whole.schema["ExpireDate"] == pl.String and whole.equals(info.api._ProductPropertyData)


def test_option_chains_of_an_underlying(info):
    chains = info.api.get_symbol_option("m2609", "CALL")
    assert [ids(c) for c in chains] == [["m2609-C-3200"],
                                        ["m2609-C-2900", "m2609-C-3000", "m2609-C-3100"]]
    assert chains[1]["row_index"].to_list() == [0, 1, 2] and chains[1].columns[0] == "row_index"
    both = info.api.get_symbol_option("m2609", "call")
    assert ids(both[1]) in (["m2609-C-2900", "m2609-C-3000", "m2609-P-3000", "m2609-C-3100"],
                            ["m2609-C-2900", "m2609-P-3000", "m2609-C-3000", "m2609-C-3100"])
    assert info.api.get_symbol_option("rb2610", "PUT") == []
    served = info.request("get_symbol_option", UnderlyingInstrID="m2609", OptionsType="CALL")
    assert all(a.equals(b) for a, b in zip(served, chains)) and len(served) == 2


@pytest.mark.parametrize("price, level, option_id, spread", [
    (3000.0, 0, "m2609-C-3000", 100.0),
    (2960.0, 1, "m2609-C-2900", 100.0),   # nearest 3000; one step into the money: lower
    (2950.0, 0, "m2609-C-2900", 100.0),   # a tie goes to the lower strike
    (3000.0, 5, None, None),              # out of the chain
    (3500.0, 0, "m2609-C-3100", 100.0),   # above every strike: still a pick of five keys
])
def test_the_option_pick_always_has_its_five_keys(info, price, level, option_id, spread):
    chain = info.api.get_symbol_option("m2609", "CALL")[1]
    pick = info.api.get_option(price, level, chain)
    assert list(pick) == ["option", "strike_price", "expire_rest_days", "ExpireDate", "spread"]
    assert (pick["option"], pick["spread"], pick["expire_rest_days"]) == (option_id, spread, 30)
    assert str(pick["ExpireDate"]) == "2026-08-07"
    served = info.request("get_option", underlying_price=price, price_level=level,
                          group_option=chain)
    assert served == pick


@pytest.mark.parametrize("call, args, words", [
    ("get_symbol_option", (5, "CALL"), "^UnderlyingInstrID must be text$"),
    ("get_option", ("3000", 0, "chain"), "^underlying_price must be a number$"),
    ("get_option", (3000.0, 0.5, "chain"), "^price_level must be an integer$"),
    ("get_option", (3000.0, 0, {"StrikePrice": [3000.0]}),
     "^group_option must be a polars DataFrame$"),
])
def test_an_argument_of_the_wrong_type_is_refused_by_name(info, call, args, words):
    chain = info.api.get_symbol_option("m2609", "CALL")[1]
    args = tuple(chain if isinstance(a, str) and a == "chain" else a for a in args)
    with pytest.raises(TypeError, match=words):
        getattr(info.api, call)(*args)


def test_one_instrument_record(info):
    assert info.api.get_symbol_info("m2609") == info.api._ProductPropertyDict["m2609"]
    with pytest.raises(KeyError):
        info.api.get_symbol_info("zz")
    assert "KeyError" in info.request("get_symbol_info", InstrumentID="zz")


# ---- the callback router

@pytest.mark.parametrize("reqfunc, channel", [
    ("OnRtnOrder", "_OnRtnOrderqueue"),
    ("OnErrRtnOrderInsert", "_OnRtnOrderqueue"),
    ("OnRtnInstrumentStatus", "_OnRtnOrderqueue"),
    ("OnRtnTrade", "_OnRtnTradequeue"),
    ("OnRspOrderInsert", "_sendOnRspqueue"),
    ("OnRspOrderAction", "_sendOnRspqueue"),
    ("OnRtnCombAction", "_sendOnRspqueue"),
    ("onRtnTrade", "_sendOnRspqueue"),
])
def test_callbacks_are_routed_by_name(run, reqfunc, channel):
    r = run(Engine([]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    # Let the idle answer consumer go, so that what it would take stays on its channel.
    r.api._sendOnRspqueue.put("exception")
    r.api.sendrsp.join(5)
    info = tdapi.CThostFtdcRspInfoField(ErrorID=3, ErrorMsg="错误")
    kw = {"reqfunc": "q"}
    assert r.api.to_dict(None, info, 7, True, reqfunc, kw) is None
    r.api.to_dict(tdapi.CThostFtdcInstrumentStatusField(InstrumentID="rb2610"), None, None, None,
                  reqfunc)
    first, second = (getattr(r.api, channel).get(timeout=1) for _ in range(2))
    assert first == {"rsp": None, "pRspInfo": {"ErrorID": 3, "ErrorMsg": "错误"},
                     "nRequestID": 7, "bIsLast": True, "reqfunc": reqfunc, "kw": kw}
    assert second["rsp"]["InstrumentID"] == "rb2610" and second["kw"] == {"reqfunc": ""}
    assert second["nRequestID"] is None and second["bIsLast"] is None


# ---- the table helpers, the trading session's own

def test_the_table_helpers(run, capsys):
    r = run(Engine([]))
    # The replay's closing lines are printed before its end marker: none falls among the
    # helpers' own below.
    r.quotes()
    api = r.api
    merged = api.align_and_vstack(pl.DataFrame({"a": [1], "b": ["x"]}),
                                  pl.DataFrame({"a": [2], "b": ["y"], "c": [3]}))
    assert merged.columns == ["a", "b", "c"] and merged.rows() == [(2, "y", 3), (1, "x", 0)]
    table = pl.DataFrame({"n": [1, 2, 3]})
    assert table.filter(api.filter_with_auto_cast(table, "n", "2", ">="))["n"].to_list() == [2, 3]
    capsys.readouterr()
    assert table.filter(api.filter_with_auto_cast(table, "n", "abc")).height == 0
    assert capsys.readouterr().out == "警告：值 abc 无法转换为 Int64 类型，返回空结果\n"
    with pytest.raises(ValueError, match="不支持的运算符：="):
        api.filter_with_auto_cast(table, "n", 2, "=")


def test_the_engines_instruments_are_listed_and_found(run, tmp_path):
    sample_quotes.script().write_sample(tmp_path / "sample", days=1, ticks=20)
    engine = BackTest(tmp_path / "sample", result_file=tmp_path / "result")
    assert {i["InstLifePhase"] for i in engine.symbol_infos.values()} == {"1"}
    r = run(engine, own_quotes=False)
    assert r.chans["ans_queue"].get(timeout=5) is True
    assert sorted(ids(r.api.get_symbols_info(ExchangeID="DCE"))) == \
        ["i2601", "m2601", "m2601-C-3000"]
    assert ids(r.api.get_symbols_info(ProductClass="Future", ExchangeID="SHFE")) == \
        ["rb2601", "cu2601"]
    (chain,) = r.api.get_symbol_option("m2601", "CALL")
    assert ids(chain) == ["m2601-C-3000"]
    # Information that has the field keeps its value; a field it lacks is blank.
    own = BackTest(symbol_infos={"a": dict(INSTRUMENTS["rb2610"], InstLifePhase="3")},
                   result_file=tmp_path / "result")
    assert own.symbol_infos["a"]["InstLifePhase"] == "3"
    assert (own.symbol_infos["a"]["InstrumentID"], own.symbol_infos["a"]["ExpireDate"]) == \
        ("rb2610", "")
