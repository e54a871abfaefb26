"""The table forms of the fee, frozen-amount, order-risk and lookup operations on a live
session: the demo account's day (futures on five exchanges, options, fills and working orders)
loaded by the start-up, each table form held to the session's own dictionary form, with cached
rates and with rates asked of the front; and how the operations present themselves."""

import pytest

from velmora.demo import account
from velmora.libs import korvane

from paper_sessions import paper_session

# More of the day than the demo account has: a close of a DCE position partly opened today,
# a working SHFE close-today order, a working sold option and a CZCE close in two fills.
EXTRA = [
    ("     8", "      9008", "m2605", "DCE", "1", "1", 2895.0, 6, 6, "0",
     [("      212", 2, 2895.0, "10:40:00"), ("      213", 4, 2896.0, "10:41:00")]),
    ("     9", "      9009", "rb2601", "SHFE", "1", "3", 3530.0, 1, 0, "3", []),
    ("    10", "      9010", "m2601-P-2900", "DCE", "1", "0", 45.0, 2, 0, "3", []),
    ("    11", "      9011", "SR601", "CZCE", "0", "1", 5650.0, 2, 2, "0",
     [("      214", 1, 5650.0, "11:00:00"), ("      215", 1, 5651.0, "11:00:05")]),
    ("    12", "      9012", "m2605", "DCE", "0", "0", 2880.0, 2, 0, "a", []),
]
DAY = account.ORDERS + EXTRA
IDS = sorted({row[2] for row in DAY})
TRADE_IDS = sorted({fill[0] for row in DAY for fill in row[10]})


def load_day(ex, user):
    account.load(ex, user)
    ex.load_orders(user, account.orders(EXTRA))
    ex.load_trades(user, account.trades(EXTRA))


@pytest.fixture(scope="module")
def api(tmp_path_factory):
    yield from paper_session(tmp_path_factory, load_day)


def test_the_start_up_built_both_tables(api):
    assert api._OrderData.height == len(DAY)
    assert api._TradeData.height == len(TRADE_IDS)


@pytest.mark.parametrize("block", [False, True])
def test_fees_and_frozen_amounts_give_the_dictionary_figures(api, block):
    # Without block only the rates the start-up cached count; with it the rest are asked.
    for iid in [""] + IDS:
        assert round(api.get_trade_commission2(iid, block=block), 2) == \
            api.get_trade_commission(iid, block=block), iid
        assert api.get_frozen_margin2(iid, block) == pytest.approx(
            api.get_frozen_margin(iid, block), rel=1e-12), iid
        assert api.get_frozen_commission2(iid, block=block) == pytest.approx(
            api.get_frozen_commission(iid, block=block), rel=1e-12), iid
    for tid in TRADE_IDS:
        assert round(api.get_trade_commission2(TradeID=tid, block=block), 2) == \
            api.get_trade_commission(TradeID=tid, block=block), tid
    if block:
        assert api.get_trade_commission2(block=True) > 0
        assert api.get_frozen_margin2(block=True) > 0
        assert api.get_frozen_commission2(block=True) > 0


def test_frozen_volumes_and_order_risk_give_the_dictionary_figures(api):
    for iid in IDS:
        assert api.get_frozen_pos2(iid) == api.get_frozen_pos(iid), iid
        got, want = api.get_order_risk2(iid), api.get_order_risk(iid)
        assert list(got) == list(want)[:7]
        if iid == "au2602":
            # Untraded on SHFE: the table form fixes 1, the dictionary form measures the ratio.
            assert got.pop("otr") == 1
            want.pop("otr")
        assert got == {k: want[k] for k in got}, iid
    assert api.get_frozen_pos2("rb2601")["long_frozen_today"] == 1
    assert api.get_frozen_pos2("m2605")["long_frozen_today"] == 0


def test_lookups_give_the_dictionary_records(api):
    for iid in ["", None] + IDS:
        assert api.get_symbol_trade2(iid) == api.get_symbol_trade(iid)
        for status in ["", "Alive", "Finished"]:
            for offset in ["", "Open", "Close"]:
                want = api.get_symbol_order(iid, status, offset)
                got = api.get_symbol_order2(iid, status, offset)
                # the table has the fill-price column for every order, empty until complete
                assert [{k: v for k, v in row.items() if k in w or v is not None}
                        for row, w in zip(got, want)] == want
    for order_id in api._OrderDict:
        assert api.get_trade_of_order2(order_id) == api.get_trade_of_order(order_id)
    assert len(api.get_trade_of_order2("1_5_     8")) == 2


@pytest.mark.parametrize("call", ["get_symbol_order2", "get_symbol_trade2"])
@pytest.mark.parametrize("InstrumentID", [5, 1.5, True, b"rb2601", ["rb2601"], [["rb2601"]],
                                          {"rb2601": 1}])
def test_an_instrument_that_is_no_text_is_refused_by_name(api, call, InstrumentID):
    with pytest.raises(TypeError, match="^InstrumentID must be text$"):
        getattr(api, call)(InstrumentID)


@pytest.mark.parametrize("word", [5, None, ["Alive"], "Alive\ud800"])
def test_a_status_or_offset_word_of_any_other_kind_adds_no_condition(api, word):
    # Neither "Alive"/"Finished" nor "Open"/"Close": the orders of the instrument, all of them.
    every = api.get_symbol_order2("m2605")
    assert api.get_symbol_order2("m2605", word, word) == every and every


def test_results_are_new_objects(api):
    rows = api.get_symbol_order2("m2605")
    rows[0]["VolumeTotal"] = -1
    rows[0]["trades_list"].append("x")
    again = api.get_symbol_order2("m2605")
    assert again[0]["VolumeTotal"] != -1 and "x" not in again[0]["trades_list"]
    assert api._OrderDict[again[0]["order_id"]]["VolumeTotal"] == again[0]["VolumeTotal"]


def test_signatures_and_help(api):
    doc = korvane.TraderApi.get_frozen_margin2.__doc__
    assert doc == "\n".join([
        "TraderApi.get_frozen_margin2(self, InstrumentID: str = '', block=False) -> float", "",
        "获取冻结保证金,按多空活动开仓单保证金求和,默认多空开仓单都占用保证金,不考虑保证金优惠",
        "Args:", "    InstrumentID: 合约代码,如rb2601,不填则查询账户冻结保证金", "Return:",
        "    保证金之和"])
    assert korvane.TraderApi.get_frozen_pos2.__doc__.split("\n")[:4] == [
        "TraderApi.get_frozen_pos2(self, InstrumentID: str) -> dict", "",
        "获取合约冻结仓位,上期所、能源中心区分昨仓、今仓,其他交易所只有昨仓冻结(体现在今仓冻结字段)",
        "由活动委托单计算得出"]
    for name, summary in [("get_frozen_commission2", "获取冻结手续费,不考虑手续费优惠"),
                          ("get_order_risk2", "获取合约委托单风控统计"),
                          ("get_symbol_trade2", "获取合约成交单"),
                          ("get_symbol_order2", "获取合约委托单"),
                          ("get_trade_of_order2", "获取合约委托单对应的成交单")]:
        assert getattr(korvane.TraderApi, name).__doc__.split("\n")[2] == summary
    with pytest.raises(TypeError):
        api.get_frozen_pos2()
    with pytest.raises(TypeError):
        api.get_trade_of_order2()
